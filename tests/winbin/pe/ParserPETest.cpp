// The executable parser against llvm-readobj: DLLs and programs built with
// MinGW and with clang/lld-link (named, unnamed and forwarded exports,
// imports by name and by ordinal, delay imports, base relocations), a COFF
// object's symbols and relocations, and libraries made by ar, llvm-lib and
// llvm-dlltool. Each file is scored by the fields that agree out of those
// compared; every file must agree on all of them. Small hand-made files
// cover what the tools do not make.
#include "ModelTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ObjectActionContext.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"
#include "memory/GlobalMemory.h"
#include "props/ObjectProperties.h"
#include "winbin/pe/ParserPE.h"
#include "x86/capstone/CodeSections.h"
#include "x86/capstone/ToolRun.h"
#include "x86/model/StaticObjectPE.h"

namespace ParserPETestLocal {

namespace {

using ByteArrayRef = SmartInterface<IByteArray, &IID_IByteArray>;

ByteArrayRef byteArrayOf(const std::vector<uint8_t>& bytes) {
    OutputStreamPtr stream = newByteArrayStream();
    // The data pointer of an empty vector may be null, so nothing is written for it and the stream
    // stays empty.
    if (!bytes.empty()) stream->write(bytes.data(), 0, static_cast<int>(bytes.size()));
    return ByteArrayRef(stream.get());
}

std::string valueAfter(const std::string& line, const std::string& key) {
    // The key has to be in the line; callers look for it first. "  Name: K.dll" with the key
    // "Name:" gives "K.dll", and a key with nothing behind it gives an empty string.
    size_t at = line.find(key);
    std::string value = line.substr(at + key.size());
    size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : value.substr(first);
}

ObjectVector* childNamed(ObjectVector* parent, const std::string& name) {
    // A null parent gives null, so calls can be nested: the group inside a group that is missing
    // is missing too. Of several children with the same name the first one is returned.
    for (int i = 0; parent && i < parent->size(); ++i) {
        ObjectVector* child = dynamic_cast<ObjectVector*>(parent->getObject(i));
        if (child && str(child->m_name) == name) return child;
    }
    return nullptr;
}

// A library member's tree as opening it builds it; any other node as it is.
SmartObject<ObjectVector> opened(ObjectVector* node) {
    // A library member holds no children until open() builds its tree, and the tree lives as long
    // as the returned reference. Callers have to keep that reference while they use pointers taken
    // from it. A null node comes back as a null reference.
    if (auto* member = dynamic_cast<ObjectPELibraryMember*>(node)) return member->open();
    return SmartObject<ObjectVector>(node);
}

// Any child of that name, binary blocks included.
Object* anyChildNamed(ObjectVector* parent, const std::string& name) {
    for (int i = 0; parent && i < parent->size(); ++i) {
        Object* child = parent->getObject(i);
        // ObjectVector and ObjectBinaryVector are tried one after the other, because a block of
        // raw bytes is found by the second cast and not by the first.
        if (auto* vector = dynamic_cast<ObjectVector*>(child); vector && str(vector->m_name) == name) return child;
        if (auto* block = dynamic_cast<ObjectBinaryVector*>(child); block && str(block->m_name) == name) return child;
    }
    return nullptr;
}

// Every group of that name below the node, in tree order.
void collectGroups(ObjectVector* node, const std::string& name, std::vector<ObjectVector*>* out, int depth = 0) {
    if (!node || depth > 6) return;
    for (int i = 0; i < node->size(); ++i) {
        ObjectVector* child = dynamic_cast<ObjectVector*>(node->getObject(i));
        // A symbol entry is an ObjectVector too, since it can hold auxiliary records. It is left
        // out together with what lies below it, so that symbols listed in a section cannot be
        // taken for groups.
        if (!child || dynamic_cast<ObjectPESymbolEntry*>(child)) continue;
        if (str(child->m_name) == name) out->push_back(child);
        collectGroups(child, name, out, depth + 1);
    }
}

// Agreed fields out of compared ones, with the first disagreements.
struct Score {
    int agreed = 0, compared = 0;
    std::string misses;
    // Counting and judging are kept apart: a difference is added to compared and to the text but
    // stops nothing, so one run shows the first disagreements of a file together.
    void check(bool same, const std::string& what) {
        ++compared;
        if (same) {
            ++agreed;
        } else if (misses.size() < 2000) {
            misses += what + "\n";
        }
    }
    // Both sides have to be of the same type T, which is why callers cast a field to int or wrap a
    // literal in std::string before they compare.
    template <class T>
    void equal(const T& ours, const T& theirs, const std::string& what) {
        std::ostringstream text;
        text << what << ": ours " << ours << ", theirs " << theirs;
        check(ours == theirs, text.str());
    }
};

// table is the address of the import address table relative to the image base. It stays 0 when
// readobj prints none.
struct Import {
    std::string module;
    uint32_t table = 0;
    std::vector<std::pair<std::string, int>> symbols;  // name (or empty) and hint or ordinal
};

struct Export {
    int ordinal = 0;
    std::string name;
    uint32_t address = 0;
};

struct Reading {
    std::vector<Import> imports, delayImports;
    std::vector<Export> exports;
    std::vector<std::pair<std::string, uint32_t>> relocations;
};

Reading readReadobj(const std::string& output) {
    Reading reading;
    std::istringstream lines(output);
    // block remembers the kind of the last opener. Closing braces are not followed, so a line
    // belongs to the latest block until another one opens, and a field line before the first
    // opener is ignored.
    std::string line, block;
    while (std::getline(lines, line)) {
        // "DelayImport {" may stand anywhere in the line, while "Import {" has to stand at its
        // start. The tail of "DelayImport {" can therefore not pass as an ordinary import.
        if (line.find("DelayImport {") != std::string::npos) {
            block = "delay";
            reading.delayImports.emplace_back();
        } else if (line.find("Import {") == 0) {
            block = "import";
            reading.imports.emplace_back();
        } else if (line.find("Export {") != std::string::npos) {
            block = "export";
            reading.exports.emplace_back();
        } else if (line.find("Entry {") != std::string::npos) {
            block = "reloc";
            reading.relocations.emplace_back();
        }
        // The pointer is taken anew for each line, because emplace_back may move the vector's
        // elements and leave an older pointer dangling.
        Import* import = block == "import"  ? &reading.imports.back()
                         : block == "delay" ? &reading.delayImports.back()
                                            : nullptr;
        // Two spaces and "Name:" at the very start is the module's own name; a name nested deeper
        // has more spaces in front and does not match.
        if (import && line.find("  Name:") == 0) import->module = valueAfter(line, "Name:");
        // Ordinary imports print "ImportAddressTableRVA:" and delay imports "ImportAddressTable:".
        // The colon keeps the two tests apart, so at most one of them matches a line.
        if (import && line.find("ImportAddressTableRVA:") != std::string::npos)
            import->table = static_cast<uint32_t>(std::stoul(valueAfter(line, "RVA:"), nullptr, 16));
        if (import && line.find("  ImportAddressTable:") == 0)
            import->table = static_cast<uint32_t>(std::stoul(valueAfter(line, "Table:"), nullptr, 16));
        if (import && line.find("Symbol:") != std::string::npos) {
            // "Symbol: add (0)" gives the name "add" and the number 0. An import by ordinal prints
            // no name, "Symbol:  (7)", so the text behind the key is " (7)", the bracket is found
            // at 0, and the name is empty with the number 7.
            std::string symbol = line.substr(line.find("Symbol:") + 8);
            size_t open = symbol.rfind(" (");
            import->symbols.emplace_back(symbol.substr(0, open), std::stoi(symbol.substr(open + 2)));
        }
        if (block == "export" && line.find("Ordinal:") != std::string::npos)
            reading.exports.back().ordinal = std::stoi(valueAfter(line, "Ordinal:"));
        if (block == "export" && line.find("Name:") != std::string::npos)
            reading.exports.back().name = valueAfter(line, "Name:");
        if (block == "export" && line.find("RVA:") != std::string::npos)
            reading.exports.back().address = static_cast<uint32_t>(std::stoul(valueAfter(line, "RVA:"), nullptr, 16));
        if (block == "reloc" && line.find("Type:") != std::string::npos)
            reading.relocations.back().first = valueAfter(line, "Type:");
        if (block == "reloc" && line.find("Address:") != std::string::npos)
            reading.relocations.back().second =
                static_cast<uint32_t>(std::stoul(valueAfter(line, "Address:"), nullptr, 16));
    }
    return reading;
}

// Holds the files built by MinGW and the LLVM tools and the comparisons of a parsed tree with
// readobj's reading. Setup runs once for the suite; any early return in it leaves s_haveTools
// false, and the tests then fail with a message that names the tools.
class ParserPETest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerModelTestClasses();
        registerPERecords();
        registerPEParser(nullptr);
        // mkdtemp changes the array in place, so made points into pattern and has to be copied
        // into s_dir before the function returns.
        char pattern[] = "/tmp/mirovex-parserpe-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) return;
        s_dir = made;
        for (const char* tool : {"i686-w64-mingw32-gcc", "clang-14", "lld-link-14", "llvm-dlltool-14", "llvm-lib-14",
                                 "llvm-readobj-14", "llvm-nm-14", "objdump"})
            if (!haveTool(tool)) return;
        s_haveTools = buildFixtures();
    }
    static void TearDownTestSuite() {
        // An empty s_dir means that the directory was never made, and then there is nothing to
        // remove.
        if (!s_dir.empty()) runTool({"rm", "-rf", s_dir}, "/dev/null");
    }
    static std::string path(const std::string& name) { return s_dir + "/" + name; }
    static void write(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
    static bool run(const std::vector<std::string>& args) { return runTool(args, path("log.txt")).ok(); }
    static bool buildFixtures();

    static SmartObject<ObjectExe> parseFile(const std::string& name, int typeCode) {
        std::vector<uint8_t> bytes = readFileBytes(path(name));
        ByteArrayRef array = byteArrayOf(bytes);
        SmartObject<Object> result = PEParseAction::parse(typeCode, String(name.c_str()), array.get());
        // dynamic_cast passes a null result on as null, so a file the parser refuses and a result
        // of another class look the same to the caller.
        return SmartObject<ObjectExe>(dynamic_cast<ObjectExe*>(result.get()));
    }
    static std::string readobj(const std::vector<std::string>& options, const std::string& name) {
        // The file's name goes last, behind the options. With no options at all readobj prints
        // just its summary of each file or member, which the library test reads.
        std::vector<std::string> args = {"llvm-readobj-14"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path(name));
        return runTool(args, path("readobj.txt")).output;
    }
    static void compareImports(ObjectExe* root, const std::vector<Import>& theirs, const std::string& group,
                               Score* score);
    static void compareExports(ObjectExe* root, const std::vector<Export>& theirs, Score* score);
    static void compareRelocations(ObjectExe* root, const Reading& theirs, Score* score);
    static void compareImage(const std::string& name);

    static std::string s_dir;
    static bool s_haveTools;
};

std::string ParserPETest::s_dir;
bool ParserPETest::s_haveTools = false;

bool ParserPETest::buildFixtures() {
    // counter is exported as data, and both twice and where use its address, so the DLL needs base
    // relocations for them.
    write("seed.c",
          "__declspec(dllexport) int add(int a, int b) { return a + b; }\n"
          "__declspec(dllexport) int counter = 3;\n"
          "__declspec(dllexport) int twice(int a) { return 2 * a + counter; }\n"
          "int *where(void) { return &counter; }\n");
    // The ordinals leave a gap from 4 to 6. hidden is a second export of add without a name, where
    // is exported by its ordinal alone, and fwd is a forwarder into kernel32.dll, so one DLL has
    // each form of export that compareExports reads.
    write("seed.def",
          "LIBRARY seed.dll\nEXPORTS\n  add @1\n  twice @2\n  counter @3 DATA\n  hidden = add @7 NONAME\n"
          "  where @8 NONAME\n  fwd = kernel32.GetTickCount @9\n");
    // Here twice and hidden have no name, so a program linked with this library imports add by
    // name and the other two by the ordinals 2 and 7.
    write("imp.def", "LIBRARY seed.dll\nEXPORTS\n  add @1\n  twice @2 NONAME\n  hidden @7 NONAME\n");
    write("app.c",
          "__declspec(dllimport) int add(int, int);\n__declspec(dllimport) int twice(int);\n"
          "int hidden(int, int);\nint mainCRTStartup(void) { return add(1, 2) + twice(3) + hidden(4, 5); }\n");
    // The program brings its own __delayLoadHelper2 because /nodefaultlib leaves out the library
    // that has it. The stub only satisfies the linker; delay.exe is parsed and never run.
    write("delay.c",
          "__declspec(dllimport) int add(int, int);\n__declspec(dllimport) int twice(int);\n"
          "void* __stdcall __delayLoadHelper2(const void* d, void** slot) { return 0; }\n"
          "int mainCRTStartup(void) { return add(1, 2) + twice(3); }\n");
    std::string gcc = "i686-w64-mingw32-gcc";
    // Later steps read what earlier ones write: seed.o goes into the DLL and two libraries, and
    // seedimp.lib has to exist before app.exe and delay.exe are linked with it.
    std::vector<std::vector<std::string>> steps = {
        {gcc, "-O1", "-c", path("seed.c"), "-o", path("seed.o")},
        {gcc, "-shared", "-o", path("seed.dll"), path("seed.o"), path("seed.def")},
        {"i686-w64-mingw32-ar", "rcs", path("libseed.a"), path("seed.o")},
        {"llvm-lib-14", "/out:" + path("seedobj.lib"), path("seed.o")},
        {"llvm-dlltool-14", "-m", "i386", "-d", path("imp.def"), "-l", path("seedimp.lib")},
        {"clang-14", "--target=i686-pc-windows-msvc", "-O1", "-c", path("app.c"), "-o", path("app.obj")},
        {"lld-link-14", "/entry:mainCRTStartup", "/subsystem:console", "/nodefaultlib", "/machine:x86",
         "/out:" + path("app.exe"), path("app.obj"), path("seedimp.lib")},
        {"clang-14", "--target=i686-pc-windows-msvc", "-O1", "-c", path("delay.c"), "-o", path("delay.obj")},
        {"lld-link-14", "/entry:mainCRTStartup", "/subsystem:console", "/nodefaultlib", "/machine:x86",
         "/delayload:seed.dll", "/out:" + path("delay.exe"), path("delay.obj"), path("seedimp.lib")}};
    for (const auto& step : steps)
        if (!run(step)) return false;
    return true;
}

void ParserPETest::compareImports(ObjectExe* root, const std::vector<Import>& theirs, const std::string& group,
                                  Score* score) {
    std::vector<ObjectVector*> groups;
    collectGroups(root, group, &groups);
    // The tables of all groups of that name go into one list in tree order. It is compared by
    // position, so the tree has to keep the order of the import directory, which is the order
    // readobj prints.
    std::vector<ImportTable*> tables;
    for (ObjectVector* found : groups)
        for (int i = 0; i < found->size(); ++i)
            if (ImportTable* table = dynamic_cast<ImportTable*>(found->getObject(i))) tables.push_back(table);
    // An image without such a group still makes this one comparison, zero against zero, as app.exe
    // does for delay imports.
    score->equal(tables.size(), theirs.size(), group + " count");
    for (size_t t = 0; t < tables.size() && t < theirs.size(); ++t) {
        ImportTable* table = tables[t];
        const Import& expected = theirs[t];
        score->equal(str(table->getName()), expected.module, "module");
        score->equal(table->m_nAddressTable, expected.table, expected.module + " address table");
        std::vector<MethodPEImport*> imports;
        for (int i = 0; i < table->getChildCount(); ++i)
            if (auto* import = dynamic_cast<MethodPEImport*>(table->getChild(i))) imports.push_back(import);
        score->equal(imports.size(), expected.symbols.size(), expected.module + " imports");
        // "seed.dll" gives "seed", so its ordinal 7 is expected as "seed_7". For a module without
        // a dot find gives npos and the whole name is kept.
        std::string prefix = expected.module.substr(0, expected.module.find('.'));
        for (size_t i = 0; i < imports.size() && i < expected.symbols.size(); ++i) {
            const auto& [name, number] = expected.symbols[i];
            if (name.empty()) {
                // By ordinal: the module's name up to its dot, "_", the ordinal.
                score->equal(str(imports[i]->getName()), prefix + "_" + std::to_string(number), "ordinal import");
            } else {
                score->equal(str(imports[i]->getImportName()), name, "import name");
            }
        }
    }
}

void ParserPETest::compareExports(ObjectExe* root, const std::vector<Export>& theirs, Score* score) {
    std::vector<ObjectVector*> groups;
    collectGroups(root, "Exports", &groups);
    // An export shows in one of three forms: a forwarder as a text property, a function as a
    // MethodPEExport, and data as a VariablePEExport inside a StaticObjectPE. The first are kept
    // by name and the other two by ordinal.
    std::map<std::string, std::string> forwarded;
    std::map<int, Export> ours;
    for (ObjectVector* group : groups) {
        for (int i = 0; i < group->size(); ++i) {
            Object* child = group->getObject(i);
            if (auto* text = dynamic_cast<ObjectPropString*>(child)) forwarded[str(text->m_name)] = str(text->m_value);
            if (auto* method = dynamic_cast<MethodPEExport*>(child))
                ours[method->m_nOrdinal] = {method->m_nOrdinal, str(method->m_strExportName), method->m_offset};
            // The cast gives null for a child that is not data. The condition below then yields
            // null as well, so m_pTyped is read only from a real StaticObjectPE.
            auto* object = dynamic_cast<StaticObjectPE*>(child);
            if (auto* data = object ? dynamic_cast<VariablePEExport*>(object->m_pTyped) : nullptr)
                ours[data->m_nOrdinal] = {data->m_nOrdinal, str(data->m_strExportName), object->m_nAddress};
        }
    }
    std::string directory = readobj({"--coff-exports"}, "seed.dll");
    for (const Export& e : theirs) {
        // An unused ordinal has the address 0 in the export table. seed.def uses 1 to 3 and 7 to
        // 9, so 4 to 6 are such gaps and there is nothing to compare for them.
        if (e.address == 0) continue;
        auto found = ours.find(e.ordinal);
        // A forwarder has no code in this image, so it is looked up by name once its ordinal is
        // not among the functions and data. Its text is "9 kernel32.GetTickCount", and the part
        // before the space has to be the ordinal.
        if (found == ours.end() && forwarded.count(e.name)) {
            // A forwarder: "ordinal text".
            score->equal(forwarded[e.name].substr(0, forwarded[e.name].find(' ')), std::to_string(e.ordinal),
                         "forwarder " + e.name);
            continue;
        }
        score->check(found != ours.end(), "export " + std::to_string(e.ordinal) + " missing");
        // The missing export is already scored by the check above; going on here keeps found from
        // being read at the end of the map.
        if (found == ours.end()) continue;
        score->equal(found->second.address, e.address, "export address " + e.name);
        // An export by ordinal alone has no name in the file, so its address is all that is
        // compared.
        if (!e.name.empty()) score->equal(found->second.name, e.name, "export name");
    }
}

void ParserPETest::compareRelocations(ObjectExe* root, const Reading& theirs, Score* score) {
    std::vector<ObjectVector*> groups;
    collectGroups(root, "Base Relocation", &groups);
    std::vector<std::pair<std::string, uint32_t>> ours;
    for (ObjectVector* group : groups) {
        for (int i = 0; i < group->size(); ++i) {
            auto* block = dynamic_cast<ObjectPERelocationBlock*>(group->getObject(i));
            // The condition tests block first, so a child that is not a relocation block makes no
            // pass through the loop.
            for (int e = 0; block && e < block->getEntryCount(); ++e) {
                uint16_t entry = 0;
                if (!block->getEntry(e, &entry)) break;
                // The type is in the top four bits: 0x3004 in the page 0x1000 is HIGHLOW at
                // 0x1004. Padding entries of type 0 are kept here, since readobj lists them as
                // ABSOLUTE and the counts would differ without them.
                std::string type = (entry >> 12) == 3 ? "HIGHLOW" : (entry >> 12) == 0 ? "ABSOLUTE" : "OTHER";
                ours.emplace_back(type, block->getVirtualAddress() + (entry & 0xFFF));
            }
        }
    }
    score->equal(ours.size(), theirs.relocations.size(), "relocation count");
    for (size_t i = 0; i < ours.size() && i < theirs.relocations.size(); ++i) {
        score->equal(ours[i].first, theirs.relocations[i].first, "relocation type");
        score->equal(ours[i].second, theirs.relocations[i].second, "relocation address");
    }
}

void ParserPETest::compareImage(const std::string& name) {
    // The type code follows the name: 27 for a DLL and 26 for a program.
    SmartObject<ObjectExe> root = parseFile(name, name.find(".dll") != std::string::npos ? 27 : 26);
    ASSERT_NE(root.get(), nullptr) << name;
    EXPECT_NE(root->m_pModel, nullptr);
    // One run prints imports, exports and relocations, which readReadobj tells apart by their
    // openers.
    Reading theirs = readReadobj(readobj({"--coff-imports", "--coff-exports", "--coff-basereloc"}, name));
    Score score;
    compareImports(root, theirs.imports, "Imports", &score);
    compareImports(root, theirs.delayImports, "Delay Import", &score);
    compareExports(root, theirs.exports, &score);
    compareRelocations(root, theirs, &score);
    EXPECT_EQ(score.agreed, score.compared) << name << "\n" << score.misses;
    // Two import counts and one relocation count are compared even when nothing was read on either
    // side. More than three comparisons means that real fields were seen.
    EXPECT_GT(score.compared, 3) << name;
}

TEST_F(ParserPETest, ImagesAgreeWithReadobj) {
    if (!s_haveTools) FAIL() << "MinGW, clang-14, lld-link-14 or llvm tools missing (scripts/setup.sh installs it)";
    for (const char* name : {"seed.dll", "app.exe", "delay.exe"}) compareImage(name);
}

TEST_F(ParserPETest, ExportsOfTheMinGWDllAgreeWithObjdump) {
    if (!s_haveTools) FAIL() << "MinGW or objdump missing (scripts/setup.sh installs it)";
    SmartObject<ObjectExe> root = parseFile("seed.dll", 27);
    ASSERT_NE(root.get(), nullptr);
    std::string table = runTool({"objdump", "-p", path("seed.dll")}, path("objdump.txt")).output;
    // objdump names the forwarder: "[   8] +base[   9]  0008 fwd >> kernel32.GetTickCount".
    ASSERT_NE(table.find("kernel32.GetTickCount"), std::string::npos);
    std::vector<ObjectVector*> groups;
    collectGroups(root, "Exports", &groups);
    ASSERT_EQ(groups.size(), 1u);
    bool found = false;
    // found is carried along with "or", so one matching child is enough. The value holds the
    // ordinal and the target in one text.
    for (int i = 0; i < groups[0]->size(); ++i)
        if (auto* text = dynamic_cast<ObjectPropString*>(groups[0]->getObject(i)))
            found = found || (str(text->m_name) == "fwd" && str(text->m_value) == "9 kernel32.GetTickCount");
    EXPECT_TRUE(found);
}

// Symbols, their sections and the relocations' symbols of a MinGW object.
TEST_F(ParserPETest, ObjectAgreesWithReadobj) {
    if (!s_haveTools) FAIL() << "MinGW or llvm-readobj-14 missing (scripts/setup.sh installs it)";
    SmartObject<ObjectExe> root = parseFile("seed.o", 29);
    ASSERT_NE(root.get(), nullptr);
    // An object file is not a loaded image, so its tree comes without a model.
    EXPECT_EQ(root->m_pModel, nullptr);
    std::istringstream lines(readobj({"--symbols", "--relocations"}, "seed.o"));
    std::string line;
    Score score;
    ObjectVector* symbols = childNamed(root, "Symbols");
    ASSERT_NE(symbols, nullptr);
    ASSERT_NE(childNamed(symbols, "String Table"), nullptr);
    ObjectVector* sections = childNamed(root, "Sections");
    ASSERT_NE(sections, nullptr);
    // index is the place in the symbol table of the symbol readobj is printing. It counts
    // auxiliary records, so it runs ahead of the number of symbols seen.
    int index = 0, section = -1;
    std::string name;
    ObjectVector* relocations = nullptr;
    int relocation = 0;
    std::map<int, ObjectPESymbolEntry*> byIndex;
    for (int i = 1; i < symbols->size(); ++i) {
        auto* entry = dynamic_cast<ObjectPESymbolEntry*>(symbols->getObject(i));
        // Keyed by the entry's own index and not by its position among the children, since the
        // relocations name symbols by that index.
        if (entry) byIndex[entry->m_index] = entry;
    }
    while (std::getline(lines, line)) {
        // On a blank line the search gives npos, and 0 is used instead so that substr does not
        // throw.
        std::string trimmed = line.substr(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '));
        if (trimmed.rfind("Section (", 0) == 0) {
            // "Section (1) .text {" gives 1, because stoi stops at the bracket. Sections are
            // numbered from 1 and children from 0, hence the -1 below.
            section = std::stoi(trimmed.substr(9));
            ObjectVector* node = dynamic_cast<ObjectVector*>(sections->getObject(section - 1));
            relocations = childNamed(node, "Relocations");
            // Relocations are matched by position within their section, so the count starts again
            // with each one.
            relocation = 0;
            score.check(relocations != nullptr, "relocations of section " + std::to_string(section));
        } else if (trimmed.rfind("0x", 0) == 0 && relocations) {
            // "0xE IMAGE_REL_I386_DIR32 __imp__GetTickCount@0 (18)"
            int symbolIndex = std::stoi(trimmed.substr(trimmed.rfind('(') + 1));
            // readobj's line ends with the symbol's index in brackets, as "(18)". The tree's
            // relocation node has the symbol entry as its last child, and the indexes of the two
            // have to agree.
            auto* node = dynamic_cast<ObjectVector*>(relocations->getObject(relocation++));
            ObjectPESymbolEntry* symbol = node ? dynamic_cast<ObjectPESymbolEntry*>(node->getLast()) : nullptr;
            score.check(symbol && symbol->m_index == symbolIndex, "relocation symbol " + trimmed);
        } else if (trimmed.rfind("Name: ", 0) == 0) {
            // The name is held until the symbol's "Section: " line, where both are compared with
            // the entry at index.
            name = trimmed.substr(6);
        } else if (trimmed.rfind("Section: ", 0) == 0) {
            // The section's number is in the last brackets: ".text (1)" is 1 and an undefined
            // symbol is 0.
            int number = std::stoi(trimmed.substr(trimmed.rfind('(') + 1));
            auto found = byIndex.find(index);
            score.check(found != byIndex.end(), "symbol " + std::to_string(index) + " missing");
            if (found == byIndex.end()) continue;
            score.equal(str(found->second->m_text), name, "symbol name");
            score.equal(static_cast<int>(found->second->m_section), number, "symbol section " + name);
        } else if (trimmed.rfind("AuxSymbolCount: ", 0) == 0) {
            // Each symbol moves the index on by itself and its auxiliary records: a symbol at 0
            // with one such record puts the next symbol at 2. Without this each later symbol would
            // be compared with the wrong entry.
            index += 1 + std::stoi(trimmed.substr(16));
        }
    }
    EXPECT_EQ(score.agreed, score.compared) << score.misses;
    EXPECT_GT(score.compared, 10);
    // Symbols of a section are also children of its node.
    ObjectVector* text = dynamic_cast<ObjectVector*>(sections->getObject(0));
    ASSERT_NE(text, nullptr);
    bool hasAdd = false;
    // A 32-bit MinGW object puts an underscore in front of a C function's name, so add is "_add".
    for (int i = 0; i < text->size(); ++i)
        if (auto* symbol = dynamic_cast<ObjectPESymbolEntry*>(text->getObject(i)))
            hasAdd = hasAdd || str(symbol->m_text) == "_add";
    EXPECT_TRUE(hasAdd);
}

// Section names longer than eight characters are stored as "/" and an
// offset into the string table; they show as the names readobj reads.
TEST_F(ParserPETest, LongSectionNamesAgreeWithReadobj) {
    if (!s_haveTools) FAIL() << "MinGW or llvm-readobj-14 missing (scripts/setup.sh installs it)";
    struct Case {
        const char* file;
        int typeCode;
    };
    for (const Case& c : {Case{"seed.o", 29}, Case{"seed.dll", 27}}) {
        SmartObject<ObjectExe> root = parseFile(c.file, c.typeCode);
        ASSERT_NE(root.get(), nullptr) << c.file;
        ObjectVector* sections = childNamed(root, "Sections");
        ASSERT_NE(sections, nullptr) << c.file;
        std::vector<std::string> ours, theirs;
        for (int i = 0; i < sections->size(); ++i)
            if (auto* entry = dynamic_cast<ObjectPESectionEntry*>(sections->getObject(i))) ours.push_back(str(entry->m_text));
        std::istringstream lines(readobj({"--sections"}, c.file));
        bool inSection = false;
        for (std::string line; std::getline(lines, line);) {
            // On a blank line npos is cut down to the line's size, and substr then gives an empty
            // string instead of throwing.
            std::string trimmed = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
            if (trimmed == "Section {") inSection = true;
            // Only the first name after "Section {" is taken; the flag is cleared at once, so a
            // later "Name: " in the same block is not counted as a section.
            if (inSection && trimmed.rfind("Name: ", 0) == 0) {
                theirs.push_back(trimmed.substr(6, trimmed.find(" (") - 6));
                inSection = false;
            }
        }
        EXPECT_EQ(ours, theirs) << c.file;
        // Two lists of short names would agree without a single look into the string table, so at
        // least one name has to be longer than the eight bytes of the header field.
        EXPECT_TRUE(std::any_of(theirs.begin(), theirs.end(), [](const std::string& n) { return n.size() > 8; }))
            << c.file << ": no long name to compare";
    }
}

// The first linker member's names against llvm-nm's archive map, the import
// objects' names against llvm-readobj.
TEST_F(ParserPETest, LibrariesAgreeWithNmAndReadobj) {
    if (!s_haveTools) FAIL() << "MinGW or llvm tools missing (scripts/setup.sh installs it)";
    for (const char* library : {"libseed.a", "seedobj.lib", "seedimp.lib"}) {
        SmartObject<ObjectExe> root = parseFile(library, 30);
        ASSERT_NE(root.get(), nullptr) << library;
        EXPECT_EQ(anyChildNamed(root, "Unparsed"), nullptr) << library;
        Score score;
        std::istringstream map(runTool({"llvm-nm-14", "--print-armap", path(library)}, path("nm.txt")).output);
        std::vector<std::string> theirs;
        std::string line;
        // The archive map ends at the first blank line, and its entries read "symbol in member".
        // Lines without " in ", such as the map's heading, are passed over.
        while (std::getline(map, line) && !line.empty())
            if (line.find(" in ") != std::string::npos) theirs.push_back(line.substr(0, line.find(" in ")));
        ASSERT_NE(childNamed(root, "/"), nullptr) << library;
        // childNamed returns the first member of that name, which matters because a library may
        // hold a second linker member that is also called "/". The opened tree is kept in linker
        // for as long as its children are read.
        SmartObject<ObjectVector> linker = opened(childNamed(root, "/"));
        std::vector<std::string> ours;
        for (int i = 0; i < linker->size(); ++i)
            if (auto* name = dynamic_cast<ObjectStringMem*>(linker->getObject(i))) ours.push_back(str(name->m_string));
        score.equal(ours.size(), theirs.size(), "armap size");
        for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) score.equal(ours[i], theirs[i], "armap name");
        // Import objects: the imported name is the last symbol readobj lists.
        std::istringstream read(readobj({}, library));
        std::vector<std::string> imported;
        bool import = false;
        while (std::getline(read, line)) {
            // Each member starts with its own "Format:" line, which switches the flag on for
            // import objects and off for ordinary ones.
            if (line.find("Format:") == 0) import = line.find("COFF-import-file") != std::string::npos;
            // An import object lists its symbol with and without "__imp_"; the one without the
            // prefix is taken. "Symbol: " is 8 characters long.
            if (import && line.find("Symbol: ") == 0 && line.find("__imp_") == std::string::npos)
                imported.push_back(line.substr(8));
        }
        std::vector<std::string> names;
        for (int i = 0; i < root->size(); ++i) {
            // A child that is not an ObjectVector becomes null in the cast and stays null through
            // opened, so the inner loop does nothing for it.
            SmartObject<ObjectVector> member = opened(dynamic_cast<ObjectVector*>(root->getObject(i)));
            for (int j = 0; member && j < member->size(); ++j) {
                auto* name = dynamic_cast<ObjectPropString*>(member->getObject(j));
                if (name && str(name->m_name) == "Name") names.push_back(str(name->m_value));
            }
        }
        // In libraries of plain objects both lists are empty and agree; only seedimp.lib is made
        // of import objects.
        score.equal(names.size(), imported.size(), "import objects");
        for (size_t i = 0; i < names.size() && i < imported.size(); ++i)
            score.equal(names[i], imported[i], "imported name");
        EXPECT_EQ(score.agreed, score.compared) << library << "\n" << score.misses;
    }
}

// ---------------------------------------------------------------------------
// Hand-made files

void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    // Writing past the end makes the vector grow with zeros, so a write at bytes.size() appends.
    // The hand-made files below depend on that for their tails.
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void putText(std::vector<uint8_t>& bytes, size_t at, const std::string& text) {
    if (bytes.size() < at + text.size()) bytes.resize(at + text.size());
    std::memcpy(&bytes[at], text.data(), text.size());
}

SmartObject<ObjectExe> parseBytes(const std::vector<uint8_t>& bytes, int typeCode) {
    // These tests do not use the ParserPETest fixture, so the classes are registered on each call.
    // TypeCodesAndDispatch checks that a second registration keeps the first parse action.
    registerModelTestClasses();
    registerPERecords();
    registerPEParser(nullptr);
    ByteArrayRef array = byteArrayOf(bytes);
    SmartObject<Object> result = PEParseAction::parse(typeCode, String("file"), array.get());
    return SmartObject<ObjectExe>(dynamic_cast<ObjectExe*>(result.get()));
}

// A COFF object with no sections and the given symbol table bytes and
// string table.
std::vector<uint8_t> objectWithSymbols(const std::vector<uint8_t>& symbols, int count, const std::string& strings) {
    // The 20-byte COFF header has no optional header and no sections, so the symbol table can
    // start at 20. The string table follows the last symbol without a pointer of its own, and its
    // length counts the four bytes of the length itself.
    std::vector<uint8_t> bytes(20, 0);
    put16(bytes, 0, 0x14C);
    put32(bytes, 8, 20);
    put32(bytes, 12, static_cast<uint32_t>(count));
    bytes.insert(bytes.end(), symbols.begin(), symbols.end());
    put32(bytes, bytes.size(), static_cast<uint32_t>(4 + strings.size()));
    bytes.insert(bytes.end(), strings.begin(), strings.end());
    return bytes;
}

std::vector<uint8_t> symbol(const std::string& shortName, int16_t section, uint8_t storageClass, uint8_t aux) {
    std::vector<uint8_t> entry(18, 0);
    // A name of eight characters fills its field and has no closing zero, so the reader has to
    // stop at eight by itself. A longer name is cut.
    std::memcpy(entry.data(), shortName.data(), shortName.size() < 8 ? shortName.size() : 8);
    put16(entry, 12, static_cast<uint16_t>(section));
    entry[16] = storageClass;
    entry[17] = aux;
    return entry;
}

TEST(ParserPEObjectTest, SymbolNamesAuxiliaryEntriesAndStringTable) {
    std::vector<uint8_t> table;
    auto add = [&](const std::vector<uint8_t>& entry) { table.insert(table.end(), entry.begin(), entry.end()); };
    add(symbol("eightchr", 0, 2, 0));
    add(symbol("abc", 0, 2, 0));
    // The last argument announces two auxiliary records. They are the next 36 bytes of the table
    // and not symbols, though each takes up an index.
    add(symbol(".file", -2, 103, 2));
    std::vector<uint8_t> file(36, 0);
    // The name has 27 characters and a record holds 18, so it runs on into the second record.
    putText(file, 0, "a-rather-long-source-name.c");
    table.insert(table.end(), file.begin(), file.end());
    std::vector<uint8_t> longName(18, 0);
    // Four zero bytes at the start of the name field mean that the next four are an offset. Offset
    // 4 is the first byte behind the string table's length.
    put32(longName, 4, 4);  // offset of "long_symbol_name" in the string table
    longName[16] = 2;
    add(longName);
    // The count of 6 includes the two auxiliary records beside the four symbols. The string's
    // length, 19, is given because the text holds zeros: 16 letters, a zero, "x" and a zero.
    SmartObject<ObjectExe> root = parseBytes(objectWithSymbols(table, 6, std::string("long_symbol_name\0x\0", 19)), 29);
    ASSERT_NE(root.get(), nullptr);
    ObjectVector* symbols = childNamed(root, "Symbols");
    ASSERT_NE(symbols, nullptr);
    ObjectVector* strings = childNamed(symbols, "String Table");
    ASSERT_NE(strings, nullptr);
    // The table's first two children are the number of strings, 2, and the size in bytes, 4 + 19 =
    // 23.
    EXPECT_EQ(dynamic_cast<ObjectPropInt*>(strings->getObject(0))->m_value, 2);
    EXPECT_EQ(dynamic_cast<ObjectPropInt*>(strings->getObject(1))->m_value, 4 + 19);
    // The string table comes first, then the four symbols, so symbol i is child i + 1.
    ASSERT_EQ(symbols->size(), 5);
    // ".file" is at index 2 and takes 3 and 4 for its auxiliary records, so the next symbol has
    // the index 5.
    std::vector<std::pair<int, std::string>> expected = {
        {0, "eightchr"}, {1, "abc"}, {2, ".file"}, {5, "long_symbol_name"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        auto* entry = dynamic_cast<ObjectPESymbolEntry*>(symbols->getObject(static_cast<int>(i) + 1));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_index, expected[i].first);
        EXPECT_EQ(str(entry->m_text), expected[i].second);
    }
    // The file name is read across both auxiliary entries.
    auto* fileEntry = dynamic_cast<ObjectVector*>(symbols->getObject(3));
    bool named = false;
    for (int i = 0; i < fileEntry->size(); ++i)
        if (auto* text = dynamic_cast<ObjectString*>(fileEntry->getObject(i)))
            named = named || str(text->toString()).find("a-rather-long-source-name.c") != std::string::npos;
    EXPECT_TRUE(named);
}

TEST(ParserPEObjectTest, EmptyStringTableAndTablesOutsideTheBytes) {
    SmartObject<ObjectExe> root = parseBytes(objectWithSymbols(symbol("x", 0, 2, 0), 1, ""), 29);
    ObjectVector* strings = childNamed(childNamed(root, "Symbols"), "String Table");
    ASSERT_NE(strings, nullptr);
    // With nothing but the four bytes of the length there are no strings, the size is 4, and no
    // child follows the two numbers.
    EXPECT_EQ(dynamic_cast<ObjectPropInt*>(strings->getObject(0))->m_value, 0);
    EXPECT_EQ(dynamic_cast<ObjectPropInt*>(strings->getObject(1))->m_value, 4);
    EXPECT_EQ(strings->size(), 2);
    // A symbol count that runs past the bytes: no "Symbols" group, the walk goes on.
    std::vector<uint8_t> lying = objectWithSymbols(symbol("x", 0, 2, 0), 1, "");
    // 0x10000000 records of 18 bytes are 0x120000000 bytes, more than 32 bits hold, so the check
    // against the file's size must not be fooled by a product that wraps.
    put32(lying, 12, 0x10000000);
    root = parseBytes(lying, 29);
    ASSERT_NE(root.get(), nullptr);
    EXPECT_EQ(childNamed(root, "Symbols"), nullptr);
    EXPECT_NE(childNamed(root, "Sections"), nullptr);
}

TEST(ParserPEActionTest, TypeCodesAndDispatch) {
    for (int code : {26, 27, 28, 29, 30, 31, 33, 34, 35, 37, 38, 39, 64}) EXPECT_TRUE(PEParseAction::accepts(code)) << code;
    for (int code : {0, 25, 32, 36, 40, 63, 65}) EXPECT_FALSE(PEParseAction::accepts(code)) << code;
    // Empty input gives no tree, even with a type code that is accepted.
    EXPECT_EQ(parseBytes({}, 27).get(), nullptr);
    std::vector<uint8_t> object = objectWithSymbols(symbol("x", 0, 2, 0), 1, "");
    // Unknown type: no "MZ", so the object walker answers.
    SmartObject<ObjectExe> root = parseBytes(object, 64);
    ASSERT_NE(root.get(), nullptr);
    EXPECT_NE(childNamed(root, "Symbols"), nullptr);
    // 32 is not among the accepted codes, so the same bytes that were read a moment ago give
    // nothing.
    EXPECT_EQ(parseBytes(object, 32).get(), nullptr);
    // 0x8664 is the machine number of 64-bit x86; an object for it is refused although the rest of
    // its header has not changed.
    put16(object, 0, 0x8664);
    EXPECT_EQ(parseBytes(object, 29).get(), nullptr);
    PEParseAction* first = PEParseAction::s_action;
    registerPEParser(nullptr);
    EXPECT_EQ(PEParseAction::s_action, first);
}

TEST(ParserPEImageTest, MsDosProgram) {
    std::vector<uint8_t> bytes(64, 0);
    put16(bytes, 0, 0x5A4D);
    put16(bytes, 2, 0);      // last page full
    put16(bytes, 4, 3);      // 3 pages
    // The header announces two relocations at 0x18. They lie within the 64 bytes and have to show
    // as a group of their own.
    put16(bytes, 6, 2);      // two relocations
    put16(bytes, 8, 2);      // header: 32 bytes
    put16(bytes, 20, 0x10);  // ip
    put16(bytes, 22, 0x2);   // cs
    put16(bytes, 24, 0x18);  // relocation table right after the fixed fields
    SmartObject<ObjectExe> root = parseBytes(bytes, 26);
    ASSERT_NE(root.get(), nullptr);
    ASSERT_NE(root->m_pModel, nullptr);
    // The size comes from the header and not from the 64 bytes there: 3 pages of 512 bytes, the
    // last one full, are 1536.
    EXPECT_EQ(root->m_pModel->m_nImageSize, 1536u);
    // The entry point is the paragraph in cs times 16 plus ip: 0x20 + 0x10 = 0x30.
    EXPECT_EQ(root->m_pModel->m_nEntryPoint, 0x2u * 16 + 0x10);
    EXPECT_NE(anyChildNamed(root, "Relocations"), nullptr);
    EXPECT_EQ(childNamed(root, "Sections"), nullptr);
}

TEST(ParserPEImageTest, NoSignatureAndLyingNewHeader) {
    EXPECT_EQ(parseBytes({'M', 'Q', 0, 0}, 26).get(), nullptr);
    std::vector<uint8_t> bytes(64, 0);
    put16(bytes, 0, 0x5A4D);
    put16(bytes, 24, 0x40);
    // The new header would start 16 bytes below 4 GB. Adding a field's offset in 32 bits wraps,
    // 0xFFFFFFF0 + 0x18 = 8, and would land inside the file again. The parse has to keep the one
    // child it has and make no model.
    put32(bytes, 60, 0xFFFFFFF0u);
    SmartObject<ObjectExe> root = parseBytes(bytes, 26);
    ASSERT_NE(root.get(), nullptr);
    EXPECT_EQ(root->size(), 1);
    EXPECT_EQ(root->m_pModel, nullptr);
}

TEST(ParserPELibraryTest, MembersPaddingAndUnparsedBytes) {
    std::vector<uint8_t> bytes = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
    // The eight bytes of the signature alone are a valid library without members.
    EXPECT_EQ(parseBytes(bytes, 30)->size(), 0);
    auto member = [&](const std::string& name, const std::string& data) {
        // An ar header has 60 bytes: 16 for the name, 32 for date, owner, group and mode, left
        // blank here, 10 for the size and 2 for the end mark.
        std::string header = name + std::string(16 - name.size(), ' ') + std::string(32, ' ');
        std::string size = std::to_string(data.size());
        header += size + std::string(10 - size.size(), ' ') + "`\n";
        // Members start at even offsets. Data of odd length gets a newline behind it that the size
        // field does not count.
        putText(bytes, bytes.size(), header + data + (data.size() % 2 ? "\n" : ""));
    };
    member("odd.txt/", "abc");
    // "long-name.obj/" and its zero take 15 bytes, so "second" starts at 15. The addresses of the
    // strings count from the start of the member's data and not of the file.
    member("//", std::string("long-name.obj/\0second\0", 22));
    size_t bad = bytes.size();
    // These bytes are as long as a header but do not end in the end mark, so the walk has to stop
    // and show the rest as "Unparsed", the third child.
    putText(bytes, bad, std::string(60, 'x'));
    SmartObject<ObjectExe> root = parseBytes(bytes, 30);
    ASSERT_NE(root.get(), nullptr);
    ASSERT_EQ(root->size(), 3);
    auto* odd = dynamic_cast<ObjectVectorMem*>(root->getObject(0));
    auto* names = dynamic_cast<ObjectVectorMem*>(root->getObject(1));
    ASSERT_NE(odd, nullptr);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(str(odd->m_name), "odd.txt/");
    // The signature, one header, and the three bytes of data padded to four put the second
    // member's data header at 72.
    EXPECT_EQ(names->m_address, 8u + 60 + 4);  // the odd member is padded to an even length
    auto* second = dynamic_cast<ObjectStringMem*>(opened(names)->getLast());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(str(second->m_string), "second");
    EXPECT_EQ(second->m_address, 15u);
    EXPECT_NE(anyChildNamed(root, "Unparsed"), nullptr);
}

// Every node below the node, binary blocks and symbols included.
int countNodes(ObjectVector* node, int depth = 0) {
    // The node itself is not counted, so the result is 0 for null or an empty group. Nodes deeper
    // than 12 levels are left out.
    if (!node || depth > 12) return 0;
    int count = 0;
    for (int i = 0; i < node->size(); ++i) {
        ++count;
        if (auto* child = dynamic_cast<ObjectVector*>(node->getObject(i))) count += countNodes(child, depth + 1);
    }
    return count;
}

// A package that dpkg-deb builds is an ar archive of a text and two
// compressed tars, none of them an object file: each member shows its
// header record and its bytes, named and sized as ar lists them, and no
// member is walked as COFF.
TEST(ParserPELibraryTest, APackagesMembersAreShownAsTheirBytes) {
    TempDir dir;
    std::string package = dir / "pkg";
    std::filesystem::create_directories(package + "/DEBIAN");
    std::filesystem::create_directories(package + "/usr/share/probe");
    TempDir::write(package + "/DEBIAN/control",
                   "Package: probe\nVersion: 1.0\nArchitecture: all\nMaintainer: Probe <probe@example.org>\n"
                   "Description: a package to read\n");
    std::string noise(300000, '\0');
    uint32_t state = 7;
    // A linear congruential generator with a fixed seed gives the same bytes on each run. Its high
    // byte is noise that xz cannot shrink much, so the data member stays large.
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    TempDir::write(package + "/usr/share/probe/noise.bin", noise);
    std::string deb = dir / "probe.deb";
    ProgramResult built = runProgram({"dpkg-deb", "--root-owner-group", "-Zxz", "--build", package, deb}, ProgramErrors::merged);
    ASSERT_TRUE(built.ok()) << built.output;
    ProgramResult listed = runProgram({"ar", "tv", deb});
    ASSERT_TRUE(listed.ok());
    std::vector<std::pair<std::string, int>> theirs;  // name and size, as ar lists them
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        // The columns are mode, owner, size, date and name. The date has several words, so the
        // loop reads on to the last word, which is the name; "debian-binary" has the size 4.
        std::istringstream fields(line);
        std::string mode, owner, name, word;
        int size = 0;
        fields >> mode >> owner >> size;
        while (fields >> word) name = word;
        theirs.emplace_back(name, size);
    }
    ASSERT_EQ(theirs.size(), 3u) << listed.output;
    std::string bytes = TempDir::read(deb);
    // Type code 64 says nothing about the kind of file, so the parser has to recognise the archive
    // by its bytes.
    SmartObject<ObjectExe> root = parseBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), 64);
    ASSERT_NE(root.get(), nullptr);
    std::vector<std::pair<std::string, int>> ours;
    for (int i = 0; i < root->size(); ++i) {
        ASSERT_NE(dynamic_cast<ObjectVectorMem*>(root->getObject(i)), nullptr);
        SmartObject<ObjectVector> member = opened(static_cast<ObjectVectorMem*>(root->getObject(i)));
        // Each member has to keep its bytes as "Data", because none of them passes as an object
        // file. m_size is compared with the size ar prints.
        auto* data = dynamic_cast<ObjectBinaryVector*>(anyChildNamed(member.get(), "Data"));
        ASSERT_NE(data, nullptr) << str(member->m_name);
        EXPECT_NE(dynamic_cast<ObjectProperties*>(member->getObject(0)), nullptr) << "the header record comes first";
        std::string name = str(member->m_name);
        if (!name.empty() && name.back() == '/') name.pop_back();  // GNU ar ends names with '/'
        ours.emplace_back(name, data->m_size);
        // A "Sections" group would mean that the compressed bytes had been walked as COFF.
        std::vector<ObjectVector*> sections;
        collectGroups(member.get(), "Sections", &sections);
        EXPECT_TRUE(sections.empty()) << name;
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(anyChildNamed(root, "Unparsed"), nullptr);
}

// Libraries as ar makes them: MinGW's own libmincore.a (4.4 MB), ten of
// them merged by llvm-ar's librarian script (43 MB of real members), and
// 1,000 crafted objects of 200 sections whose relocation tables fill their
// 8 KB (which took 70 bytes of heap per byte when every member's tree was
// built at once). Each opens with one node per member, within a tenth of
// the heap; a member's tree is built when it is opened and goes with it.
TEST(ParserPELibraryTest, LibrariesOpenWithinATenthOfTheHeapAndBuildAMemberWhenOpened) {
    const std::string mincore32 = "/usr/i686-w64-mingw32/lib/libmincore.a";
    const std::string mincore64 = "/usr/x86_64-w64-mingw32/lib/libmincore.a";
    ASSERT_TRUE(std::filesystem::exists(mincore32) && std::filesystem::exists(mincore64))
        << "MinGW's libraries missing (scripts/setup.sh installs them)";
    TempDir dir;
    std::string script = "CREATE " + (dir / "merged.a") + "\n";
    // The two libraries take turns, five times each, so the merged file holds 32-bit and 64-bit
    // members.
    for (int i = 0; i < 10; ++i) script += "ADDLIB " + (i % 2 ? mincore64 : mincore32) + "\n";
    script += "SAVE\nEND\n";
    // llvm-ar reads its librarian script from standard input; the small Python program is there to
    // pass the script in that way.
    ProgramResult merged = runProgram(
        {"python3", "-c",
         "import subprocess,sys\nsys.exit(subprocess.run(['llvm-ar-14','-M'],input=sys.argv[1].encode()).returncode)",
         script},
        ProgramErrors::merged);
    ASSERT_TRUE(merged.ok()) << merged.output;
    std::filesystem::create_directories(dir / "dense");
    // The headers take 20 + 200 * 40 = 8020 of the 8192 bytes. Each section claims 65535
    // relocations at offset 0, far more than there are bytes, so the tables overlap the headers
    // and one another.
    std::vector<uint8_t> object(8192, 0);
    put16(object, 0, 0x14C);
    put16(object, 2, 200);
    for (size_t i = 0; i < 200; ++i) {
        putText(object, 20 + i * 40, ".text");
        put16(object, 20 + i * 40 + 32, 65535);  // relocations at offset 0
    }
    // The S flag keeps ar from writing a symbol table, so the library has no "/" member made from
    // these objects.
    std::vector<std::string> dense{"ar", "rcS", dir / "dense.a"};
    for (int i = 0; i < 1000; ++i) {
        dense.push_back(dir / ("dense/m" + std::to_string(i) + ".o"));
        std::ofstream(dense.back(), std::ios::binary).write(reinterpret_cast<const char*>(object.data()), object.size());
    }
    ProgramResult made = runProgram(dense, ProgramErrors::merged);
    ASSERT_TRUE(made.ok()) << made.output;

    GlobalMemory& heap = globalMemory();
    const int64_t tenth = int64_t(heap.getSize()) / 10;
    for (const std::string& path : {mincore32, dir / "merged.a", dir / "dense.a"}) {
        SCOPED_TRACE(path);
        std::string bytes = TempDir::read(path);
        ProgramResult listed = runProgram({"ar", "t", path});
        ASSERT_TRUE(listed.ok());
        const auto members = std::count(listed.output.begin(), listed.output.end(), '\n');
        ByteArrayRef array = byteArrayOf(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        // Taken after the bytes are in their stream, so held counts what the parse leaves on the
        // heap and not the input.
        const int64_t before = heap.getTotalAllocSize();
        SmartObject<Object> parsed = PEParseAction::parse(30, String(path.c_str()), array.get());
        auto* root = dynamic_cast<ObjectExe*>(parsed.get());
        ASSERT_NE(root, nullptr);
        const int64_t held = heap.getTotalAllocSize() - before;
        std::printf("%s: %zu bytes, %d members, %lld bytes of heap held\n", path.c_str(), bytes.size(), root->size(),
                    static_cast<long long>(held));
        // The limit grows with the file: at 40 MB it is a tenth of the heap, at 4 MB a hundredth,
        // and 1 MB is added so that small files have room for fixed costs.
        EXPECT_LT(held, tenth * int64_t(bytes.size()) / (40 << 20) + (1 << 20)) << "within a tenth of the heap at 40 MB";
        EXPECT_LT(held, tenth);
        // ar lists every member but the symbol table and the long names.
        int listedMembers = 0;
        for (int i = 0; i < root->size(); ++i) {
            auto* member = dynamic_cast<ObjectPELibraryMember*>(root->getObject(i));
            ASSERT_NE(member, nullptr);
            // The size is 0 for a member that was not opened; the header and the bytes become
            // nodes only in open() or getChildren().
            EXPECT_EQ(member->size(), 0) << "nothing built before it is opened";
            const std::string name = str(member->m_name);
            if (name != "/" && name != "//") ++listedMembers;
        }
        EXPECT_EQ(listedMembers, members);
        // The last member opened: its header record and its object, which
        // go when whoever opened it lets go.
        auto* last = static_cast<ObjectPELibraryMember*>(root->getObject(root->size() - 1));
        // The heap is measured around the inner scope. children is released at its closing brace,
        // so what remains afterwards is what the member itself kept.
        const int64_t unopened = heap.getTotalAllocSize();
        {
            SmartObject<VectorObject> children = last->getChildren();
            ASSERT_TRUE(children);
            ASSERT_GE(children->size(), 2);
            EXPECT_NE(dynamic_cast<ObjectProperties*>(static_cast<Object*>(children->get(0))), nullptr);
            // The tree from open() is a temporary that ends with this statement, so the count has
            // to be taken inside it.
            EXPECT_LE(countNodes(last->open().get()), int(last->m_nSize)) << "no more nodes than the member has bytes";
        }
        // Opening leaves the member node as it was: the tree belongs to whoever asked for it.
        EXPECT_EQ(last->size(), 0);
        // 64 KB allows for small leftovers but not for a tree that stays behind.
        EXPECT_LT(heap.getTotalAllocSize() - unopened, 64 << 10) << "the member's tree went with its holder";
    }
}

// Member bytes that do pass as an object file but whose sections all name
// the same relocation and line-number tables: however often the counts
// repeat them, the entries made are no more than the member's bytes hold
// one after the other.
TEST(ParserPELibraryTest, TablesSharedBySectionsMakeNoMoreEntriesThanTheBytesHold) {
    // The first case keeps the limit honest, since reading nothing would pass the others: one
    // section with tables that fit has to give all of its entries. The others repeat the same
    // table in each section.
    struct Case {
        const char* what;
        uint16_t sections;
        uint16_t relocations, lines;
        uint32_t size;
    } cases[] = {
        {"one section, tables that fit", 1, 20, 10, 4096},
        {"200 sections, 65535 relocations each at offset 0", 200, 65535, 0, 65536},
        {"200 sections, 65535 line numbers each at offset 0", 200, 0, 65535, 65536},
        {"both, in a small member", 100, 65535, 65535, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> object(c.size, 0);
        put16(object, 0, 0x14C);
        put16(object, 2, c.sections);
        for (uint32_t i = 0; i < c.sections; ++i) {
            // Section headers follow the 20-byte file header with 40 bytes each; 200 of them end
            // at 8020, within the size of each case.
            size_t at = 20 + size_t(i) * 40;
            putText(object, at, ".text");
            put32(object, at + 24, 0);  // PointerToRelocations
            put32(object, at + 28, 0);  // PointerToLinenumbers
            put16(object, at + 32, c.relocations);
            put16(object, at + 34, c.lines);
        }
        object.resize(c.size);
        std::vector<uint8_t> bytes = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
        std::string header = std::string("obj.o/") + std::string(10, ' ') + std::string(32, ' ');
        std::string size = std::to_string(object.size());
        header += size + std::string(10 - size.size(), ' ') + "`\n";
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), object.begin(), object.end());
        SmartObject<ObjectExe> root = parseBytes(bytes, 30);
        ASSERT_NE(root.get(), nullptr);
        ASSERT_NE(childNamed(root, "obj.o/"), nullptr);
        // The opened tree has to stay in member, because the groups collected below are pointers
        // into it.
        SmartObject<ObjectVector> member = opened(childNamed(root, "obj.o/"));
        std::vector<ObjectVector*> relocations, lines;
        collectGroups(member.get(), "Relocations", &relocations);
        collectGroups(member.get(), "Line Numbers", &lines);
        size_t relocationEntries = 0;
        for (ObjectVector* group : relocations) relocationEntries += size_t(group->size());
        // A relocation record has 10 bytes. 65536 bytes hold at most 6553 of them, while the
        // headers of the second case ask for 200 * 65535, which is more than 13 million.
        EXPECT_LE(relocationEntries * 10, size_t(c.size));
        EXPECT_LE(size_t(countNodes(member.get())), size_t(c.size)) << "no more nodes than bytes";
        if (c.sections == 1) {
            EXPECT_EQ(relocationEntries, size_t(c.relocations)) << "tables that fit are read whole";
        }
    }
}

// A library of one member of that name and body, as ar writes it.
std::vector<uint8_t> libraryOf(const std::string& name, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
    // The name may have at most 16 characters, as the padding is 16 less its length. A body of odd
    // length gets no padding byte, which is fine while no other member follows.
    std::string header = name + std::string(16 - name.size(), ' ') + std::string(32, ' ');
    std::string size = std::to_string(body.size());
    header += size + std::string(10 - size.size(), ' ') + "`\n";
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The densest member bodies of `size` bytes each form of member can have:
// one node per few bytes, or sections that all name the same bytes.
struct DenseMember {
    const char* what;
    const char* name;
    // Gives a body of exactly size bytes. The forms whose sections share data need more than
    // kSharedData bytes, since they write from there on.
    std::vector<uint8_t> (*make)(uint32_t size);
};

// An object whose symbol table fills it: symbols of one letter, each with
// `aux` auxiliary entries.
std::vector<uint8_t> objectOfSymbols(uint32_t size, int aux) {
    std::vector<uint8_t> body(size, 0);
    put16(body, 0, 0x14C);
    const uint32_t step = 18 * (1 + aux);
    // 24 bytes are set aside, 20 for the header and 4 for the string table's length. With a size
    // of 64 and no auxiliary records that leaves (64 - 24) / 18 = 2 symbols, and the string table
    // starts at 56.
    const uint32_t entries = (size - 24) / step;
    put32(body, 8, 20);
    // The header counts records and not symbols, so auxiliary records are included.
    put32(body, 12, entries * (1 + aux));
    for (uint32_t i = 0; i < entries; ++i) {
        body[20 + i * step] = 'a';
        body[20 + i * step + 16] = 2;  // external
        body[20 + i * step + 17] = static_cast<uint8_t>(aux);
    }
    put32(body, 20 + entries * step, 4);  // an empty string table
    return body;
}

// "a\0" from `from` to the end.
void fillOneLetterNames(std::vector<uint8_t>& body, uint32_t from) {
    // The zeros are already in the body, so only each second byte is written. A last single byte
    // stays 0, since a name needs two.
    for (uint32_t i = from; i + 1 < body.size(); i += 2) body[i] = 'a';
}

// An object of 200 sections, each with the name and the table the
// section at `at` is given by `name`.
std::vector<uint8_t> objectOfSharedSections(uint32_t size, const char* name,
                                            void (*section)(std::vector<uint8_t>&, size_t at, uint32_t size)) {
    std::vector<uint8_t> body(size, 0);
    put16(body, 0, 0x14C);
    put16(body, 2, 200);
    // The callback gives each section the same values, so 200 headers name one stretch of the body
    // and a reader that trusts them would walk it 200 times.
    for (size_t i = 0; i < 200; ++i) {
        putText(body, 20 + i * 40, name);
        section(body, 20 + i * 40, size);
    }
    return body;
}

// It lies behind the 200 section headers, which end at 20 + 200 * 40 = 8020, so filling the shared
// bytes does not touch them.
constexpr uint32_t kSharedData = 10000;  // where the sections' shared bytes start

const DenseMember kDenseMembers[] = {
    {"symbols of one letter", "obj.o/", [](uint32_t size) { return objectOfSymbols(size, 0); }},
    {"symbols with an auxiliary entry", "aux.o/", [](uint32_t size) { return objectOfSymbols(size, 1); }},
    {"a string table of one-letter names", "str.o/",
     [](uint32_t size) {
         // Starts from a small object of two symbols and then claims one, which moves the string
         // table to 20 + 18 = 38. Its length covers the rest of the body and the names start at
         // 42. They overwrite what was left of the second symbol and of the old length.
         std::vector<uint8_t> body = objectOfSymbols(64, 0);
         body.resize(size, 0);
         put32(body, 8, 20);
         put32(body, 12, 1);
         put32(body, 38, size - 38);
         fillOneLetterNames(body, 42);
         return body;
     }},
    {"long names of one letter", "//",
     [](uint32_t size) {
         std::vector<uint8_t> body(size, 0);
         fillOneLetterNames(body, 0);
         return body;
     }},
    {"a first linker member of one-letter names", "/",
     [](uint32_t size) {
         std::vector<uint8_t> body(size, 0);
         // A name costs six bytes here, four for its offset and two for "a" and its zero. A body
         // of 1 MB holds (1048576 - 4) / 6 = 174762 of them.
         const uint32_t names = (size - 4) / 6;
         for (int i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(names >> (24 - 8 * i));  // big-endian
         // The offsets stay 0; the names have to start right behind them, at 4 + names * 4.
         fillOneLetterNames(body, 4 + names * 4);
         return body;
     }},
    {"relocation tables that sections share", "rel.o/",
     [](uint32_t size) {
         return objectOfSharedSections(size, ".text", [](std::vector<uint8_t>& body, size_t at, uint32_t) {
             put32(body, at + 24, kSharedData);  // PointerToRelocations
             put16(body, at + 32, 65535);
         });
     }},
    {"symbol records that sections share", "cv.o/",
     [](uint32_t size) {
         std::vector<uint8_t> body =
             objectOfSharedSections(size, ".debug$S", [](std::vector<uint8_t>& bytes, size_t at, uint32_t size) {
                 put32(bytes, at + 16, size - kSharedData);  // SizeOfRawData
                 put32(bytes, at + 20, kSharedData);         // PointerToRawData
             });
         put32(body, kSharedData, 4);  // the signature
         for (uint32_t at = kSharedData + 4; at + 4 <= size; at += 4) {
             // A length of 2 covers just the kind, so a record takes four bytes, the smallest
             // there can be, and the most records fit.
             put16(body, at, 2);
             put16(body, at + 2, 0x1009);  // a public symbol of no fields
         }
         return body;
     }},
    {"directives that sections share", "drectve.o/",
     [](uint32_t size) {
         return objectOfSharedSections(size, ".drectve", [](std::vector<uint8_t>& body, size_t at, uint32_t size) {
             put32(body, at + 16, size - kSharedData);
             put32(body, at + 20, kSharedData);
         });
     }},
};

// The line a member not read shows, or "".
std::string refusal(ObjectVector* tree) {
    // A null tree gives an empty string as well, so the callers check the tree by other means too.
    for (int i = 0; tree && i < tree->size(); ++i) {
        std::string line = str(tree->getObject(i)->toString());
        if (line.rfind("Not read: ", 0) == 0) return line;
    }
    return "";
}

// A member's tree is judged before it is built by the member's size times
// the most a byte can cost: every dense form, at a size whose tree fits,
// is read and takes no more than that.
TEST(ParserPELibraryTest, TheDensestMembersTakeNoMoreHeapThanTheirEstimate) {
    constexpr uint32_t kSize = 1 << 20;
    GlobalMemory& heap = globalMemory();
    for (const DenseMember& member : kDenseMembers) {
        SCOPED_TRACE(member.what);
        SmartObject<ObjectExe> library = parseBytes(libraryOf(member.name, member.make(kSize)), 30);
        ASSERT_NE(library.get(), nullptr);
        auto* node = dynamic_cast<ObjectPELibraryMember*>(library->getObject(0));
        ASSERT_NE(node, nullptr);
        // The library with its bytes is already on the heap at this point, so held is the cost of
        // the opened tree alone.
        const int64_t unopened = heap.getTotalAllocSize();
        SmartObject<ObjectVector> tree = node->open();
        const int64_t held = heap.getTotalAllocSize() - unopened;
        EXPECT_EQ(refusal(tree.get()), "") << "read";
        // A refused member shows three nodes. More than 100 shows that the form was really walked,
        // without which the heap limit below would prove nothing.
        EXPECT_GT(countNodes(tree.get()), 100) << "a tree of its own, not its bytes";
        EXPECT_LE(countNodes(tree.get()), int(kSize)) << "no more nodes than the member has bytes";
        EXPECT_LE(held, int64_t(ObjectPELibraryMember::kTreeBytesPerByte) * kSize)
            << held << " bytes of heap for " << kSize << " bytes";
    }
}

// A 40 MB member of each dense form would take more than the heap has:
// opened, it shows at once its header record, a line that says why and
// its bytes, for a few kilobytes of heap; the library beside it opens.
TEST(ParserPELibraryTest, AMemberWhoseTreeWouldNotFitIsRefusedUpFront) {
    constexpr uint32_t kSize = 40 << 20;
    GlobalMemory& heap = globalMemory();
    // The message below speaks of 1280 MB for these 40 MB, which is 32 bytes of tree for each byte
    // of the member.
    const uint64_t needed = uint64_t(kSize) * ObjectPELibraryMember::kTreeBytesPerByte;
    ASSERT_GT(needed, uint64_t(heap.getSize())) << "the case is one whose tree cannot fit";
    for (const DenseMember& member : kDenseMembers) {
        SCOPED_TRACE(member.what);
        SmartObject<ObjectExe> library = parseBytes(libraryOf(member.name, member.make(kSize)), 30);
        ASSERT_NE(library.get(), nullptr);
        ASSERT_EQ(library->size(), 1);
        auto* node = dynamic_cast<ObjectPELibraryMember*>(library->getObject(0));
        ASSERT_NE(node, nullptr);
        const int64_t unopened = heap.getTotalAllocSize();
        // The number of calls is watched beside the bytes in use: a tree that was built and thrown
        // away again would leave the bytes unchanged but not the calls.
        const int32_t calls = heap.getAllocCallCount();
        SmartObject<ObjectVector> tree = node->open();
        EXPECT_LT(heap.getTotalAllocSize() - unopened, 64 << 10);
        EXPECT_LT(heap.getAllocCallCount() - calls, 100) << "nothing of the tree built";
        ASSERT_EQ(tree->size(), 3);
        EXPECT_NE(dynamic_cast<ObjectProperties*>(tree->getObject(0)), nullptr) << "the header record first";
        const std::string line = refusal(tree.get());
        EXPECT_EQ(line.rfind("Not read: its tree would take about 1280 MB of storage, and ", 0), 0u) << line;
        // The number in front of the last 12 characters depends on what the heap holds at the
        // time, so only the text around it is compared.
        EXPECT_EQ(line.substr(line.size() - 12), " MB are left") << line;
        auto* bytes = dynamic_cast<ObjectBinaryVector*>(tree->getObject(2));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(str(bytes->m_name), "Data");
        EXPECT_EQ(bytes->size(), int32_t(kSize)) << "every byte of the member";
    }
}

}  // namespace

namespace {

// The debug-file walker hands the bytes to the debug-data reader: the
// header's counts at their places (sections at 24, names at 28, directory
// at 32), one child per section named by it, the names as texts.
TEST(ParserPEDbgTest, HeaderSectionsNamesAndDirectory) {
    std::vector<uint8_t> bytes(48, 0);
    putText(bytes, 0, "DI");
    put16(bytes, 4, 0x14C);
    put32(bytes, 24, 1);  // one section
    put32(bytes, 28, 8);  // "foo\0bar\0"
    put32(bytes, 32, 28);  // one debug directory entry
    std::vector<uint8_t> section(40, 0);
    putText(section, 0, ".text");
    bytes.insert(bytes.end(), section.begin(), section.end());
    putText(bytes, bytes.size(), std::string("foo\0bar\0", 8));
    bytes.resize(bytes.size() + 28, 0);
    // Sixteen bytes before the end of a 28-byte entry is its offset 12, the type. Size and pointer
    // stay 0, so the entry has no data to read.
    put32(bytes, bytes.size() - 16, 3);  // Type: FPO, no data
    SmartObject<ObjectExe> root = parseBytes(bytes, 31);
    ASSERT_NE(root.get(), nullptr);
    EXPECT_EQ(root->m_pModel, nullptr);
    ObjectVector* sections = childNamed(root, "Sections");
    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(sections->size(), 1);
    // The section's node carries the name from its header. No bytes of .text are in the file, and
    // none are needed.
    EXPECT_EQ(str(static_cast<ObjectVector*>(sections->getObject(0))->m_name), ".text");
    ObjectVector* names = childNamed(root, "Exported Names");
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->size(), 2);
    EXPECT_EQ(str(names->getObject(1)->toString()), "bar");
    ObjectVector* debug = childNamed(root, "Debug");
    ASSERT_NE(debug, nullptr);
    ASSERT_EQ(debug->size(), 1);
    EXPECT_EQ(str(static_cast<ObjectVector*>(debug->getObject(0))->m_name), "FPO");
    // Not a debug file; a cut header still gives the file.
    EXPECT_EQ(parseBytes({'M', 'Z'}, 31).get(), nullptr);
    ASSERT_NE(parseBytes({'D', 'I', 0, 0}, 31).get(), nullptr);
}

}  // namespace

namespace {

// A small PE32 image: .text 0x1000, .rdata 0x2000 (imports, exports),
// .data 0x3000 (address tables), .reloc 0x4000 and a code section named
// ".TEXT" at 0x5000; each 0x400 bytes in the file from 0x400 on.
std::vector<uint8_t> smallImage() {
    // The headers and the five sections take 0x400 bytes each, 0x1800 in all. The PE signature is
    // at 64, the COFF header at 68, the optional header at 88 and the section table at 88 + 224 =
    // 312.
    std::vector<uint8_t> b(0x400 + 5 * 0x400, 0);
    put16(b, 0, 0x5A4D);
    put16(b, 24, 0x40);
    put32(b, 60, 64);
    put32(b, 64, 0x00004550);
    put16(b, 68, 0x14C);
    put16(b, 70, 5);
    put16(b, 84, 224);
    const size_t opt = 88;
    put16(b, opt, 0x10B);
    put32(b, opt + 16, 0x1004);    // entry point
    put32(b, opt + 20, 0x1000);    // BaseOfCode
    put32(b, opt + 28, 0x400000);  // ImageBase
    put32(b, opt + 56, 0x6000);    // SizeOfImage
    put32(b, opt + 60, 0x400);     // SizeOfHeaders
    // Sixteen data directories of 8 bytes follow from opt + 96: exports have index 0, imports 1
    // and base relocations 5, which is opt + 136.
    put32(b, opt + 92, 16);
    put32(b, opt + 96, 0x2200);  // exports
    put32(b, opt + 100, 0x100);
    put32(b, opt + 104, 0x2000);  // imports
    put32(b, opt + 108, 60);
    put32(b, opt + 136, 0x4000);  // base relocations
    put32(b, opt + 140, 0x20);
    const char* names[] = {".text", ".rdata", ".data", ".reloc", ".TEXT"};
    const uint32_t flags[] = {0x60000020, 0x40000040, 0xC0000040, 0x42000040, 0x60000020};
    for (int i = 0; i < 5; ++i) {
        size_t h = opt + 224 + 40 * i;
        putText(b, h, names[i]);
        put32(b, h + 8, 0x400);
        put32(b, h + 12, 0x1000 * (i + 1));
        put32(b, h + 16, 0x400);
        put32(b, h + 20, 0x400 + 0x400 * i);
        put32(b, h + 36, flags[i]);
    }
    // Section n starts at the address 0x1000 * n and at the file offset 0x400 * n, so 0x2180 is at
    // 0x180 + 0x800 = 0x980. This holds for addresses in the first 0x400 bytes of a section.
    auto at = [](uint32_t rva) { return static_cast<size_t>(rva % 0x1000 + 0x400 * (rva / 0x1000)); };
    // Imports: K.dll with a lookup table, NODOT through its address table only.
    put32(b, at(0x2000), 0x2100);
    put32(b, at(0x2000) + 12, 0x2180);
    put32(b, at(0x2000) + 16, 0x3000);
    // The dword at 0 stays 0 in this descriptor, so its imports can be read from the address table
    // alone.
    put32(b, at(0x2014) + 12, 0x2190);
    put32(b, at(0x2014) + 16, 0x3010);
    for (uint32_t table : {0x2100u, 0x3000u}) {
        // The top bit marks an import by ordinal, here 0x17 = 23. The next entry is the address of
        // a hint, 5, and the name "Func" behind it. A zero entry ends the table.
        put32(b, at(table), 0x80000017);
        put32(b, at(table) + 4, 0x2140);
    }
    put32(b, at(0x3010), 0x80000017);
    put16(b, at(0x2140), 5);
    putText(b, at(0x2142), "Func");
    putText(b, at(0x2180), "K.dll");
    putText(b, at(0x2190), "NODOT");
    // Exports: three functions, one name ("second" for the function at position 1).
    put32(b, at(0x2200) + 12, 0x2280);
    // The ordinal base is 1, so the function at position p has the ordinal p + 1. The name's index
    // is 1, which makes "second" ordinal 2 at 0x1010.
    put32(b, at(0x2200) + 16, 1);
    put32(b, at(0x2200) + 20, 3);
    put32(b, at(0x2200) + 24, 1);
    put32(b, at(0x2200) + 28, 0x2240);
    put32(b, at(0x2200) + 32, 0x2250);
    put32(b, at(0x2200) + 36, 0x2260);
    put32(b, at(0x2240), 0x1000);
    put32(b, at(0x2240) + 4, 0x1010);
    put32(b, at(0x2240) + 8, 0x1020);
    put32(b, at(0x2250), 0x2270);
    put16(b, at(0x2260), 1);
    putText(b, at(0x2270), "second");
    putText(b, at(0x2280), "x.dll");
    // Base relocations: one entry, then an empty block, then SizeOfBlock 0.
    put32(b, at(0x4000), 0x1000);
    // A SizeOfBlock of 12 is the 8-byte header and two slots: 0x3004, type 3 at offset 4, and a
    // padding slot that stays 0.
    put32(b, at(0x4000) + 4, 12);
    put16(b, at(0x4000) + 8, 0x3004);
    put32(b, at(0x400C), 0x2000);
    put32(b, at(0x400C) + 4, 8);
    return b;
}

TEST(ParserPEImageTest, SectionsImportsExportsAndRelocations) {
    SmartObject<ObjectExe> root = parseBytes(smallImage(), 27);
    ASSERT_NE(root.get(), nullptr);
    ObjectFilePE* model = root->m_pModel;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->m_nImageBase, 0x400000u);
    EXPECT_EQ(model->m_nEntryPoint, 0x1004u);
    EXPECT_EQ(model->m_secText.m_nStart, 0x1000u);
    EXPECT_EQ(model->m_secReadOnly.m_nStart, 0x2000u);
    EXPECT_EQ(model->m_secData.m_nStart, 0x3000u);
    EXPECT_EQ(model->m_secReloc.m_nStart, 0x4000u);
    // Names compare with case: ".TEXT" is a further code range.
    ASSERT_EQ(model->m_extraCode.size(), 1u);
    EXPECT_EQ(model->m_extraCode[0].m_nStart, 0x5000u);
    // An address in ".TEXT" counts as code through m_extraCode, although m_secText covers just the
    // section at 0x1000.
    EXPECT_TRUE(model->isCodeAddress(0x5010));

    ObjectVector* sections = childNamed(root, "Sections");
    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(sections->size(), 5);
    auto* rdata = dynamic_cast<ObjectVector*>(sections->getObject(1));
    // The groups hang below the section that holds their bytes: imports and exports both lie at
    // 0x2000, in .rdata.
    ObjectVector* imports = childNamed(rdata, "Imports");
    ASSERT_NE(imports, nullptr);
    std::vector<std::string> importNames;
    for (int i = 0; i < imports->size(); ++i) {
        auto* table = dynamic_cast<ImportTable*>(imports->getObject(i));
        ASSERT_NE(table, nullptr);
        for (int j = 0; j < table->getChildCount(); ++j)
            if (auto* import = dynamic_cast<MethodPEImport*>(table->getChild(j)))
                importNames.push_back(str(table->getName()) + ":" + str(import->getName()));
    }
    // An import by ordinal is named by its module up to the dot: K.dll gives "K_23", and NODOT has
    // no dot and stays whole.
    EXPECT_EQ(importNames, (std::vector<std::string>{"K.dll:K_23", "K.dll:Func", "NODOT:NODOT_23"}));

    ObjectVector* exports = childNamed(rdata, "Exports");
    ASSERT_NE(exports, nullptr);
    std::vector<std::pair<int, uint32_t>> order;
    for (int i = 0; i < exports->size(); ++i)
        if (auto* method = dynamic_cast<MethodPEExport*>(exports->getObject(i)))
            order.emplace_back(method->m_nOrdinal, method->m_offset);
    ASSERT_FALSE(order.empty());
    // The one export with a name comes first, though its function is at position 1. The function
    // at position 2 comes last.
    EXPECT_EQ(order.front(), std::make_pair(2, 0x1010u));
    EXPECT_EQ(order.back(), std::make_pair(3, 0x1020u));

    auto* reloc = dynamic_cast<ObjectVector*>(sections->getObject(3));
    ObjectVector* blocks = childNamed(reloc, "Base Relocation");
    ASSERT_NE(blocks, nullptr);
    // The empty block counts as a block; the SizeOfBlock of 0 behind it ends the walk.
    ASSERT_EQ(blocks->size(), 2);
    // Both slots are counted, the padding too.
    EXPECT_EQ(dynamic_cast<ObjectPERelocationBlock*>(blocks->getObject(0))->getEntryCount(), 2);
    EXPECT_EQ(dynamic_cast<ObjectPERelocationBlock*>(blocks->getObject(1))->getEntryCount(), 0);
    // The page 0x1000 and the offset 4 from the first block have reached the model.
    EXPECT_TRUE(model->isRelocated(0x1004));
}

TEST(ParserPEImageTest, PE32PlusHasNoDirectoriesAndCutImagesStayWhole) {
    std::vector<uint8_t> image = smallImage();
    // 0x20B is the magic of a PE32+ optional header, whose fields lie elsewhere. The model is
    // still made, but its image base stays 0 and no directory is read.
    put16(image, 88, 0x20B);
    SmartObject<ObjectExe> root = parseBytes(image, 27);
    ASSERT_NE(root.get(), nullptr);
    ASSERT_NE(root->m_pModel, nullptr);
    EXPECT_EQ(root->m_pModel->m_nImageBase, 0u);
    std::vector<ObjectVector*> found;
    collectGroups(root, "Imports", &found);
    EXPECT_TRUE(found.empty());
    // Every cut of the image parses without reading past its end.
    std::vector<uint8_t> full = smallImage();
    // A step of 37 makes the cuts fall at uneven places: the first are at 0, 37, 74 and 111,
    // within the DOS header, the COFF header and the optional header. The trees are dropped, so
    // the parse merely has to come back.
    for (size_t length = 0; length < full.size(); length += 37) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(length));
        parseBytes(cut, 27);
    }
}

}  // namespace

// The parse action names the tree by the file's path, which the module of
// its debug symbols opens later; here over a DLL that MinGW ships.
TEST(ParserPEActionTest, TreeIsNamedByTheFilesPath) {
    const char* dll = "/usr/lib/gcc/i686-w64-mingw32/12-win32/libatomic-1.dll";
    std::ifstream in(dll, std::ios::binary);
    if (!in) FAIL() << "no MinGW DLL (scripts/setup.sh installs it)";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    registerFileSetClasses();
    // The file set classes have to be registered before makeObject creates the set and its file
    // below.
    registerMemFileSetClasses();
    char pattern[] = "/tmp/mirovex-peaction-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    std::ofstream(std::string(dir) + "/libatomic-1.dll", std::ios::binary) << bytes;
    // The file set knows the directory and the file only its own name, so the full path expected
    // below has to be put together from both.
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String(dir), nullptr);
    SmartObject<MemDataFile> file = makeObject<MemDataFile>(String("libatomic-1.dll"));
    root->addFile(file);
    ObjectActionContext ctx(file.get(), nullptr);
    // When this test runs alone no parse action is there yet; the comma expression registers one
    // and then tests the pointer again.
    ASSERT_TRUE(PEParseAction::s_action || (registerPEParser(nullptr), PEParseAction::s_action));
    // perform is called only after the action has said that it applies to the file.
    ASSERT_NE(PEParseAction::s_action->appliesTo(&ctx), 0) << file->getTypeCode();
    SmartObject<Object> result;
    PEParseAction::s_action->perform(result, &ctx);
    ObjectExe* exe = dynamic_cast<ObjectExe*>(result.get());
    ASSERT_NE(exe, nullptr);
    EXPECT_EQ(str(exe->m_name), std::string(dir) + "/libatomic-1.dll");
    EXPECT_NE(childNamed(exe, "Sections"), nullptr);
    runTool({"rm", "-rf", dir}, "/dev/null");
}

}  // namespace ParserPETestLocal
