// The analysis of DLLs that MinGW and clang-cl/lld-link build at test time,
// against objdump's listing of the same bytes: every exported function is
// found at its export, its size ends where objdump's last real instruction
// before the next function ends (a switch's cases included), and the
// parameter counts and calling conventions match the source in
// data/analysis.c.
#include "ModelTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "larkwin/IntegerSet.h"
#include "x86/analysis/MethodTracer.h"
#include "x86/capstone/CodeSections.h"
#include "x86/capstone/ToolRun.h"
#include "codemodel/BlockC.h"
#include "reflect/Type.h"
#include "x86/model/PEImageModel.h"

namespace RealAnalysisTestLocal {

namespace {

// Addresses are the ones objdump prints, with the image base included, while the model's offsets
// do not include it. Code that compares the two has to add or subtract the base first.
struct Listed {
    uint32_t address;
    uint32_t length;
    std::string text;
};

// The instructions of `objdump -d` with their lengths, and the symbols.
struct Listing {
    std::vector<Listed> instructions;
    // Kept ordered by address, because checkExports uses upper_bound to find the next symbol after
    // a function.
    std::map<uint32_t, std::string> symbols;
};

// Works line by line on two shapes. A line like "10001000 <_f>:" becomes a symbol. A line like
// "10001003:", a tab, "8b 45 08", a tab and the instruction text becomes an entry of length 3.
// Headings and blank lines match neither shape and are dropped.
Listing parseObjdump(const std::string& output) {
    Listing listing;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        size_t open = line.find(" <"), close = line.find(">:");
        // Instruction lines may also contain a name in angle brackets, as the target of a call or
        // jump; the check for a tab keeps them from being taken as symbols.
        if (open != std::string::npos && close != std::string::npos && line.find('\t') == std::string::npos) {
            listing.symbols[static_cast<uint32_t>(std::stoul(line.substr(0, open), nullptr, 16))] =
                line.substr(open + 2, close - open - 2);
            continue;
        }
        size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        std::string rest = line.substr(colon + 2);
        size_t tab = rest.find('\t');
        std::string hex = rest.substr(0, tab);
        uint32_t length = 0;
        // Each byte takes two digits and a space, so the loop steps by three and looks at the
        // first digit. For "8b 45 08" it stops at 0, 3 and 6; the blanks that pad the column are
        // not counted.
        for (size_t i = 0; i + 1 < hex.size(); i += 3)
            if (hex[i] != ' ') ++length;
        // A line with bytes but no second tab gets an empty text. isFiller does not match that, so
        // its bytes still count towards the end of a function.
        Listed item{static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16)), length,
                    tab == std::string::npos ? std::string() : rest.substr(tab + 1)};
        if (length == 0 && !listing.instructions.empty()) continue;  // a continuation line
        listing.instructions.push_back(item);
    }
    return listing;
}

// Recognises the instructions that compilers and linkers put between functions for alignment, in
// objdump's AT&T spelling. A rfind from position 0 that returns 0 is a prefix test, so "nopw"
// matches "nop" as well. Filler inside a function does no harm, because listedEnd moves its end on
// to the next real instruction.
bool isFiller(const std::string& text) {
    return text.rfind("nop", 0) == 0 || text.rfind("int3", 0) == 0 || text.rfind("xchg   %ax,%ax", 0) == 0 ||
           text.find("(%esi,%eiz,1),%esi") != std::string::npos || text == "lea    0x0(%esi),%esi" ||
           text.rfind("lea    0x0(%edi", 0) == 0 || text == "mov    %esi,%esi" || text == "mov    %edi,%edi";
}

// Where the function at start ends by objdump: after its last instruction
// that is no filler, before the next symbol or export.
uint32_t listedEnd(const Listing& listing, uint32_t start, uint32_t next) {
    // If the range holds nothing but filler, the result stays at start, an empty function.
    // Otherwise the last match wins, which relies on the listing being in address order: a ret of
    // three bytes at 0x10001007 gives 0x1000100A, and int3 bytes after it change nothing.
    uint32_t end = start;
    for (const Listed& item : listing.instructions)
        if (item.address >= start && item.address < next && !isFiller(item.text)) end = item.address + item.length;
    return end;
}

// What the source promises for one export. The call type uses the model's numbers, 0 for stdcall
// and 1 for cdecl in the tables below, and hasSwitch adds the checks of checkCases.
struct Expected {
    int parameters;
    int callType;
    bool hasSwitch;
};

// All tests of the suite share one temporary folder, made before the first and removed after the
// last. Each test therefore gives its object and DLL files names of their own, so that none reads
// the output of another.
class RealAnalysisTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the generated name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal. It returns null on failure, which leaves
        // s_dir empty, and the teardown then removes nothing.
        char pattern[] = "/tmp/mirovex-analysis-XXXXXX";
        const char* made = mkdtemp(pattern);
        s_dir = made ? made : "";
    }
    static void TearDownTestSuite() {
        if (!s_dir.empty()) runTool({"rm", "-rf", s_dir}, "/dev/null");
    }
    static std::string data(const char* name) { return std::string(MIROVEX_X86_ANALYSIS_DATA) + "/" + name; }
    static std::string temp(const char* name) { return s_dir + "/" + name; }

    // Runs the steps in order and stops at the first that cannot run or fails, since a link step
    // needs the object of the compile step before it. The first word of a step is the tool's name.
    // A missing tool returns false without recording a failure, so the caller has to report it; a
    // tool that fails has its output recorded here.
    bool build(const std::vector<std::vector<std::string>>& steps) {
        for (const std::vector<std::string>& step : steps) {
            if (!haveTool(step[0])) return false;
            ToolResult result = runTool(step, temp("build.log"));
            EXPECT_TRUE(result.ok()) << step[0] << ": " << result.output;
            if (!result.ok()) return false;
        }
        return true;
    }

    // Analyses the DLL and checks every export against objdump's listing.
    void checkExports(const std::string& dll, const std::map<std::string, Expected>& expected);

    static std::string s_dir;
};

std::string RealAnalysisTest::s_dir;

// The cases after the switch jump belong to the function: no piece of its
// own starts inside it, and each case the table names is a label of it.
void checkCases(ObjectFilePE* model, MethodPE* method) {
    // The loop starts one past the entry because a lookup at the entry finds the method itself.
    // For a method at 0x1000 of size 0x20 it tests 0x1001 to 0x101F.
    for (uint32_t a = method->m_offset + 1; a < method->m_offset + method->m_size; ++a)
        EXPECT_EQ(model->findMethod(a), nullptr) << std::hex << a;
    ASSERT_NE(method->m_setLabels, nullptr);
    EXPECT_GE(method->m_setLabels->getRangeCount(), 7);
}

// The lookup goes by image offset, without the image base. The result is null when nothing is
// found there or when what is found is not a MethodPE, so callers check it before use.
MethodPE* exportNamed(ObjectFilePE* model, uint32_t address) {
    return dynamic_cast<MethodPE*>(model->findMethod(address));
}

// Brings three views of one DLL together: the model's own analysis, objdump's instructions and the
// export list of llvm-readobj. For each expected export it works out where the next function can
// start at the earliest, lets listedEnd find the last real instruction before that, and compares
// this end with the model's. A failed ASSERT leaves this helper but not the test that called it.
void RealAnalysisTest::checkExports(const std::string& dll,
                                    const std::map<std::string, Expected>& expected) {
    std::vector<uint8_t> bytes = readFileBytes(dll);
    ASSERT_FALSE(bytes.empty());
    ToolResult dump = runTool({"objdump", "-d", "--no-show-raw-insn", dll}, temp("objdump.txt"));
    ToolResult raw = runTool({"objdump", "-d", dll}, temp("objdump-raw.txt"));
    ASSERT_TRUE(raw.ok()) << raw.output;
    (void)dump;
    Listing listing = parseObjdump(raw.output);
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    ASSERT_NE(model.get(), nullptr);
    model->analyze();
    EXPECT_TRUE(model->isAnalyzed());
    // The padding count is kept to show that a second analysis changes nothing; if the pass ran
    // again and added to it, the number would grow.
    int32_t padding = model->m_nPaddingBytes;
    model->analyze();
    EXPECT_EQ(model->m_nPaddingBytes, padding);

    std::map<uint32_t, std::string> exports;
    ToolResult read = runTool({"llvm-readobj-14", "--coff-exports", dll}, temp("readobj.txt"));
    ASSERT_TRUE(read.ok()) << read.output;
    std::istringstream lines(read.output);
    std::string line, name;
    // Within an export entry the name is printed before the RVA, so the last name seen belongs to
    // the address that follows. The map is keyed by address: if two exports share one, the later
    // name replaces the earlier.
    while (std::getline(lines, line)) {
        if (line.find("Name: ") != std::string::npos) name = line.substr(line.find("Name: ") + 6);
        if (line.find("RVA: ") != std::string::npos)
            exports[static_cast<uint32_t>(std::stoul(line.substr(line.find("RVA: ") + 5), nullptr, 16))] = name;
    }
    int checked = 0;
    for (const auto& [address, exportName] : exports) {
        auto wanted = expected.find(exportName);
        if (wanted == expected.end()) continue;
        ++checked;
        MethodPE* method = exportNamed(model.get(), address);
        ASSERT_NE(method, nullptr) << exportName;
        // The upper limit is the nearest of three places: the end of the text section, the next
        // export and the next symbol. With base 0x10000000, a function at 0x1000, an export at
        // 0x1040 and a symbol at 0x10001020, the limit is 0x1020. upper_bound skips the function's
        // own address, and symbols lose the base before they are compared.
        uint32_t next = model->m_secText.m_nStart + model->m_secText.m_nVirtualSize;
        auto after = exports.upper_bound(address);
        if (after != exports.end()) next = std::min(next, after->first);
        auto symbol = listing.symbols.upper_bound(address + model->m_nImageBase);
        if (symbol != listing.symbols.end()) next = std::min(next, symbol->first - model->m_nImageBase);
        uint32_t base = model->m_nImageBase;
        uint32_t end = listedEnd(listing, address + base, next + base);
        EXPECT_EQ(method->m_offset + method->m_size, end - base) << exportName;
        EXPECT_EQ(method->getParameterCount(), wanted->second.parameters) << exportName;
        EXPECT_EQ(static_cast<int>(method->m_callType), wanted->second.callType) << exportName;
        if (wanted->second.hasSwitch) checkCases(model.get(), method);
    }
    // Exports that are not expected are skipped above, so an expected one missing from the DLL
    // would go unnoticed without this count.
    EXPECT_EQ(checked, static_cast<int>(expected.size()));
}

// The suffix in std_three@12 is the stdcall decoration, the bytes of arguments that the callee
// removes: three parameters of four bytes. The cdecl functions are exported without a suffix.
TEST_F(RealAnalysisTest, MinGWDll) {
    std::string dll = temp("mingw.dll");
    if (!haveTool("objdump") || !haveTool("llvm-readobj-14") ||
        !build({{"i686-w64-mingw32-gcc", "-O1", "-shared", "-o", dll, data("analysis.c")}}))
        FAIL() << "i686-w64-mingw32-gcc, objdump or llvm-readobj-14 missing (scripts/setup.sh installs it)";
    checkExports(dll, {{"std_three@12", {3, 0, false}}, {"cdecl_two", {2, 1, false}}, {"with_switch", {2, 1, true}}, {"caller", {1, 1, false}}});
}

TEST_F(RealAnalysisTest, ClangClDll) {
    std::string object = temp("clang.obj"), dll = temp("clang.dll");
    // The DLL is linked without entry point or runtime library, so the compiler must not ask for
    // either: /GS- leaves out the stack cookie checks and /Zl the default library names. The "--"
    // ends the options, as clang-cl could otherwise take a path starting with a slash for one.
    if (!haveTool("objdump") || !haveTool("llvm-readobj-14") ||
        !build({{"clang-cl-14", "--target=i686-pc-windows-msvc", "/c", "/GS-", "/Zl", "/O1", "/Fo" + object, "--",
                 data("analysis.c")},
                {"lld-link-14", "/dll", "/noentry", "/nodefaultlib", "/machine:x86", "/out:" + dll, object}}))
        FAIL() << "clang-cl-14, lld-link-14, objdump or llvm-readobj-14 missing (scripts/setup.sh installs it)";
    checkExports(dll, {{"_std_three@12", {3, 0, false}}, {"cdecl_two", {2, 1, false}}, {"with_switch", {2, 1, true}}, {"caller", {1, 1, false}}});
}

// The public and static symbols of an lld-link map by name, as image offsets.
std::map<std::string, uint32_t> mapSymbols(const std::string& mapFile, uint32_t base) {
    // A symbol line has the form section:offset, name, address, as in "0001:00000010 _pick
    // 0000000010001010". The colon must follow four digits and the address must have sixteen,
    // which sorts out headings and the section list. With base 0x10000000 the example is stored as
    // 0x1010.
    std::map<std::string, uint32_t> symbols;
    std::ifstream in(mapFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string section, name, address;
        if (!(fields >> section >> name >> address) || section.find(':') != 4 || address.size() != 16) continue;
        symbols[name] = static_cast<uint32_t>(std::stoull(address, nullptr, 16)) - base;
    }
    return symbols;
}

// Compares identity, not names: the group holds weak links, and one of them must point to this
// very object. Entries of other types are passed over.
bool isLinkedFrom(const ObjectGroup& group, Object* object) {
    for (int i = 0; i < group.size(); ++i)
        if (ObjectAggregateWeak* link = dynamic_cast<ObjectAggregateWeak*>(group.get(i)))
            if (link->m_object == object) return true;
    return false;
}

// Virtual tables, function-pointer tables and reference links of a
// clang-cl DLL, against the addresses of lld-link's map of the same link.
TEST_F(RealAnalysisTest, ClangClStaticDataClassification) {
    std::string object = temp("classes.obj"), dll = temp("classes.dll"), map = temp("classes.map");
    // /GR- switches off run-time type information, so no pointer to it is placed ahead of the
    // virtual tables and no class names are left in the DLL. /map writes the symbol addresses that
    // the checks below are measured against.
    if (!build({{"clang-cl-14", "--target=i686-pc-windows-msvc", "/c", "/GS-", "/Zl", "/O1", "/GR-",
                 // The decoder's table predates CMOVcc.
                 "/clang:-march=i386", "/Fo" + object,
                 "--", data("classes.cpp")},
                {"lld-link-14", "/dll", "/noentry", "/nodefaultlib", "/machine:x86", "/out:" + dll, "/map:" + map,
                 object}}))
        FAIL() << "clang-cl-14 or lld-link-14 missing (scripts/setup.sh installs it)";
    std::vector<uint8_t> bytes = readFileBytes(dll);
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    ASSERT_NE(model.get(), nullptr);
    model->analyze();
    uint32_t base = model->m_nImageBase;
    std::map<std::string, uint32_t> at = mapSymbols(map, base);
    // Methods are looked up by image offset, static objects by the full address with the base
    // added. A name that is not in the map makes at() throw, which fails the test at once.
    auto methodAt = [&](const std::string& name) { return dynamic_cast<MethodPE*>(model->findMethod(at.at(name))); };

    // Collects the owners of both tables; the size check after the loop then shows that the two
    // tables were not given to the same class.
    std::set<ClassC*> classes;
    for (const char* name : {"Square", "Tri"}) {
        SCOPED_TRACE(name);
        StaticObjectPE* data = model->findStaticObject(base + at.at(std::string("??_7") + name + "@@6B@"));
        ASSERT_NE(data, nullptr);
        VariablePEVftable* table = dynamic_cast<VariablePEVftable*>(data->m_pTyped);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(str(table->m_name), "vftable");
        ClassC* owner = dynamic_cast<ClassC*>(static_cast<Object*>(table->m_namespace));
        ASSERT_NE(owner, nullptr);
        // The binary holds no class names, so the analysis makes one up; the test fixes its prefix
        // and leaves the rest of the name open.
        EXPECT_EQ(str(model->getDictionary()->toString(owner->m_name)).rfind("ClassAuto_", 0), 0u);
        ASSERT_NE(table->m_pInterface, nullptr);
        classes.insert(owner);
        // The decorated names stand for public virtual const members that take and return an int
        // with the thiscall convention. That is why the methods must be non-static, belong to the
        // table's class and have call type 3.
        for (const char* slot : {"area", "sides"}) {
            MethodPE* method = methodAt(std::string("?") + slot + "@" + name + "@@UBEHH@Z");
            ASSERT_NE(method, nullptr) << slot;
            EXPECT_FALSE(method->isStatic()) << slot;
            EXPECT_EQ(method->getParent(), owner) << slot;
            EXPECT_EQ(static_cast<int>(method->m_callType), 3) << slot;
        }
        // The object that holds the table's address refers to it.
        StaticObjectPE* instance = model->findStaticObject(base + at.at(std::string("_g_") + (name[0] == 'S' ? "square" : "tri")));
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(isLinkedFrom(data->m_grpReferrers, instance));
    }
    EXPECT_EQ(classes.size(), 2u);

    StaticObjectPE* ops = model->findStaticObject(base + at.at("_g_ops"));
    ASSERT_NE(ops, nullptr);
    // Two function pointers of four bytes each, which must agree with the array size of 2 below.
    // The variable's own method is that of the first slot, twice.
    EXPECT_EQ(ops->m_nSize, 8u);
    VariablePEFunction* pointers = dynamic_cast<VariablePEFunction*>(ops->m_pTyped);
    ASSERT_NE(pointers, nullptr);
    EXPECT_EQ(str(pointers->m_name), "ptr_fn_1");
    EXPECT_EQ(pointers->m_pMethod, methodAt("?twice@@YAHH@Z"));
    TypeArray* array = dynamic_cast<TypeArray*>(pointers->m_type);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->m_arraySize, 2);
    EXPECT_EQ(array->m_baseType, model->getFunctionPointerType().get());
    EXPECT_TRUE(isLinkedFrom(ops->m_grpReferrers, methodAt("_apply")));

    // A function that takes another's address: a reference one way, a
    // referenced-by link the other.
    MethodPE* pick = methodAt("_pick");
    ASSERT_NE(pick, nullptr);
    // The two directions are kept in separate groups on the two methods, so each is checked by
    // itself; one being present does not show that the other is.
    for (const char* target : {"?twice@@YAHH@Z", "?thrice@@YAHH@Z"}) {
        EXPECT_TRUE(isLinkedFrom(pick->m_grpReferences, methodAt(target))) << target;
        EXPECT_TRUE(isLinkedFrom(methodAt(target)->m_grpReferencedBy, pick)) << target;
    }
}

}  // namespace

}  // namespace RealAnalysisTestLocal
