// The symbol handler over a DLL that clang and lld-link build here from C
// and C++ sources (functions with parameters and blocks, globals such as
// char **g, structures with bit fields, unions, enumerations, classes with
// bases, virtual and overloaded methods, a structure of 300 members, an
// inline function from a header, exports), compared with what
// llvm-pdbutil reads from the same database: names, type tags, pointer
// levels, sizes, addresses and source lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "winbin/debug/DebugHelp.h"
#include "winbin/debug/DebugSymbolHandler.h"
#include "winbin/debug/DebugSymbols.h"
#include "winbin/debug/SymbolModule.h"

namespace SymbolHandlerTestLocal {

namespace {

// Several tests rely on details of this text. g has two pointer levels. Point takes 4 + 4 + 4 + 4
// = 16 bytes, because both bit fields share one unsigned. helper is static, so its scope is a
// compiland, and add has a nested block whose local t must not be listed. An edit here changes the
// hash in SetUpTestSuite and so leads to newly built images.
const char kSourceA[] = R"(#include "inl.h"
char **g;
int counter = 5;
static int hidden = 7;
struct Point { int x; int y; char *name; unsigned bits : 3; unsigned more : 5; };
union Value { int i; float f; double d; };
enum Color { Red, Green = 4, Blue };
struct Point origin;
union Value value;
enum Color paint;
const int *constPointer;
__declspec(dllexport) int add(int a, int b) { int s = a + b; { int t = s * 2; s = t; } return s; }
static int helper(struct Point *p) { return p->x + p->y + hidden; }
int __stdcall std_fn(int v) { return helper(&origin) + square(v); }
__declspec(dllexport) int __fastcall fast_fn(int a, int b) { return a - b; }
int _DllMainCRTStartup(void *h, unsigned r, void *x) { return 1; }
)";

// std_fn calls square and the build does not optimise, so a.c's object holds code whose source
// lines belong to this second file.
const char kHeader[] = R"(static inline int square(int v) {
  return v * v;
}
)";

// The DLL is linked without default libraries, so _fltused, which floating-point code for this
// target refers to, has to be defined by the sources themselves. Counter is a typedef whose name
// differs from its type's, while Node's typedef shares the name of its structure; the type tests
// need both cases.
const char kSourceB[] = R"(typedef struct Node { struct Node *next; double value; int arr[4]; } Node;
typedef int Counter;
Node head;
Counter count;
int _fltused = 0;
int twice(int v) {
  Node local;
  local.value = v;
  return v * 2;
}
)";

// The classes give field lists their less common entries: a base class, a virtual function table,
// a static member without an offset, and g with two overloads under one name.
const char kSourceC[] = R"(struct Base { int b; virtual int f() { return b; } };
struct Derived : Base {
  int d;
  int f() override { return d; }
  int g(int x) { return x + d; }
  int g(double y) { return (int)y; }
  static int s;
};
int Derived::s = 3;
Derived gDerived;
extern "C" __declspec(dllexport) int useDerived() { return gDerived.f() + gDerived.g(1) + gDerived.g(2.0); }
)";

// Declares m0 to m299. The text is generated twice, once for the compiler and once for the hash of
// the sources, so it must come out the same on each call.
std::string bigStructSource() {
    std::string text = "struct Big {";
    for (int i = 0; i < 300; ++i) text += " int m" + std::to_string(i) + ";";
    return text + " };\nstruct Big big;\n";
}

// Takes digits without a prefix: "1003" gives 4099. stoul throws when the text does not start with
// a number, so callers pass only what a hexadecimal group of a regex has matched.
uint32_t hex(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

// What llvm-pdbutil reads, by section of its dump.
struct Oracle {
    // The address is a section number and an offset within that section; Oracle::rva joins the
    // two. type is the index of the function's type record, not of its return type.
    struct Procedure {
        std::string name;
        uint32_t section, offset, size, type;
        // Being a set, it ignores the order of the locals, and two of the same name and kind count
        // once. The test builds the same set from the handler's children.
        std::set<std::pair<std::string, bool>> locals;  // outside nested blocks: name, parameter
    };
    struct Data {
        std::string name;
        uint32_t section, offset, type;
        std::string typeText;
    };
    struct Public {
        std::string name;
        uint32_t section, offset;
    };
    struct Member {
        std::string name;
        // Byte offset of a data member or base class, or the value of an enumerator. Entries that
        // have no offset, such as methods, static members and the virtual function table, hold -1.
        int64_t offset;  // or value
    };
    // fieldList is the key into Oracle::fieldLists. Forward references are not stored, so each
    // entry stands for a definition with a size.
    struct Udt {
        std::string kind, name;
        uint32_t size, fieldList;
    };
    std::map<uint32_t, uint32_t> sectionRvas;
    std::vector<Procedure> procedures;
    std::vector<Data> data;
    std::vector<Public> publics;
    std::vector<Udt> udts;
    std::map<uint32_t, std::vector<Member>> fieldLists;
    std::set<std::string> files;
    // Offsets are relative to the section kept for the same path in lineSections, so a reader
    // needs both maps to get an address.
    std::map<std::string, std::set<std::pair<uint32_t, uint32_t>>> lines;  // path: line, section offset
    // One section for each path: a later block of the same file overwrites the number.
    std::map<std::string, uint32_t> lineSections;

    // With section 1 at 4096, offset 16 gives 4112. at() throws for a section that no S_SECTION
    // record has named, so a dump without them cannot yield a wrong address unnoticed.
    uint32_t rva(uint32_t section, uint32_t offset) const { return sectionRvas.at(section) + offset; }
    void parse(const std::string& dump);

private:
    void parseSymbol(const std::string& kind, const std::string& name, std::istream& in, int* depth);
    void parseType(uint32_t index, const std::string& kind, const std::string& name, std::istream& in);
};

// Reads the dump in one pass. A heading chooses how the lines after it are taken: file names, line
// tables, or symbol and type records told apart by their first line. parseSymbol and parseType
// read the rest of a record from the same stream, so this loop goes on behind what they have
// consumed.
void Oracle::parse(const std::string& dump) {
    std::istringstream in(dump);
    std::string line, section, currentFile;
    // The quoted name is optional because records such as S_END have none; the name then reaches
    // parseSymbol as an empty string.
    std::regex symbol(R"(^\s*\d+ \| (S_\w+) \[size = \d+\](?: `(.*)`)?)");
    std::regex type(R"(^\s*0x([0-9A-F]+) \| (LF_\w+) \[size = \d+\](?: `(.*)`)?)");
    std::regex fileHeader(R"(^(/\S.*) \((MD5: [0-9A-F]+|no checksum)\)\s*$)");
    std::regex block(R"(^\s+([0-9]+):([0-9A-F]+)-([0-9A-F]+), line/addr entries)");
    std::regex entry(R"((\d+) ([0-9A-F]{8}))");
    std::regex fileEntry(R"(^\s*- \([^)]*\) (.*)$)");
    std::smatch m;
    // Kept here, not in parseSymbol, because the nesting has to last from one symbol record to the
    // next.
    int depth = 0;
    uint32_t blockSection = 0;
    while (std::getline(in, line)) {
        // For a blank line find_first_not_of gives npos, which min turns into the line's length,
        // so substr returns an empty string where npos would make it throw. The erase below copes
        // with that too, as npos + 1 is 0.
        std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        if (trimmed == "Lines" || trimmed == "Files" || trimmed == "Symbols" || trimmed == "Global Symbols" ||
            trimmed == "Public Symbols" || trimmed.rfind("Types (TPI", 0) == 0) {
            section = trimmed;
            continue;
        }
        if (section == "Files" && std::regex_match(line, m, fileEntry)) {
            files.insert(m[1]);
        } else if (section == "Lines") {
            if (std::regex_match(line, m, fileHeader)) {
                currentFile = m[1];
            } else if (std::regex_search(line, m, block)) {
                blockSection = std::stoul(m[1]);
                // Depends on the file header having come before the block, since currentFile names
                // the path for both the section and the entries that follow.
                lineSections[currentFile] = blockSection;
            } else if (!currentFile.empty() && line.find('!') != std::string::npos) {
                // One printed row can hold several pairs of line and offset, so the whole row is
                // searched and not just its first match.
                for (auto it = std::sregex_iterator(line.begin(), line.end(), entry); it != std::sregex_iterator(); ++it)
                    lines[currentFile].insert({std::stoul((*it)[1]), hex((*it)[2])});
            }
        } else if (std::regex_search(line, m, symbol)) {
            parseSymbol(m[1], m[2], in, &depth);
        } else if (std::regex_search(line, m, type)) {
            parseType(hex(m[1]), m[2], m[3], in);
        }
    }
}

// depth tells a function's own locals from those of nested blocks. For add, the procedure sets it
// to 1 and a, b and s are stored; S_BLOCK32 makes it 2, so t is skipped; the two S_END records
// bring it back to 1 and then 0. A local met at depth 0 belongs to no procedure and is ignored.
void Oracle::parseSymbol(const std::string& kind, const std::string& name, std::istream& in, int* depth) {
    std::string next;
    std::smatch m;
    if (kind == "S_GPROC32" || kind == "S_LPROC32") {
        std::string second;
        // The details of a procedure take two lines, the address and code size first and the type
        // second. Both are read before anything is matched, so the stream stands at the next
        // record whatever they contain.
        std::getline(in, next), std::getline(in, second);
        std::regex where(R"(addr = (\d+):(\d+), code size = (\d+))"), type(R"(type = `0x([0-9A-F]+))");
        Procedure p{name, 0, 0, 0, 0, {}};
        // Section, offset and size are printed in decimal, unlike the type index. Without a match
        // they stay 0.
        if (std::regex_search(next, m, where)) p.section = std::stoul(m[1]), p.offset = std::stoul(m[2]), p.size = std::stoul(m[3]);
        if (std::regex_search(second, m, type)) p.type = hex(m[1]);
        procedures.push_back(p);
        *depth = 1;
    } else if (kind == "S_BLOCK32") {
        ++*depth;
    } else if (kind == "S_END") {
        --*depth;
    } else if (kind == "S_LOCAL" && *depth == 1 && !procedures.empty()) {
        // The flags are on the line after the name; the word "param" in them marks a parameter.
        std::getline(in, next);
        procedures.back().locals.insert({name, next.find("param") != std::string::npos});
    } else if (kind == "S_GDATA32" || kind == "S_LDATA32") {
        std::getline(in, next);
        // The type's text is matched greedily up to the last parenthesis before the address, so
        // parentheses within a type stay part of it. DataAgreesWithThePeer later counts the stars
        // in this text.
        std::regex fields(R"(type = 0x([0-9A-F]+) \((.*)\), addr = (\d+):(\d+))");
        if (std::regex_search(next, m, fields))
            data.push_back({name, static_cast<uint32_t>(std::stoul(m[3])), static_cast<uint32_t>(std::stoul(m[4])),
                            hex(m[1]), m[2]});
    } else if (kind == "S_PUB32") {
        std::getline(in, next);
        std::regex fields(R"(addr = (\d+):(\d+))");
        if (std::regex_search(next, m, fields))
            publics.push_back({name, static_cast<uint32_t>(std::stoul(m[1])), static_cast<uint32_t>(std::stoul(m[2]))});
    } else if (kind == "S_SECTION") {
        std::getline(in, next);
        // The address comes before the section number in the text, hence the swapped groups: m[2]
        // is the key and m[1] the value. Both are decimal.
        std::regex fields(R"(rva = (\d+), section # = (\d+))");
        if (std::regex_search(next, m, fields)) sectionRvas[std::stoul(m[2])] = std::stoul(m[1]);
    }
}

// Definitions are stored with the index of their field list, and field lists under their own
// index, so the two are joined by lookup and their order in the dump does not matter.
void Oracle::parseType(uint32_t index, const std::string& kind, const std::string& name, std::istream& in) {
    std::string next;
    std::smatch m;
    if (kind == "LF_STRUCTURE" || kind == "LF_CLASS" || kind == "LF_UNION") {
        std::string options;
        std::getline(in, next);
        // Some records have a line with a unique name before the one that gives the field list. It
        // is passed over, so that next holds the field list and options the line after it.
        if (next.find("unique name:") != std::string::npos) std::getline(in, next);
        std::getline(in, options);
        std::regex fieldList(R"(field list: 0x([0-9A-F]+))"), size(R"(sizeof (\d+))");
        // A forward reference has no members of its own. Storing it would add a second entry of
        // the same name that the handler's complete type could not match.
        if (options.find("forward ref") != std::string::npos || !std::regex_search(next, m, fieldList)) return;
        // Taken before the search for the size, which overwrites m.
        uint32_t list = hex(m[1]);
        if (std::regex_search(options, m, size)) udts.push_back({kind, name, static_cast<uint32_t>(std::stoul(m[1])), list});
    } else if (kind == "LF_ENUM") {
        std::getline(in, next);
        std::regex fieldList(R"(field list: 0x([0-9A-F]+))");
        // The size is set to 4, that of the int beneath the one enumeration in the sources.
        if (std::regex_search(next, m, fieldList)) udts.push_back({kind, name, 4, hex(m[1])});
    } else if (kind == "LF_FIELDLIST") {
        std::vector<Member>& members = fieldLists[index];
        // The offset in the first pattern is optional, since a static member has none; the group
        // is then unmatched and -1 is stored. Enumerator values may be negative.
        std::regex member(R"(- LF_(?:MEMBER|STMEMBER) \[name = `(\w+)`(?:.*offset = (\d+))?)"),
            enumerate(R"(- LF_ENUMERATE \[(\w+) = (-?\d+)\])"), method(R"(- LF_ONEMETHOD \[name = `(\w+)`)"),
            overloads(R"(- LF_METHOD \[name = `(\w+)`, # overloads = (\d+))"), base(R"(offset = (\d+))");
        std::regex header(R"(^\s*0x[0-9A-F]+ \|)");
        // The position before each line is remembered because the end of a list shows only once
        // the next record's header, or a blank line, has been read. Seeking back hands that line
        // to parse; otherwise the record after each field list would be lost.
        for (std::streampos at = in.tellg(); std::getline(in, next); at = in.tellg()) {
            if (std::regex_search(next, header) || next.find_first_not_of(' ') == std::string::npos) {
                in.seekg(at);
                break;
            }
            // The order and number of entries matter, as the test compares them with the handler's
            // children index by index. A method with two overloads is one entry in the dump but is
            // stored twice, and base classes and the virtual function table are stored with empty
            // names to keep the later members in step.
            if (std::regex_search(next, m, member)) members.push_back({m[1], m[2].matched ? std::stol(m[2]) : -1});
            else if (std::regex_search(next, m, enumerate)) members.push_back({m[1], std::stol(m[2])});
            else if (std::regex_search(next, m, method)) members.push_back({m[1], -1});
            else if (std::regex_search(next, m, overloads))
                for (int i = 0; i < std::stoi(m[2]); ++i) members.push_back({m[1], -1});
            else if (next.find("- LF_VFUNCTAB") != std::string::npos) members.push_back({"", -1});
            else if (next.find("- LF_BCLASS") != std::string::npos) {
                // The offset of a base class is printed on the line after its entry.
                std::getline(in, next);
                members.push_back({"", std::regex_search(next, m, base) ? std::stol(m[1]) : -1});
            }
        }
    }
}

// The tests share the built images and the parsed oracle, which they read, and the global symbol
// handler, which they change. TearDown therefore puts the handler, the line mode and the
// availability of functions back, so that the tests can run in any order or alone.
class SymbolHandlerTest : public testing::Test {
protected:
    // Compiles the sources and links the DLL with and without a database.
    static bool buildFixture(const std::string& dir) {
        TempDir::write(dir + "/a.c", kSourceA);
        // Must lie in the folder of a.c, where a quoted include is looked for first.
        TempDir::write(dir + "/inl.h", kHeader);
        TempDir::write(dir + "/b.c", kSourceB);
        TempDir::write(dir + "/c.cpp", kSourceC);
        TempDir::write(dir + "/d.c", bigStructSource());
        std::vector<std::string> objects;
        for (const char* source : {"a.c", "b.c", "c.cpp", "d.c"}) {
            std::string object = dir + "/" + source + ".obj";
            // The expectations need 32-bit x86: pointers of 4 bytes, and stdcall, fastcall and
            // thiscall as distinct conventions. Run-time type information is off because it would
            // refer to the C++ runtime library, which the link leaves out.
            std::vector<std::string> compile = {"clang-14", "-gcodeview", "-g", "--target=i686-pc-windows-msvc",
                                                "-fno-rtti", "-fno-exceptions", "-c", dir + "/" + source, "-o", object};
            // The comma operator records the reason in s_missing and then returns false. This
            // catches a compiler that is installed but cannot build for the target.
            if (!runProgram(compile, ProgramErrors::merged).ok()) return s_missing = "a working clang-14", false;
            objects.push_back(object);
        }
        std::vector<std::string> link = {"lld-link-14", "/dll", "/debug", "/noentry", "/nodefaultlib", "/machine:x86",
                                         "/out:" + dir + "/t.dll", "/pdb:" + dir + "/t.pdb"};
        link.insert(link.end(), objects.begin(), objects.end());
        // The same objects without /debug give an image whose exports are the only source of
        // names.
        std::vector<std::string> plain = {"lld-link-14", "/dll", "/noentry", "/nodefaultlib", "/machine:x86",
                                          "/out:" + dir + "/plain.dll"};
        plain.insert(plain.end(), objects.begin(), objects.end());
        if (!runProgram(link, ProgramErrors::merged).ok() || !runProgram(plain, ProgramErrors::merged).ok())
            return s_missing = "a working lld-link-14", false;
        return true;
    }

    // The images are built once for all the test processes of a run: into a
    // fresh folder, then renamed to a name made from the sources, so that a
    // process that finds the folder finds it complete.
    static void SetUpTestSuite() {
        registerDebugSymbolClasses();
        s_oracle = Oracle();  // a repeated run reads the peer's answer again
        // The first tool that is not found ends the setup with its name in s_missing, and SetUp
        // then fails each test with that name.
        for (const char* tool : {"clang-14", "lld-link-14", "llvm-pdbutil-14", "llvm-readobj-14"}) {
            if (runProgram({"which", tool}, ProgramErrors::discarded).ok()) continue;
            s_missing = tool;
            return;
        }
        // Every source has to take part, or an edit to one left out would go on using the old
        // images. The options in buildFixture are not part of the name, so images with other
        // options need the folder removed first.
        std::string sources = std::string(kSourceA) + kHeader + kSourceB + kSourceC + bigStructSource();
        char cwd[4096];
        s_path = std::string(::getcwd(cwd, sizeof cwd) ? cwd : ".") + "/pdb-fixture-" +
                 std::to_string(std::hash<std::string>{}(sources));
        // The folder appears through a rename of a finished one, so finding this one file means
        // that the others are there as well.
        if (::access((s_path + "/plain.dll").c_str(), R_OK) != 0) {
            TempDir work;
            std::string built = work / "out";
            if (::mkdir(built.c_str(), 0755) != 0 || !buildFixture(built)) return;
            // The rename fails when another process has put its filled folder there first. That
            // folder was made from the same sources, so it is used if its image can be read.
            if (::rename(built.c_str(), s_path.c_str()) != 0 && ::access((s_path + "/plain.dll").c_str(), R_OK) != 0)
                return void(s_missing = "a folder for the built images");
        }
        // The options must cover the sections that Oracle::parse knows. If one is dropped, the
        // matching container stays empty and the comparisons that loop over it check nothing.
        s_oracle.parse(runProgramOutput({"llvm-pdbutil-14", "dump", "--symbols", "--types", "-l", "--files",
                                         "--publics", "--globals", s_path + "/t.pdb"}));
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps googletest from running the test's body, so no test
        // starts without its images.
        if (!s_missing.empty()) FAIL() << s_missing << " missing (scripts/setup.sh installs it)";
        DebugSymbolHandler::s_lineMode = DebugSymbolHandler::kEnumerateLines;
    }
    void TearDown() override {
        DebugSymbolHandler& handler = globalDebugSymbolHandler();
        handler.cleanup();
        handler.m_handle = 0;  // the next test starts a handler of its own
        // Restored here and not just in the tests, because a failed ASSERT leaves a test early,
        // while TearDown still runs.
        DebugHelp::setFunctionAvailable("SymEnumLines", true);
        DebugHelp::setFunctionAvailable("SymEnumSourceFiles", true);
        DebugSymbolHandler::s_lineMode = DebugSymbolHandler::kEnumerateLines;
    }

    static SmartObject<ModulePE> load(const std::string& name) {
        SmartObject<ModulePE> module = makeObject<ModulePE>();
        // The name has to be the full path before load is called, and load then shortens it to the
        // file's name, as the first test checks.
        module->m_strName = String((s_path + "/" + name).c_str());
        module->load();
        return module;
    }

    // The symbol of that name, at that address when one is given.
    static SymbolPE* find(const ObjectGroup& group, const std::string& name, uint32_t address = 0) {
        for (int i = 0; i < group.size(); ++i) {
            SymbolPE* symbol = static_cast<SymbolPE*>(group.get(i));
            // Returns the first match, and address 0 accepts any. The address is needed for
            // overloads: both Derived::g functions have the same name. Entries are cast without a
            // check, so a group passed here must hold symbols.
            if (name == symbol->m_name.c_str() && (!address || symbol->m_address == address)) return symbol;
        }
        return nullptr;
    }

    // The linker's default base for a 32-bit DLL. The link command sets no other, so both t.dll
    // and plain.dll prefer it.
    static uint32_t imageBase() { return 0x10000000; }

    static std::string s_path;  // the built images
    // Empty when the setup succeeded; otherwise the text that SetUp reports.
    static std::string s_missing;
    static Oracle s_oracle;
};

std::string SymbolHandlerTest::s_path;
std::string SymbolHandlerTest::s_missing;
Oracle SymbolHandlerTest::s_oracle;

TEST_F(SymbolHandlerTest, LoadingNamesTheModuleAndFindsItsDatabase) {
    SmartObject<ModulePE> module = load("t.dll");
    EXPECT_EQ(std::string(module->m_strName.c_str()), "t.dll");
    EXPECT_EQ(module->m_base, imageBase());
    EXPECT_EQ(module->m_handler, &globalDebugSymbolHandler());
    // Index 0, because TearDown has emptied the handler and this is the first module to join it.
    EXPECT_EQ(globalDebugSymbolHandler().indexOfModule(module->m_base), 0);
    EXPECT_EQ(std::string(globalDebugSymbolHandler().getModuleBaseName(module->m_base).c_str()), "t.dll");
    EXPECT_EQ(std::string(DebugSymbolHandler::getModuleName(String("/x/y/t.dll")).c_str()), "t");
    DebugHelp::ModuleInfo64 info;
    // As in the Windows API, the caller states the size of the structure before the call.
    info.SizeOfStruct = sizeof info;
    ASSERT_TRUE(DebugHelp::SymGetModuleInfo64(globalDebugSymbolHandler().m_handle, module->m_base, &info));
    EXPECT_EQ(std::string(info.ModuleName), "t");
    EXPECT_EQ(info.SymType, DebugHelp::SymPdb);
    // The image records the path in the temporary folder where it was linked, and the rename has
    // moved the database away from there. The one that is loaded has to be the file beside the
    // image.
    EXPECT_EQ(std::string(info.LoadedPdbName), s_path + "/t.pdb");
    // These guard the other tests: were the dump not understood, their loops over the oracle would
    // run zero times and pass.
    ASSERT_FALSE(s_oracle.procedures.empty());
    ASSERT_FALSE(s_oracle.sectionRvas.empty());
}

TEST_F(SymbolHandlerTest, FunctionsAgreeWithThePeer) {
    SmartObject<ModulePE> module = load("t.dll");
    // The equal count, together with the search for each procedure below, shows that the handler
    // lists no functions beyond the peer's.
    ASSERT_EQ(module->m_functions.size(), static_cast<int>(s_oracle.procedures.size()));
    for (const Oracle::Procedure& p : s_oracle.procedures) {
        SCOPED_TRACE(p.name);
        SymbolPE* symbol = find(module->m_functions, p.name, imageBase() + s_oracle.rva(p.section, p.offset));
        ASSERT_NE(symbol, nullptr);
        ASSERT_TRUE(FunctionPE::s_class.isKindOf(symbol));
        EXPECT_EQ(symbol->m_tag, TAG_Function);
        EXPECT_EQ(symbol->m_address, imageBase() + s_oracle.rva(p.section, p.offset));
        EXPECT_EQ(symbol->m_size, p.size);
        EXPECT_EQ(symbol->m_typeIndex, p.type);
        // The low 16 bits of the type index: 0x1003 stays 0x1003.
        EXPECT_EQ(symbol->m_fnIndex, p.type & 0xFFFF);
        EXPECT_EQ(symbol->m_typeTag, TAG_BaseType);  // every function here returns int
        std::set<std::pair<std::string, bool>> locals;
        for (int i = 0; i < symbol->m_children.size(); ++i) {
            SymbolPE* local = static_cast<SymbolPE*>(symbol->m_children.get(i));
            locals.insert({local->m_name.c_str(), (local->m_flags & SYMFLAG_PARAMETER) != 0});
            // The mask binds before the conditional, so this reduces to 1 when either flag is set.
            // Which of the two it is gets compared through the sets.
            EXPECT_EQ(local->m_flags & (SYMFLAG_PARAMETER | SYMFLAG_LOCAL) ? 1 : 0, 1);
            EXPECT_EQ(local->m_scope, TAG_Function);
        }
        EXPECT_EQ(locals, p.locals);
        // The function's first line, from the peer's line table.
        uint32_t rva = s_oracle.rva(p.section, p.offset);
        // Requires a line entry that starts exactly at the function's address. Without this flag,
        // a function missing from the line table would pass unchecked.
        bool found = false;
        for (const auto& [path, entries] : s_oracle.lines)
            for (const auto& [number, offset] : entries)
                if (s_oracle.rva(s_oracle.lineSections.at(path), offset) == rva) {
                    EXPECT_EQ(symbol->m_line, number);
                    EXPECT_EQ(std::string(symbol->m_strFileName.c_str()), path);
                    found = true;
                }
        EXPECT_TRUE(found);
    }
    FunctionPE* stdFn = static_cast<FunctionPE*>(find(module->m_functions, "std_fn"));
    FunctionPE* fastFn = static_cast<FunctionPE*>(find(module->m_functions, "fast_fn"));
    FunctionPE* add = static_cast<FunctionPE*>(find(module->m_functions, "add"));
    // Finds the first of two overloads; either will do, as both are methods with the same
    // convention.
    FunctionPE* method = static_cast<FunctionPE*>(find(module->m_functions, "Derived::g"));
    ASSERT_TRUE(stdFn && fastFn && add && method);
    EXPECT_EQ(stdFn->m_callingConvention, CV_CALL_NEAR_STD);
    EXPECT_EQ(fastFn->m_callingConvention, CV_CALL_NEAR_FAST);
    EXPECT_EQ(add->m_callingConvention, CV_CALL_NEAR_C);
    EXPECT_EQ(method->m_callingConvention, CV_CALL_THISCALL);
    EXPECT_EQ(add->m_typeBase, 6u);  // int
    EXPECT_EQ(add->m_scope, TAG_Exe);
    // The result is used without a null check because the loop above has already asserted that
    // each procedure, helper included, is found.
    EXPECT_EQ(find(module->m_functions, "helper")->m_scope, TAG_Compiland);
}

TEST_F(SymbolHandlerTest, DataAgreesWithThePeer) {
    SmartObject<ModulePE> module = load("t.dll");
    std::set<std::string> udtNames;
    // Holds enumerations as well as structures and unions, so the tag has to be decided separately
    // below.
    for (const Oracle::Udt& udt : s_oracle.udts) udtNames.insert(udt.name);
    ASSERT_GE(s_oracle.data.size(), 8u);
    for (const Oracle::Data& d : s_oracle.data) {
        SCOPED_TRACE(d.name);
        SymbolPE* symbol = find(module->m_data, d.name);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->m_tag, TAG_Data);
        EXPECT_EQ(symbol->m_address, imageBase() + s_oracle.rva(d.section, d.offset));
        EXPECT_EQ(symbol->m_typeIndex, d.type);
        // The peer prints one star for each level, so "char**" counts as 2.
        EXPECT_EQ(symbol->m_pointer, std::count(d.typeText.begin(), d.typeText.end(), '*'));
        // Leaves the type beneath the pointers: "const int*" becomes "const int" and then "int".
        // Text without a star is kept whole, since npos makes substr run to the end.
        std::string bare = d.typeText.substr(0, d.typeText.find_first_of("*"));
        if (bare.rfind("const ", 0) == 0) bare.erase(0, 6);
        if (udtNames.count(bare)) {
            bool isEnum = bare == "Color";
            EXPECT_EQ(symbol->m_typeTag, isEnum ? TAG_Enum : TAG_UDT);
            if (!isEnum) {
                EXPECT_EQ(std::string(symbol->m_typeName.c_str()), bare);
            }
        } else {
            EXPECT_EQ(symbol->m_typeTag, TAG_BaseType);
        }
    }
    SymbolPE* g = find(module->m_data, "g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_pointer, 2);
    EXPECT_EQ(g->m_typeTag, TAG_BaseType);
    EXPECT_EQ(g->m_typeBase, 2u);  // char
    // The size of the pointer itself on 32-bit x86, not of the char it leads to.
    EXPECT_EQ(g->m_size, 4u);
    SymbolPE* origin = find(module->m_data, "origin");
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->m_size, 16u);
    EXPECT_EQ(origin->m_typeBaseSize, 16u);
    EXPECT_EQ(find(module->m_data, "count")->m_typeBase, 6u);  // through the Counter typedef to int
}

TEST_F(SymbolHandlerTest, PublicSymbolsAndExportsAgreeWithThePeers) {
    SmartObject<ModulePE> module = load("t.dll");
    // Reads the export table of the image, which does not depend on the database.
    std::string exports = runProgramOutput({"llvm-readobj-14", "--coff-exports", s_path + "/t.dll"});
    std::regex exportName(R"(Name: (\S+))");
    std::set<std::string> exported;
    for (auto it = std::sregex_iterator(exports.begin(), exports.end(), exportName); it != std::sregex_iterator(); ++it)
        exported.insert((*it)[1]);
    // The image keeps the fastcall decoration; the handler shows names undecorated.
    ASSERT_EQ(exported, (std::set<std::string>{"@fast_fn@8", "add", "useDerived"}));
    exported = {"add", "fast_fn", "useDerived"};
    EXPECT_EQ(module->m_exports.size(), 3);
    for (const std::string& name : exported) {
        SCOPED_TRACE(name);
        SymbolPE* symbol = find(module->m_exports, name);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->m_tag, TAG_PublicSymbol);
        EXPECT_EQ(symbol->m_flags & (SYMFLAG_EXPORT | SYMFLAG_FUNCTION), SYMFLAG_EXPORT | SYMFLAG_FUNCTION);
        // An exported function is listed twice, once among the exports and once with its private
        // symbol among the functions.
        EXPECT_NE(find(module->m_functions, name), nullptr);
    }
    // Every public symbol of the peer is one of ours, by address: a private
    // symbol, an export, or a public symbol of its own.
    for (const Oracle::Public& pub : s_oracle.publics) {
        SCOPED_TRACE(pub.name);
        uint32_t address = imageBase() + s_oracle.rva(pub.section, pub.offset);
        bool found = false;
        for (const ObjectGroup* group : {&module->m_functions, &module->m_data, &module->m_exports})
            for (int i = 0; i < group->size(); ++i) found |= static_cast<SymbolPE*>(group->get(i))->m_address == address;
        EXPECT_TRUE(found);
    }
}

TEST_F(SymbolHandlerTest, AnImageWithoutDatabaseGivesItsExports) {
    SmartObject<ModulePE> module = load("plain.dll");
    // Functions, types and files come from a database, so they must be empty here, while the
    // exports are still read from the image.
    EXPECT_EQ(module->m_functions.size(), 0);
    EXPECT_EQ(module->m_types.size(), 0);
    EXPECT_EQ(module->m_files.size(), 0);
    ASSERT_EQ(module->m_exports.size(), 3);
    for (const char* name : {"add", "fast_fn", "useDerived"}) {
        SymbolPE* symbol = find(module->m_exports, name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(symbol->m_flags & SYMFLAG_EXPORT, SYMFLAG_EXPORT);
        EXPECT_EQ(symbol->m_tag, TAG_PublicSymbol);
    }
}

TEST_F(SymbolHandlerTest, TypesAndMembersAgreeWithThePeer) {
    SmartObject<ModulePE> module = load("t.dll");
    // The sources define seven: Point, Value, Color, Node, Base, Derived and Big.
    ASSERT_GE(s_oracle.udts.size(), 7u);
    for (const Oracle::Udt& udt : s_oracle.udts) {
        SCOPED_TRACE(udt.name);
        TypePE* type = static_cast<TypePE*>(find(module->m_types, udt.name));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->m_tag, udt.kind == "LF_ENUM" ? TAG_Enum : TAG_UDT);
        EXPECT_EQ(type->m_size, udt.size);
        const std::vector<Oracle::Member>& members = s_oracle.fieldLists[udt.fieldList];
        // Fatal, because the loop below reads the children by the peer's index and would run past
        // the end of a shorter list.
        ASSERT_EQ(type->m_children.size(), static_cast<int>(members.size()));
        for (size_t i = 0; i < members.size(); ++i) {
            SymbolPE* child = static_cast<SymbolPE*>(type->m_children.get(static_cast<int>(i)));
            EXPECT_EQ(std::string(child->m_name.c_str()), members[i].name);
            if (udt.kind == "LF_ENUM") {
                EXPECT_EQ(child->m_size, 4u);
            } else if (members[i].offset >= 0) {
                // In Point, for example, x is at 0, y at 4 and name at 8. Entries with -1 are
                // skipped by the condition, so of those only the name is compared.
                EXPECT_EQ(child->m_address, static_cast<uint32_t>(members[i].offset)) << i;
            }
        }
    }
    TypePE* big = static_cast<TypePE*>(find(module->m_types, "Big"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->m_children.size(), 300);
    TypePE* point = static_cast<TypePE*>(find(module->m_types, "Point"));
    SymbolPE* name = find(point->m_children, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->m_pointer, 1);
    EXPECT_EQ(name->m_typeTag, TAG_BaseType);
    EXPECT_EQ(name->m_size, 4u);
    TypePE* derived = static_cast<TypePE*>(find(module->m_types, "Derived"));
    ASSERT_NE(derived, nullptr);
    // The base class comes first in the field list, before the members that Derived adds.
    EXPECT_EQ(static_cast<SymbolPE*>(derived->m_children.get(0))->m_tag, TAG_BaseClass);
    SymbolPE* method = find(derived->m_children, "g");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->m_tag, TAG_Function);
    EXPECT_EQ(method->m_size, 4u);
    EXPECT_EQ(method->m_typeTag, TAG_BaseType);
    // A typedef whose name differs from its structure's is a type of its own.
    TypePE* counter = static_cast<TypePE*>(find(module->m_types, "Counter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->m_tag, TAG_Typedef);
    EXPECT_EQ(counter->m_typeTag, TAG_BaseType);
}

TEST_F(SymbolHandlerTest, SourceFilesAndLinesAgreeWithThePeerInBothModes) {
    SmartObject<ModulePE> module = load("t.dll");
    std::set<std::string> files;
    for (int i = 0; i < module->m_files.size(); ++i) {
        SourceFilePE* file = static_cast<SourceFilePE*>(module->m_files.get(i));
        EXPECT_EQ(file->m_module, module.get());
        // The handler splits a path into folder and file name; they are joined again to compare
        // with the peer's full paths.
        files.insert(std::string(file->m_strPath.c_str()) + "/" + file->m_strFileName.c_str());
    }
    EXPECT_EQ(files, s_oracle.files);
    for (int32_t mode : {DebugSymbolHandler::kEnumerateLines, DebugSymbolHandler::kLookUpLines}) {
        DebugSymbolHandler::s_lineMode = mode;
        for (int i = 0; i < module->m_files.size(); ++i) {
            SourceFilePE* file = static_cast<SourceFilePE*>(module->m_files.get(i));
            std::string path = std::string(file->m_strPath.c_str()) + "/" + file->m_strFileName.c_str();
            SCOPED_TRACE(path + " mode " + std::to_string(mode));
            file->loadLines();
            // As sets, the two sides need not agree in order, and repeated entries count once. The
            // peer's offsets are turned into absolute addresses first.
            std::set<std::pair<uint32_t, uint32_t>> ours, theirs;
            for (int j = 0; j < file->m_lines.size(); ++j) {
                FileLinePE* line = static_cast<FileLinePE*>(file->m_lines.get(j));
                ours.insert({line->m_line, line->m_address});
            }
            // A look-up by name starts at line 1: entries of line 0 (code of
            // no source line) are found by enumeration only.
            for (const auto& [number, offset] : s_oracle.lines[path])
                if (number != 0 || mode == DebugSymbolHandler::kEnumerateLines) theirs.insert({number, imageBase() + s_oracle.rva(s_oracle.lineSections[path], offset)});
            EXPECT_EQ(ours, theirs);
        }
    }
}

TEST_F(SymbolHandlerTest, OneEnumerationFailureSwitchesToLookUpForGood) {
    SmartObject<ModulePE> module = load("t.dll");
    ASSERT_GT(module->m_files.size(), 1);
    // The first loadLines now meets the failure, and has to switch modes and still return lines
    // within that same call.
    DebugHelp::setFunctionAvailable("SymEnumLines", false);
    SourceFilePE* first = static_cast<SourceFilePE*>(module->m_files.get(0));
    first->loadLines();
    EXPECT_EQ(DebugSymbolHandler::s_lineMode, DebugSymbolHandler::kLookUpLines);
    EXPECT_GT(first->m_lines.size(), 0);
    EXPECT_FALSE(static_cast<FileLinePE*>(first->m_lines.get(0))->m_strFileName.isEmpty());
    // Enumeration is back, yet the mode stays.
    DebugHelp::setFunctionAvailable("SymEnumLines", true);
    SourceFilePE* second = static_cast<SourceFilePE*>(module->m_files.get(1));
    second->loadLines();
    EXPECT_EQ(DebugSymbolHandler::s_lineMode, DebugSymbolHandler::kLookUpLines);
    ASSERT_GT(second->m_lines.size(), 0);
    EXPECT_FALSE(static_cast<FileLinePE*>(second->m_lines.get(0))->m_strFileName.isEmpty());
}

TEST_F(SymbolHandlerTest, AFileWithoutDirectoryIsFoundByItsBareName) {
    SmartObject<ModulePE> module = load("t.dll");
    SmartObject<SourceFilePE> bare = makeObject<SourceFilePE>();
    bare->m_strFileName = "b.c";
    bare->m_module = module.get();
    bare->loadLines();
    size_t expected = 0;
    for (const auto& [path, entries] : s_oracle.lines)
        if (path.size() > 4 && path.compare(path.size() - 4, 4, "/b.c") == 0) expected = entries.size();
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(bare->m_lines.size(), static_cast<int>(expected));
    SmartObject<SourceFilePE> wrong = makeObject<SourceFilePE>();
    wrong->m_strFileName = "b.c";
    // When a folder is given it has to match as well; the bare name counts only if the path is
    // empty.
    wrong->m_strPath = "/elsewhere";
    wrong->m_module = module.get();
    wrong->loadLines();
    EXPECT_EQ(wrong->m_lines.size(), 0);
}

TEST_F(SymbolHandlerTest, AMissingSourceFileEnumerationLeavesTheListAndGoesOn) {
    // Set before the load, as the list of files is filled while the module loads.
    DebugHelp::setFunctionAvailable("SymEnumSourceFiles", false);
    SmartObject<ModulePE> module = load("t.dll");
    EXPECT_EQ(module->m_files.size(), 0);
    EXPECT_GT(module->m_types.size(), 0);
    EXPECT_GT(module->m_functions.size(), 0);
}

TEST_F(SymbolHandlerTest, AModuleWithoutNameOrBaseDoesNothing) {
    SmartObject<ModulePE> module = makeObject<ModulePE>();
    module->load();
    // Sizes are not negative, so a sum of 0 shows that each group is empty.
    EXPECT_EQ(module->m_functions.size() + module->m_exports.size() + module->m_data.size() + module->m_files.size() +
                  module->m_types.size(),
              0);
    EXPECT_EQ(globalDebugSymbolHandler().m_modules.size(), 0);
}

TEST_F(SymbolHandlerTest, AMissingImageStillJoinsWithBaseZero) {
    SmartObject<ModulePE> module = load("missing.dll");
    EXPECT_EQ(module->m_base, 0u);
    // The module is registered even though nothing was loaded, under base 0, so a lookup of 0
    // finds it.
    EXPECT_EQ(globalDebugSymbolHandler().indexOfModule(0), 0);
    EXPECT_EQ(module->m_functions.size() + module->m_types.size(), 0);
}

TEST_F(SymbolHandlerTest, UnloadingClearsTheModulesHandler) {
    SmartObject<ModulePE> module = load("t.dll");
    DebugSymbolHandler& handler = globalDebugSymbolHandler();
    handler.unloadModule(module->m_base);
    // The test still holds the module, so the object outlives its place in the handler and must
    // not keep pointing to it.
    EXPECT_EQ(module->m_handler, nullptr);
    EXPECT_EQ(handler.indexOfModule(module->m_base), -1);
    EXPECT_EQ(handler.m_modules.size(), 0);
}

// A tree lists an executable's debug-symbol node anew each time it opens:
// the same image loaded again answers the module already there, while
// another image at that base is still refused.
TEST_F(SymbolHandlerTest, TheSameImageLoadedAgainSharesItsModule) {
    SmartObject<ModulePE> first = load("t.dll");
    SmartObject<ModulePE> again = load("t.dll");
    EXPECT_EQ(again->m_base, first->m_base);
    EXPECT_EQ(again->m_functions.size(), first->m_functions.size());
    EXPECT_GT(again->m_functions.size(), 0);
    SmartObject<ModulePE> other = load("plain.dll");
    EXPECT_EQ(other->m_base, 0u) << "plain.dll has the base of t.dll";
    EXPECT_EQ(other->m_exports.size(), 0);
}

TEST_F(SymbolHandlerTest, ARunningModuleLoadsFromItsFileAtAnotherBase) {
    SmartObject<ModulePE> first = load("t.dll");
    int file = ::open((s_path + "/t.dll").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // The export name is read from the process: from the copy loaded first.
    char name[256] = {};
    // Asks for exactly the 5 characters of "t.dll", so no terminator is read; the string below is
    // therefore made with an explicit length.
    EXPECT_EQ(globalDebugSymbolHandler().readExportName(DebugHelp::kCurrentProcess, file, first->m_base, name, 5), 5u);
    EXPECT_EQ(std::string(name, 5), "t.dll");
    // The first copy occupies the image's preferred base, so this one is placed at the base given.
    // Its name comes out as "t", without the extension that load keeps.
    SmartObject<ModulePE> second = globalDebugSymbolHandler().loadModuleAt(0x20000000, file);
    ::close(file);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->m_base, 0x20000000u);
    EXPECT_EQ(std::string(second->m_strName.c_str()), "t");
    EXPECT_EQ(globalDebugSymbolHandler().m_modules.size(), 2);
    // Without a file there is nothing to load from, and the result is an empty pointer.
    SmartObject<ModulePE> none = globalDebugSymbolHandler().loadModuleAt(0x30000000, DebugHelp::kNoFile);
    EXPECT_FALSE(none);
}

}  // namespace

namespace {

// A database beside the image that does not match it is passed over for
// the one at the path the image records.
TEST_F(SymbolHandlerTest, AForeignDatabaseBesideTheImageIsPassedOver) {
    TempDir work;
    const std::string& dir = work.path();
    for (const char* name : {"one", "two"}) {
        std::string folder = dir + "/" + name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        // The function's name differs between the two builds, so the databases differ in content
        // and the symbols loaded later show which one was used.
        TempDir::write(folder + "/s.c", std::string("int ") + name +
                                            "(void) { return 1; }\nint _DllMainCRTStartup(void *h, unsigned r, void *x) { return " +
                                            name + "(); }\n");
        ASSERT_TRUE(runProgram({"clang-14", "-gcodeview", "-g", "--target=i686-pc-windows-msvc", "-c", folder + "/s.c",
                                "-o", folder + "/s.obj"}, ProgramErrors::merged).ok());
        ASSERT_TRUE(runProgram({"lld-link-14", "/dll", "/debug", "/noentry", "/nodefaultlib", "/machine:x86",
                                "/out:" + folder + "/t.dll", "/pdb:" + folder + "/t.pdb", folder + "/s.obj"},
                               ProgramErrors::merged).ok());
    }
    // The image of "one" beside the database of "two".
    std::string mixed = dir + "/mixed";
    ASSERT_EQ(::mkdir(mixed.c_str(), 0755), 0);
    // The copied image still records the absolute path of its own database in the folder "one",
    // which stays in place for the handler to fall back on.
    TempDir::write(mixed + "/t.dll", TempDir::read(dir + "/one/t.dll"));
    TempDir::write(mixed + "/t.pdb", TempDir::read(dir + "/two/t.pdb"));
    SmartObject<ModulePE> module = makeObject<ModulePE>();
    module->m_strName = String((mixed + "/t.dll").c_str());
    module->load();
    DebugHelp::ModuleInfo64 info;
    info.SizeOfStruct = sizeof info;
    ASSERT_TRUE(DebugHelp::SymGetModuleInfo64(globalDebugSymbolHandler().m_handle, module->m_base, &info));
    EXPECT_EQ(std::string(info.LoadedPdbName), dir + "/one/t.pdb");
    EXPECT_NE(find(module->m_functions, "one"), nullptr);
    EXPECT_EQ(find(module->m_functions, "two"), nullptr);
}

// Every cut and many byte changes of a real database load what can be read
// and answer every question without reading outside the bytes (the
// sanitizer builds check that) or walking a type cycle for ever.
TEST_F(SymbolHandlerTest, DamagedDatabasesLoadWhatCanBeRead) {
    std::string bytes = TempDir::read(s_path + "/t.pdb");
    // Makes sure that a real database was read; with an empty string the loops below would try
    // almost nothing.
    ASSERT_GT(bytes.size(), 8192u);
    // Refusing the data is a valid outcome. For data that loads, the walk asks each kind of
    // question and mostly ignores the answers, since the point is that the calls return at all.
    auto walk = [](const std::string& data) {
        pdb::SymbolModule module;
        if (!module.loadDatabase(reinterpret_cast<const uint8_t*>(data.data()), data.size(), "t.pdb")) return;
        module.buildSymbols();
        for (uint32_t id : module.getNamedTypes()) {
            const std::vector<uint32_t>* children = nullptr;
            uint64_t length = 0;
            uint32_t next = id;
            // Follows typedefs and pointers from type to type. In damaged data a type may lead
            // back to itself, so the number of steps is limited to 8.
            for (int hop = 0; hop < 8 && module.getTypeId(next, &next); ++hop) {
            }
            module.getLength(id, &length);
            if (module.getChildren(id, &children)) {
                // A damaged count must not be believed: a list cannot have more entries than the
                // file has bytes.
                EXPECT_LE(children->size(), data.size());
            }
        }
        for (const pdb::ModuleSymbol& symbol : module.m_symbols) module.getLocals(symbol.rva);
        for (uint32_t file : module.getSourceFiles()) module.getLinesByAddress(file);
    };
    // Starts with an empty input, and the odd step makes the cuts fall at changing places within
    // the file's blocks.
    for (size_t cut = 0; cut < bytes.size(); cut += 1021) walk(bytes.substr(0, cut));
    for (size_t at = 32; at < bytes.size(); at += 251) {
        std::string changed = bytes;
        // Each copy differs from the original in one byte. XOR with a value other than 0 is sure
        // to change it: 0x00 becomes 0x5A, and 0x5A becomes 0x00.
        changed[at] = static_cast<char>(changed[at] ^ 0x5A);
        walk(changed);
    }
}

}  // namespace

}  // namespace SymbolHandlerTestLocal
