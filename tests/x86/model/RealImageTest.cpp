// The model of real images against llvm-readobj: a DLL and a program built
// by MinGW, and a DLL built by clang-cl and lld-link (decorated exports of
// classes, a virtual-table export, thiscall methods, data). Exports,
// imports and base relocations must agree entry by entry, and every
// decorated name must land in the class llvm-undname names.
#include "ModelTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "codemodel/BlockC.h"
#include "io/MemoryFile.h"
#include "reflect/ObjectFields.h"
#include "x86/capstone/ToolRun.h"
#include "x86/capstone/CodeSections.h"
#include "x86/model/PEImageModel.h"

namespace RealImageTestLocal {

namespace {

// One export as llvm-readobj lists it. The name is empty for an export by ordinal alone, and
// compareExports skips entries with address 0.
struct ReadExport {
    int ordinal = 0;
    std::string name;
    uint32_t address = 0;
};

// One import table. Symbol i is expected in the slot at table + 4 * i.
struct ReadImport {
    std::string module;
    uint32_t lookup = 0, table = 0;
    std::vector<std::pair<std::string, int>> symbols;  // name and hint
};

struct ReadRelocation {
    std::string type;
    uint32_t address = 0;
};

struct Reading {
    std::vector<ReadExport> exports;
    std::vector<ReadImport> imports;
    std::vector<ReadRelocation> relocations;
};

// Returns the rest of the line after the key without its leading blanks, so "  Ordinal: 3" with
// "Ordinal:" gives "3". A missing key gives an empty string.
std::string valueAfter(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    if (at == std::string::npos) return std::string();
    std::string value = line.substr(at + key.size());
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    return value;
}

// Base 16 accepts the text with or without "0x". std::stoul throws on an empty text, so the key
// must be in the line.
uint32_t hexValue(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

// The blocks of `llvm-readobj --coff-exports --coff-imports --coff-basereloc`.
Reading parseReading(const std::string& output) {
    Reading reading;
    std::istringstream lines(output);
    std::string line, block;
    // block remembers which kind of record was opened last. Closing braces are not followed, so a
    // field line belongs to the latest opener. As block is set together with a new element, back()
    // below has something to refer to.
    while (std::getline(lines, line)) {
        // "DelayImport {" contains "Import {" too, so without the second test a delay import would
        // be taken for a normal one.
        if (line.find("Import {") != std::string::npos && line.find("Delay") == std::string::npos) {
            block = "import";
            reading.imports.emplace_back();
        } else if (line.find("Export {") != std::string::npos) {
            block = "export";
            reading.exports.emplace_back();
        } else if (line.find("Entry {") != std::string::npos) {
            block = "reloc";
            reading.relocations.emplace_back();
        } else if (line.find("DelayImport {") != std::string::npos) {
            // Nothing is stored for delay imports, but the block must change: otherwise their Name
            // and Symbol lines would go into the last normal import.
            block = "delay";
        } else if (block == "import" && line.find("Name:") != std::string::npos) {
            reading.imports.back().module = valueAfter(line, "Name:");
        } else if (block == "import" && line.find("ImportLookupTableRVA:") != std::string::npos) {
            reading.imports.back().lookup = hexValue(valueAfter(line, "ImportLookupTableRVA:"));
        } else if (block == "import" && line.find("ImportAddressTableRVA:") != std::string::npos) {
            reading.imports.back().table = hexValue(valueAfter(line, "ImportAddressTableRVA:"));
        } else if (block == "import" && line.find("Symbol:") != std::string::npos) {
            // "ExitProcess (23)" splits at the last " (" into the name and "23)", and std::stoi
            // stops at the closing bracket.
            std::string symbol = valueAfter(line, "Symbol:");
            size_t open = symbol.rfind(" (");
            reading.imports.back().symbols.emplace_back(symbol.substr(0, open), std::stoi(symbol.substr(open + 2)));
        } else if (block == "export" && line.find("Ordinal:") != std::string::npos) {
            reading.exports.back().ordinal = std::stoi(valueAfter(line, "Ordinal:"));
        } else if (block == "export" && line.find("Name:") != std::string::npos) {
            reading.exports.back().name = valueAfter(line, "Name:");
        } else if (block == "export" && line.find("RVA:") != std::string::npos) {
            reading.exports.back().address = hexValue(valueAfter(line, "RVA:"));
        } else if (block == "reloc" && line.find("Type:") != std::string::npos) {
            reading.relocations.back().type = valueAfter(line, "Type:");
        } else if (block == "reloc" && line.find("Address:") != std::string::npos) {
            reading.relocations.back().address = hexValue(valueAfter(line, "Address:"));
        }
    }
    return reading;
}

// "Shape::area" of "public: virtual double __thiscall Shape::area(double)",
// "Shape::vftable" of "const Shape::`vftable'".
std::string qualifiedName(std::string text) {
    // Dropping everything from the first bracket removes the parameters, whose types could contain
    // blanks of their own. What follows the last separator is then the qualified name.
    size_t open = text.find('(');
    if (open != std::string::npos) text = text.substr(0, open);
    // Pointer and reference signs count as separators because a name can follow them without a
    // blank: "int *Shape::data" has to give "Shape::data".
    size_t start = text.find_last_of(" *&");
    if (start != std::string::npos) text = text.substr(start + 1);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '`' || c == '\''; }), text.end());
    return text;
}

// compareExports passes the names from llvm-undname through this, and modelExports the names of
// methods, so the two may differ in spacing.
std::string withoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// One export as the model holds it; qualified is the class and the name joined by "::", or the
// bare name outside a class.
struct ModelExport {
    int ordinal = 0;
    std::string name;
    uint32_t address = 0;
    std::string qualified;
};

// Each test builds an image into a temporary directory shared by the suite and hands it to
// compareWithReadobj, which reads it both with llvm-readobj and with the model and compares
// imports, exports and relocations in turn.
class RealImageTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array. It
        // returns null on failure, which leaves s_dir empty.
        char pattern[] = "/tmp/mirovex-model-XXXXXX";
        const char* made = mkdtemp(pattern);
        s_dir = made ? made : "";
        // Without a directory the tools count as missing too, so the tests stop before they use a
        // path built on an empty s_dir.
        s_haveTools = !s_dir.empty() && haveTool("llvm-readobj-14") && haveTool("llvm-undname-14");
    }
    static void TearDownTestSuite() {
        // An empty s_dir means no directory was made, so there is nothing to remove.
        if (s_dir.empty()) return;
        runTool({"rm", "-rf", s_dir}, "/dev/null");
    }

    static std::string data(const char* name) { return std::string(MIROVEX_X86_MODEL_DATA) + "/" + name; }
    static std::string temp(const char* name) { return s_dir + "/" + name; }

    // Builds with the tools; false when one is missing or fails.
    bool build(const std::vector<std::vector<std::string>>& steps, const char* log) {
        // Steps run in the given order because later ones may read what earlier ones wrote, and
        // the first failure ends the build. A missing tool just returns false, while a tool that
        // fails also reports its output.
        for (const std::vector<std::string>& step : steps) {
            if (!haveTool(step[0])) return false;
            ToolResult result = runTool(step, temp(log));
            EXPECT_TRUE(result.ok()) << step[0] << ": " << result.output;
            if (!result.ok()) return false;
        }
        return true;
    }

    // The compare functions return void because the ASSERT macros of gtest need that. A failed
    // ASSERT leaves the function it stands in and not the test, so after one in compareImports the
    // exports and relocations are still compared.
    void compareWithReadobj(const std::string& image);
    void compareImports(ObjectFilePE* model, const Reading& reading);
    void compareExports(ObjectFilePE* model, const Reading& reading);
    void compareRelocations(ObjectFilePE* model, const Reading& reading, const std::vector<uint8_t>& bytes);
    std::vector<ModelExport> modelExports(ObjectFilePE* model);
    std::map<std::string, std::string> undecorate(const std::vector<std::string>& names);

    static std::string s_dir;
    static bool s_haveTools;
};

std::string RealImageTest::s_dir;
bool RealImageTest::s_haveTools = false;

void RealImageTest::compareWithReadobj(const std::string& image) {
    // The sections of a model point into the bytes they were made from. Declared before the model,
    // this vector is destroyed after it.
    std::vector<uint8_t> bytes = readFileBytes(image);
    ASSERT_FALSE(bytes.empty());
    ToolResult read = runTool({"llvm-readobj-14", "--coff-exports", "--coff-imports", "--coff-basereloc", image},
                              temp("readobj.txt"));
    ASSERT_TRUE(read.ok()) << read.output;
    Reading reading = parseReading(read.output);
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    ASSERT_NE(model.get(), nullptr);
    compareImports(model, reading);
    compareExports(model, reading);
    compareRelocations(model, reading, bytes);
}

void RealImageTest::compareImports(ObjectFilePE* model, const Reading& reading) {
    // With no imports read, the loops below would pass without comparing anything, for example if
    // the tool's output no longer matched the parser.
    ASSERT_FALSE(reading.imports.empty());
    ASSERT_NE(model->m_vecImportTables, nullptr);
    // Tables are matched by index, so both sides must list them in the same order.
    ASSERT_EQ(model->m_vecImportTables->size(), static_cast<int>(reading.imports.size()));
    std::vector<std::string> decorated;
    for (size_t t = 0; t < reading.imports.size(); ++t) {
        const ReadImport& expected = reading.imports[t];
        ImportTable* table = static_cast<ImportTable*>(model->m_vecImportTables->get(static_cast<int>(t)));
        EXPECT_EQ(str(table->getName()), expected.module);
        EXPECT_EQ(table->m_nAddressTable, expected.table);
        // Child 0 is the table's descriptor, so there is one child more than there are symbols,
        // and symbol i is child i + 1.
        ASSERT_EQ(table->getChildCount(), static_cast<int>(expected.symbols.size()) + 1) << expected.module;
        for (size_t i = 0; i < expected.symbols.size(); ++i) {
            MethodPEImport* import = dynamic_cast<MethodPEImport*>(table->getChild(static_cast<int>(i) + 1));
            ASSERT_NE(import, nullptr);
            EXPECT_EQ(str(import->getImportName()), expected.symbols[i].first);
            std::string text = str(import->toString());
            // The text of an import by name ends in four blanks and the hint. Comparing the blanks
            // as well keeps a hint of 23 from matching a text that ends in 123.
            std::string hint = "    " + std::to_string(expected.symbols[i].second);
            EXPECT_EQ(text.substr(text.size() - hint.size()), hint) << text;
            // The slot that holds the import's address answers the import.
            EXPECT_EQ(model->findImportAtSlot(expected.table + 4 * static_cast<uint32_t>(i)), import);
            // Hint/name entries in a section with bytes are labelled.
            if (model->getSection(import->m_nHintName)) {
                // m_nHintName is relative to the image base, and findStaticObject wants the base
                // added.
                EXPECT_NE(model->findStaticObject(model->m_nImageBase + import->m_nHintName), nullptr);
            }
        }
    }
}

// Exports have no list of their own here, so they are gathered from where the model files them:
// methods in the global block and in the blocks of classes, data in the static objects of the
// pages.
std::vector<ModelExport> RealImageTest::modelExports(ObjectFilePE* model) {
    std::vector<ModelExport> found;
    // The block may be null, as m_pGlobal is until something needs it; the loop condition then
    // ends the loop at once.
    auto fromBlock = [&](ObjectBlock* block) {
        for (int i = 0; block && i < block->getChildCount(); ++i) {
            MethodPEExport* method = dynamic_cast<MethodPEExport*>(block->getChild(i));
            // The entry point is a MethodPEExport with ordinal -1. It is not in the export table,
            // so counting it would upset the comparison of totals.
            if (!method || method->m_nOrdinal < 0) continue;
            std::string scope = method->m_namespace ? str(method->m_namespace->getName()) + "::" : "";
            found.push_back({method->m_nOrdinal, str(method->m_strExportName), method->m_offset,
                             withoutBlanks(scope + str(method->getName()))});
        }
    };
    // The groups for named and for generated classes are searched after this in the same way.
    fromBlock(model->m_pGlobal);
    for (ObjectGroup* group : {&model->m_grpClasses, &model->m_grpAutoClasses})
        for (int i = 0; i < group->size(); ++i) fromBlock(static_cast<ObjectBlock*>(group->get(i)));
    // Exported data: static objects of the pages.
    for (int p = 0; p < model->m_vecPages->size(); ++p) {
        // Pages are made on demand, so an entry of the vector can be null; the inner loop checks
        // for that.
        PagePE* page = static_cast<PagePE*>(model->m_vecPages->get(p));
        for (int i = 0; page && i < page->size(); ++i) {
            StaticObjectPE* object = dynamic_cast<StaticObjectPE*>(page->getObject(i));
            // m_pTyped may be unset or something other than a variable. dynamic_cast gives null in
            // both cases and the object is passed over.
            VariablePE* variable = object ? dynamic_cast<VariablePE*>(object->m_pTyped) : nullptr;
            if (!variable) continue;
            std::string scope = variable->m_namespace ? str(variable->m_namespace->getName()) + "::" : "";
            std::string qualified = scope + str(variable->m_name);
            if (auto* data = dynamic_cast<VariablePEExport*>(variable))
                found.push_back({data->m_nOrdinal, str(data->m_strExportName), object->m_nAddress, qualified});
            if (auto* table = dynamic_cast<VariablePEVftableExport*>(variable))
                found.push_back({table->m_nOrdinal, str(table->m_strExportName), object->m_nAddress, qualified});
        }
    }
    return found;
}

std::map<std::string, std::string> RealImageTest::undecorate(const std::vector<std::string>& names) {
    std::map<std::string, std::string> result;
    // Without arguments llvm-undname would read names from standard input, so the tool is not
    // started for an empty list.
    if (names.empty()) return result;
    std::vector<std::string> args = {"llvm-undname-14"};
    args.insert(args.end(), names.begin(), names.end());
    ToolResult run = runTool(args, temp("undname.txt"));
    std::istringstream lines(run.output);
    std::string decorated, plain, blank;
    // The output has three lines for each name: the decorated name, the plain one and a blank. The
    // blank is read without a check, as the last group may lack it. A name the tool leaves out is
    // missing from the map, which compareExports reports.
    while (std::getline(lines, decorated) && std::getline(lines, plain)) {
        result[decorated] = qualifiedName(plain);
        std::getline(lines, blank);
    }
    return result;
}

void RealImageTest::compareExports(ObjectFilePE* model, const Reading& reading) {
    std::vector<ModelExport> found = modelExports(model);
    std::map<int, ModelExport> byOrdinal;
    // Of two exports with one ordinal the later replaces the earlier here. The comparison of
    // found.size() below still notices, because found keeps both.
    for (const ModelExport& e : found) byOrdinal[e.ordinal] = e;
    std::vector<std::string> decorated;
    size_t expectedCount = 0;
    for (const ReadExport& e : reading.exports) {
        // An address of 0 marks an ordinal in the table's range that is not used. The model is
        // expected to have no export for it.
        if (e.address == 0) continue;
        ++expectedCount;
        // The count is tested first because operator[] would insert an empty export for an unknown
        // ordinal.
        ASSERT_EQ(byOrdinal.count(e.ordinal), 1u) << e.name;
        const ModelExport& ours = byOrdinal[e.ordinal];
        // For a nameless export the model makes up a name from the ordinal, such as export_3.
        EXPECT_EQ(ours.name, e.name.empty() ? "export_" + std::to_string(e.ordinal) : e.name);
        EXPECT_EQ(ours.address, e.address) << e.name;
        // A leading "?" marks the decorated names that llvm-undname can read; C names and the
        // names MinGW gives to C++ functions do not start with it.
        if (!e.name.empty() && e.name[0] == '?') decorated.push_back(e.name);
    }
    // The loop shows that each listed export is in the model; equal totals show that the model has
    // no others.
    EXPECT_EQ(found.size(), expectedCount);
    // Decorated names are filed under the class undname names.
    std::map<std::string, std::string> plain = undecorate(decorated);
    std::set<std::string> scopes;
    for (const ModelExport& e : found) {
        if (e.name.empty() || e.name[0] != '?') continue;
        ASSERT_EQ(plain.count(e.name), 1u) << e.name;
        EXPECT_EQ(e.qualified, withoutBlanks(plain[e.name])) << e.name;
        // The last "::" divides scope and name, so "Shape::area" gives "Shape" and a nested
        // "A::B::f" gives "A::B". A name without one is global and adds no class.
        size_t last = plain[e.name].rfind("::");
        if (last != std::string::npos) scopes.insert(plain[e.name].substr(0, last));
    }
    std::set<std::string> classes;
    for (int i = 0; i < model->m_grpClasses.size(); ++i)
        classes.insert(str(static_cast<ClassC*>(model->m_grpClasses.get(i))->getName()));
    // Equal sets rule out missing classes as well as extra ones. An image without "?" names must
    // therefore have no named class.
    EXPECT_EQ(classes, scopes);
}

void RealImageTest::compareRelocations(ObjectFilePE* model, const Reading& reading,
                                       const std::vector<uint8_t>& bytes) {
    // Type and address of each relocation, collected in the same form from both sides.
    std::vector<std::pair<int, uint32_t>> ours, theirs;
    for (int p = 0; p < model->m_vecPages->size(); ++p) {
        PagePE* page = static_cast<PagePE*>(model->m_vecPages->get(p));
        for (int i = 0; page && i < page->m_arrRelocations.m_nCount; ++i) {
            // The entry keeps the layout of the file: 0x3010 in the page at 0x3000 is type 3
            // (0x3010 >> 12) at 0x3000 + 0x010. Entries of type 0 are padding; they can remain in
            // a page and are left out, as ABSOLUTE is below.
            uint16_t entry = static_cast<uint16_t>(page->m_arrRelocations.m_pData[i]);
            if (entry >> 12) ours.emplace_back(entry >> 12, page->getStart() + (entry & 0xFFF));
        }
    }
    for (const ReadRelocation& r : reading.relocations) {
        if (r.type == "ABSOLUTE") continue;
        ASSERT_EQ(r.type, "HIGHLOW");
        // Blocks of pages without bytes in the model (sections the walker
        // hands over as data ranges) are not recorded.
        uint32_t word = 0;
        if (!model->getSection(r.address)) {
            EXPECT_FALSE(model->isRelocated(r.address));
            continue;
        }
        // 3 is the type number of HIGHLOW, the one type accepted above.
        theirs.emplace_back(3, r.address);
        ASSERT_TRUE(model->readDword(r.address, &word)) << std::hex << r.address;
        // The subtraction is unsigned, so a word below the image base wraps to a large number and
        // counts as outside: 0x1000 - 0x400000 gives 0xFFC01000.
        uint32_t target = word - model->m_nImageBase;
        if (target < model->m_nImageSize) {
            EXPECT_TRUE(model->isRelocationTarget(target)) << std::hex << target;
        }
        EXPECT_TRUE(model->isRelocated(r.address));
    }
    // The model's list follows its pages and the other the order of the tool's output, so both are
    // sorted first. Comparing vectors rather than sets also finds an entry recorded twice.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    // Two empty lists would be equal, so the image must have at least one relocation to compare.
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
    (void)bytes;
}

TEST_F(RealImageTest, ClangClDllWithClassesAndAVirtualTable) {
    // Missing tools fail the test rather than skip it, and FAIL leaves the test body at once.
    if (!s_haveTools) {
        FAIL() << "llvm-readobj-14 or llvm-undname-14 missing (scripts/setup.sh installs it)";
    }
    std::string object = temp("clang.obj"), library = temp("kernel32.lib"), dll = temp("clang.dll");
    // The link step reads the object and the import library written by the two steps before it.
    // "--" ends the options of clang-cl, since a path that starts with a slash could be read as
    // one. /GS-, /Zl and /nodefaultlib keep the C runtime out, so the only library linked is the
    // one made from kernel32.def.
    if (!build({{"clang-cl-14", "--target=i686-pc-windows-msvc", "/c", "/GS-", "/Zl", "/O1", "/GR-",
                 "/Fo" + object, "--", data("sample.cpp")},
                {"llvm-dlltool-14", "-m", "i386", "-d", data("kernel32.def"), "-l", library},
                {"lld-link-14", "/dll", "/noentry", "/nodefaultlib", "/machine:x86", "/out:" + dll, object, library}},
               "clang.log")) {
        FAIL() << "clang-cl-14, llvm-dlltool-14 or lld-link-14 missing (scripts/setup.sh installs it)";
    }
    compareWithReadobj(dll);
}

TEST_F(RealImageTest, MinGWDll) {
    if (!s_haveTools) {
        FAIL() << "llvm-readobj-14 or llvm-undname-14 missing (scripts/setup.sh installs it)";
    }
    std::string dll = temp("mingw.dll");
    // The source is the same as for clang-cl, but this compiler decorates C++ names in another
    // way, so its exports are compared by ordinal, name and address without llvm-undname.
    if (!build({{"i686-w64-mingw32-g++", "-shared", "-O1", "-o", dll, data("sample.cpp")}}, "mingw.log")) {
        FAIL() << "i686-w64-mingw32-g++ missing (scripts/setup.sh installs it)";
    }
    compareWithReadobj(dll);
}

TEST_F(RealImageTest, MinGWProgram) {
    if (!s_haveTools) {
        FAIL() << "llvm-readobj-14 or llvm-undname-14 missing (scripts/setup.sh installs it)";
    }
    std::string program = temp("program.exe");
    if (!build({{"i686-w64-mingw32-gcc", "-O1", "-o", program, data("program.c")}}, "program.log")) {
        FAIL() << "i686-w64-mingw32-gcc missing (scripts/setup.sh installs it)";
    }
    compareWithReadobj(program);
    // The entry point is the export "PEMain".
    std::vector<uint8_t> bytes = readFileBytes(program);
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    ASSERT_NE(model.get(), nullptr);
    MethodPE* main = dynamic_cast<MethodPE*>(model->findMethod(model->m_nEntryPoint));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(str(main->getName()), "PEMain");
    // The record tree's root keeps the bytes the model reads.
    SmartObject<StreamByteArray> array = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    array->write(bytes.data(), static_cast<int>(bytes.size()));
    SmartObject<ObjectExe> root = PEImageModel::buildExe(String("program.exe"), array.get(), false);
    // This gives up the test's own reference to the stream, so the checks below work on bytes that
    // root has to keep alive.
    array = nullptr;
    ASSERT_NE(root.get(), nullptr);
    ASSERT_NE(root->m_pModel, nullptr);
    EXPECT_EQ(root->m_pModel->m_nEntryPoint, model->m_nEntryPoint);
    EXPECT_NE(root->m_pModel->findMethod(model->m_nEntryPoint), nullptr);
    EXPECT_EQ(str(root->m_pModel->toString()), "Code");
    // Bytes that are not a PE image give no model.
    std::vector<uint8_t> text(256, 'x');
    EXPECT_EQ(PEImageModel::build(text.data(), text.size(), false).get(), nullptr);
    // With 0xF0 as its low byte the header offset is at least 0xF0. Of the 0x100 bytes passed, at
    // most 16 are left there, too few for the 4-byte signature and the 20-byte file header.
    bytes[0x3C] = 0xF0;  // e_lfanew past the end
    EXPECT_EQ(PEImageModel::build(bytes.data(), 0x100, false).get(), nullptr);
}

}  // namespace

}  // namespace RealImageTestLocal
