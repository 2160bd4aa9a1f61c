// The debug-data trees against real files and the LLVM tools: the debug
// directories of DLLs that lld-link and MinGW's ld write (llvm-readobj),
// a separate debug file made here from the lld-link DLL's own headers,
// sections, exports and debug data (llvm-readobj), and the CodeView type
// records clang writes into a COFF object's ".debug$T" section
// (llvm-pdbutil).
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "ModelTestSupport.h"
#include "io/MemoryFile.h"
#include "props/ObjectProperties.h"
#include "winbin/debug/DbgTestSupport.h"
#include "winbin/pe/ParserPE.h"
#include "x86/capstone/CodeSections.h"
#include "x86/capstone/ToolRun.h"

namespace DebugDataPeerTestLocal {

namespace {

using namespace dbgtest;
using Texts = std::vector<std::string>;
using ByteArrayRef = SmartInterface<IByteArray, &IID_IByteArray>;

// "Key: value" lines of llvm-readobj: one map per block that starts with
// the line holding the opener.
std::vector<std::map<std::string, std::string>> readobjBlocks(const std::string& output, const std::string& opener) {
    // A block has no end here: lines go into the last block until the next opener, so the fields
    // of nested and following blocks land in it too. Lines before the first opener are dropped,
    // and emplace keeps the value a key got first.
    std::vector<std::map<std::string, std::string>> blocks;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(opener) != std::string::npos) {
            blocks.emplace_back();
            continue;
        }
        size_t first = line.find_first_not_of(' ');
        size_t flags = line.find(" [ (0x");
        // For "Characteristics [ (0x2102)" the key is the text before " [" and the value starts
        // three characters on, at "(0x2102)", which readobjNumber can read. This has to come
        // before the ": " test, which would drop a line without a colon.
        if (!blocks.empty() && flags != std::string::npos) {  // "Characteristics [ (0x2102)"; the first one counts
            blocks.back().emplace(line.substr(first, flags - first), line.substr(flags + 3));
            continue;
        }
        size_t colon = line.find(": ");
        if (blocks.empty() || colon == std::string::npos) continue;
        blocks.back().emplace(line.substr(first, colon - first), line.substr(colon + 2));
    }
    return blocks;
}

// A readobj number: "0x1F", "4096" or "text (0x1F)".
uint32_t readobjNumber(const std::string& value) {
    // The last "(0x" counts and the parse starts behind the bracket: "IMAGE_FILE_MACHINE_I386
    // (0x14C)" gives 0x14C, and stoul stops at the closing bracket.
    size_t open = value.rfind("(0x");
    if (open != std::string::npos) return static_cast<uint32_t>(std::stoul(value.substr(open + 1), nullptr, 16));
    // Base 0 lets the prefix choose: "0x1F" is 31 and "4096" is 4096. Text without a number at its
    // start makes stoul throw.
    return static_cast<uint32_t>(std::stoul(value, nullptr, 0));
}

// Our hexadecimal field text as a number; "..." (not there) as none.
bool ourNumber(Object* record, const std::string& name, uint32_t* out) {
    // On false, *out keeps what it held, so callers set a default before the call.
    std::string text = field(record, name);
    if (text.rfind("0x", 0) != 0) return false;
    *out = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

// at() checks the bounds, so an image shorter than its headers claim throws instead of being read
// past its end. The low byte comes first: 4C 01 00 00 gives 0x14C.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
void add16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void add32(std::vector<uint8_t>& b, uint32_t v) {
    add16(b, v & 0xFFFF);
    add16(b, v >> 16);
}

// Agreed fields out of those compared, with the first disagreements.
struct Score {
    int agreed = 0, compared = 0;
    std::string misses;
    void equal(uint64_t ours, uint64_t theirs, const std::string& what) {
        ++compared;
        if (ours == theirs) {
            ++agreed;
        } else if (misses.size() < 2000) {
            // The cap is tested before the text is added, so the list may end a little past 2000
            // characters; the two counters go on regardless.
            std::ostringstream text;
            text << what << ": ours 0x" << std::hex << ours << ", theirs 0x" << theirs << "\n";
            misses += text.str();
        }
    }
    void same(const std::string& ours, const std::string& theirs, const std::string& what) {
        ++compared;
        if (ours == theirs) ++agreed;
        else if (misses.size() < 2000) misses += what + ": ours '" + ours + "', theirs '" + theirs + "'\n";
    }
};

// Every group of that name below the node, in tree order.
void collectGroups(Object* node, const std::string& name, std::vector<Object*>* out, int depth = 0) {
    if (!node || depth > 6) return;
    for (Object* child : childrenOf(node)) {
        if (!ObjectVector::s_class.isKindOf(child)) continue;
        // A match is stored before its own children are walked, which gives tree order. The
        // pointers are borrowed, so the caller has to keep the root alive while it uses them.
        if (nameOf(child) == name) out->push_back(child);
        collectGroups(child, name, out, depth + 1);
    }
}

// The fixture files are built once for the suite in a fresh directory. s_haveTools turns true only
// after the directory, the tools and the builds all succeeded; each test fails at once when it is
// false.
class DebugDataPeerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerModelTestClasses();
        registerPERecords();
        registerPEParser(nullptr);
        // mkdtemp writes the directory's name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/mirovex-dbgpeer-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) return;
        s_dir = made;
        for (const char* tool : {"i686-w64-mingw32-gcc", "clang-14", "lld-link-14", "llvm-readobj-14", "llvm-pdbutil-14"})
            if (!haveTool(tool)) return;
        s_haveTools = buildFixtures();
    }
    static void TearDownTestSuite() {
        if (!s_dir.empty()) runTool({"rm", "-rf", s_dir}, "/dev/null");
    }
    static std::string path(const std::string& name) { return s_dir + "/" + name; }
    static void write(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
    static bool run(const std::vector<std::string>& args) { return runTool(args, path("log.txt")).ok(); }
    static std::string tool(const std::vector<std::string>& args) { return runTool(args, path("tool.txt")).output; }

    static bool buildFixtures() {
        // Three exports, two functions and one variable: SeparateDebugFileAgreesWithItsImage
        // counts on exactly three names.
        write("d.c",
              "__declspec(dllexport) int add(int a, int b) { return a + b; }\n"
              "__declspec(dllexport) int twice(int a) { return 2 * a; }\n"
              "__declspec(dllexport) int counter = 3;\n");
        // The free functions give procedure type records and Counter's methods give
        // member-function records, the two kinds that CodeViewSectionWalkAgreesWithPdbutil looks
        // for.
        write("cv.cpp",
              "struct Counter { int n; int step(int by) { return n += by; } static int zero() { return 0; } };\n"
              "int twice(int a) { return 2 * a; }\n"
              "double mix(double x, int y) { Counter c{y}; return x * c.step(twice(y)) + Counter::zero(); }\n");
        std::string gcc = "i686-w64-mingw32-gcc";
        // The order matters: d.obj has to exist before lld-link reads it. /debug makes lld-link
        // write a debug directory, and --build-id makes MinGW's ld write one.
        std::vector<std::vector<std::string>> steps = {
            {"clang-14", "--target=i686-pc-windows-msvc", "-g", "-gcodeview", "-c", path("d.c"), "-o", path("d.obj")},
            {"lld-link-14", "/debug", "/dll", "/noentry", "/nodefaultlib", "/machine:x86", "/out:" + path("d.dll"),
             path("d.obj")},
            {gcc, "-shared", "-Wl,--build-id", "-o", path("gd.dll"), path("d.c")},
            {"clang-14", "--target=i686-pc-windows-msvc", "-g", "-gcodeview", "-c", path("cv.cpp"), "-o",
             path("cv.obj")}};
        for (const auto& step : steps)
            if (!run(step)) return false;
        return true;
    }

    static SmartObject<ObjectExe> parseBytes(const std::vector<uint8_t>& bytes, int typeCode, const std::string& name) {
        OutputStreamPtr stream = newByteArrayStream();
        if (!bytes.empty()) stream->write(bytes.data(), 0, static_cast<int>(bytes.size()));
        ByteArrayRef array(stream.get());
        SmartObject<Object> result = PEParseAction::parse(typeCode, String(name.c_str()), array.get());
        // A result that is null or not an ObjectExe comes back as a null reference, which the
        // tests assert against.
        return SmartObject<ObjectExe>(dynamic_cast<ObjectExe*>(result.get()));
    }

    // The debug-directory record's fields against one readobj entry.
    static void compareEntry(Object* record, const std::map<std::string, std::string>& theirs, bool pointer,
                             Score* score) {
        for (const char* name : {"Characteristics", "TimeDateStamp", "MajorVersion", "MinorVersion", "SizeOfData",
                                 "AddressOfRawData", "PointerToRawData"}) {
            // makeDbg moves the debug data and rewrites this pointer, so in the separate file it
            // cannot equal the image's. The other six fields are copied as they are.
            if (!pointer && std::string(name) == "PointerToRawData") continue;
            uint32_t ours = 0;
            bool there = ourNumber(record, name, &ours);
            // A field that is not there counts as 0xDEADDEAD, so it shows as a disagreement and
            // cannot pass as a zero that happens to match.
            score->equal(there ? ours : 0xDEADDEAD, readobjNumber(theirs.at(name)), name);
        }
        score->same(field(record, "Type"), "TYPE_CODEVIEW", "Type");
        score->equal(readobjNumber(theirs.at("Type")), 2, "readobj type");
    }

    static std::vector<uint8_t> makeDbg(const std::vector<uint8_t>& image, const std::vector<std::string>& exports);

    static std::string s_dir;
    static bool s_haveTools;
};

std::string DebugDataPeerTest::s_dir;
bool DebugDataPeerTest::s_haveTools = false;

// A separate debug file as a linker's helper would split it off the image:
// the image's header values, its section table, its exported names, and
// its debug directory with each entry's data copied after it, followed by
// a misc entry naming the image.
std::vector<uint8_t> DebugDataPeerTest::makeDbg(const std::vector<uint8_t>& image,
                                                const std::vector<std::string>& exports) {
    uint32_t pe = le32(image, 0x3C);
    // The 20-byte COFF header follows the 4-byte signature. Its word at 16 is the size of the
    // optional header, and the section table starts right after that.
    size_t coff = pe + 4, optional = coff + 20;
    uint16_t sections = le16(image, coff + 2);
    size_t table = optional + le16(image, coff + 16);
    // In a PE32 optional header the data directories start at 96 with 8 bytes each. The debug
    // directory has index 6, so its address is at 144 and its size at 148. PE32+ starts them at
    // 112, so this reads 32-bit images only.
    uint32_t debugRva = le32(image, optional + 96 + 6 * 8), debugSize = le32(image, optional + 96 + 6 * 8 + 4);
    uint32_t debugOffset = 0;
    for (uint16_t i = 0; i < sections; ++i) {
        size_t h = table + 40 * i;
        uint32_t va = le32(image, h + 12), size = le32(image, h + 8), raw = le32(image, h + 20);
        // Turns the address into a file offset: in a section at 0x2000 whose bytes start at 0x600,
        // the address 0x201C becomes 0x600 + 0x1C = 0x61C.
        if (debugRva >= va && debugRva < va + size) debugOffset = raw + (debugRva - va);
    }
    std::vector<uint8_t> names;
    for (const std::string& name : exports) {
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
    }
    uint32_t entries = debugSize / 28;
    std::vector<uint8_t> dbg;
    // The order of the writes fixes each field's place: 8 bytes up to Characteristics, then eight
    // dwords, which puts the section count at 24, the size of the names at 28 and the directory's
    // size at 32. "DI" reads back as the word 0x4944.
    dbg.push_back('D'), dbg.push_back('I');
    add16(dbg, 0);
    add16(dbg, le16(image, coff));                          // Machine
    add16(dbg, le16(image, coff + 18));                     // Characteristics
    add32(dbg, le32(image, coff + 4));                      // TimeDateStamp
    add32(dbg, le32(image, optional + 64));                 // CheckSum
    add32(dbg, le32(image, optional + 28));                 // ImageBase
    add32(dbg, le32(image, optional + 56));                 // SizeOfImage
    add32(dbg, sections);
    add32(dbg, static_cast<uint32_t>(names.size()));
    // The size includes the added misc entry: one entry in the image gives 2 * 28 = 56 bytes.
    add32(dbg, (entries + 1) * 28);
    add32(dbg, le32(image, optional + 32));                 // SectionAlignment
    // 40 bytes are written so far; zeros fill the header up to 48, where the section table starts.
    dbg.resize(48, 0);
    dbg.insert(dbg.end(), image.begin() + table, image.begin() + table + 40 * sections);
    dbg.insert(dbg.end(), names.begin(), names.end());
    size_t directory = dbg.size();
    // The whole directory is reserved before any data is appended, so the offsets taken from
    // dbg.size() below are final.
    dbg.resize(directory + (entries + 1) * 28, 0);
    for (uint32_t e = 0; e < entries; ++e) {
        size_t from = debugOffset + 28 * e, to = directory + 28 * e;
        std::copy(image.begin() + from, image.begin() + from + 28, dbg.begin() + to);
        uint32_t size = le32(image, from + 16), pointer = le32(image, from + 24);
        uint32_t moved = static_cast<uint32_t>(dbg.size());
        dbg.insert(dbg.end(), image.begin() + pointer, image.begin() + pointer + size);
        // The dword at 24 of an entry is its file pointer, which now has to name the copy's place
        // in the new file. The address at 20 keeps the image's value.
        for (int i = 0; i < 4; ++i) dbg[to + 24 + i] = static_cast<uint8_t>(moved >> (8 * i));
    }
    // The misc entry: DataType 1 (the image's name), 8-bit text.
    std::vector<uint8_t> misc;
    add32(misc, 1);
    add32(misc, 20);
    // The fixed part takes 12 bytes; "d.dll" fills 12 to 16 and zeros pad the record to the 20
    // bytes its length field states.
    misc.resize(12, 0);
    for (char c : std::string("d.dll")) misc.push_back(static_cast<uint8_t>(c));
    misc.resize(20, 0);
    size_t to = directory + 28 * entries;
    std::vector<uint8_t> entry;
    add32(entry, 0), add32(entry, 0), add16(entry, 0), add16(entry, 0), add32(entry, 4);
    // The pointer is the present end of dbg, where the misc bytes are appended below, so nothing
    // else may be added to dbg in between.
    add32(entry, static_cast<uint32_t>(misc.size())), add32(entry, 0), add32(entry, static_cast<uint32_t>(dbg.size()));
    std::copy(entry.begin(), entry.end(), dbg.begin() + to);
    dbg.insert(dbg.end(), misc.begin(), misc.end());
    return dbg;
}

// The images' debug directories: one group per entry, its record alone
// (the data lies in the file, outside the directory's bytes).
TEST_F(DebugDataPeerTest, ImageDebugDirectoriesAgreeWithReadobj) {
    if (!s_haveTools) FAIL() << "MinGW, clang-14, lld-link-14 or LLVM tools missing (scripts/setup.sh installs it)";
    for (const char* name : {"d.dll", "gd.dll"}) {
        SmartObject<ObjectExe> root = parseBytes(readFileBytes(path(name)), 27, name);
        ASSERT_NE(root.get(), nullptr) << name;
        auto theirs = readobjBlocks(tool({"llvm-readobj-14", "--coff-debug-directory", path(name)}), "DebugEntry {");
        std::vector<Object*> groups;
        collectGroups(root, "Debug", &groups);
        ASSERT_EQ(groups.size(), 1u) << name;
        Score score;
        Texts entries = childTexts(groups[0]);
        // The counts are scored first and the loop stops at the shorter list, so a missing entry
        // is reported and never indexed.
        score.equal(entries.size(), theirs.size(), "entry count");
        for (size_t i = 0; i < entries.size() && i < theirs.size(); ++i) {
            Object* group = childAt(groups[0], i);
            score.same(entries[i], "CodeView", "group name");
            score.same(childTexts(group).size() == 1 ? childTexts(group)[0] : "?", "PEDebugDirectory", "group");
            compareEntry(childAt(group, 0), theirs[i], true, &score);
        }
        EXPECT_EQ(score.agreed, score.compared) << name << "\n" << score.misses;
        // One entry makes 12 comparisons (the count, two names, seven fields, two types). Two
        // empty directories would agree with a single comparison, and this floor fails them.
        EXPECT_GT(score.compared, 8) << name;
    }
}

// A separate debug file made from the lld-link DLL: header, sections,
// exported names and debug data against llvm-readobj on the DLL.
TEST_F(DebugDataPeerTest, SeparateDebugFileAgreesWithItsImage) {
    if (!s_haveTools) FAIL() << "MinGW, clang-14, lld-link-14 or LLVM tools missing (scripts/setup.sh installs it)";
    std::vector<uint8_t> image = readFileBytes(path("d.dll"));
    auto exportBlocks = readobjBlocks(tool({"llvm-readobj-14", "--coff-exports", path("d.dll")}), "Export {");
    std::vector<std::string> exports;
    for (auto& e : exportBlocks)
        if (!e["Name"].empty()) exports.push_back(e["Name"]);
    ASSERT_EQ(exports.size(), 3u);
    std::vector<uint8_t> dbg = makeDbg(image, exports);
    SmartObject<ObjectExe> root = parseBytes(dbg, 31, "d.dbg");
    ASSERT_NE(root.get(), nullptr);
    EXPECT_EQ(root->m_pModel, nullptr);
    // The names and their order are asserted because the code below reaches these children by
    // position, 0 to 3.
    ASSERT_EQ(childTexts(root), (Texts{"SeparateDebugHeader", "Sections", "Exported Names", "Debug"}));
    Score score;

    // The optional header's lines follow without a new opener, so ImageBase, SizeOfImage and
    // SectionAlignment end up in this same block.
    auto headers = readobjBlocks(tool({"llvm-readobj-14", "--file-headers", path("d.dll")}), "ImageFileHeader {");
    ASSERT_FALSE(headers.empty());
    const auto& h = headers[0];
    Object* header = childAt(root, 0);
    score.same(field(header, "Signature"), "0x4944", "Signature");
    for (auto [ours, theirs] : std::vector<std::pair<const char*, const char*>>{
             {"Machine", "Machine"}, {"TimeDateStamp", "TimeDateStamp"}, {"NumberOfSections", "SectionCount"},
             {"Characteristics", "Characteristics"}, {"ImageBase", "ImageBase"}, {"SizeOfImage", "SizeOfImage"},
             {"SectionAlignment", "SectionAlignment"}}) {
        uint32_t value = 0;
        bool there = ourNumber(header, ours, &value);
        score.equal(there ? value : 0xDEADDEAD, readobjNumber(h.at(theirs)), ours);
    }

    auto sections = readobjBlocks(tool({"llvm-readobj-14", "--sections", path("d.dll")}), "Section {");
    Object* ourSections = childAt(root, 1);
    score.equal(childTexts(ourSections).size(), sections.size(), "section count");
    for (size_t i = 0; i < sections.size() && i < childTexts(ourSections).size(); ++i) {
        const auto& s = sections[i];
        Object* section = childAt(ourSections, i);
        // readobj prints the name and then its bytes in brackets, so the text is cut at the first
        // space.
        score.same(nameOf(section), s.at("Name").substr(0, s.at("Name").find(' ')), "section name");
        Object* record = childAt(section, 0);
        for (auto [ours, theirs] : std::vector<std::pair<const char*, const char*>>{
                 {"VirtualSize", "VirtualSize"}, {"VirtualAddress", "VirtualAddress"},
                 {"SizeOfRawData", "RawDataSize"}, {"PointerToRawData", "PointerToRawData"}}) {
            uint32_t value = 0;
            bool there = ourNumber(record, ours, &value);
            score.equal(there ? value : 0xDEADDEAD, readobjNumber(s.at(theirs)), nameOf(section) + " " + ours);
        }
    }
    Texts names = childTexts(childAt(root, 2));
    score.equal(names.size(), exports.size(), "exported names");
    for (size_t i = 0; i < names.size() && i < exports.size(); ++i) score.same(names[i], exports[i], "exported name");

    auto theirs = readobjBlocks(tool({"llvm-readobj-14", "--coff-debug-directory", path("d.dll")}), "DebugEntry {");
    // The linker wrote one entry; with the misc entry that makeDbg adds, the tree has to show two
    // groups.
    ASSERT_EQ(theirs.size(), 1u);
    Object* debug = childAt(root, 3);
    ASSERT_EQ(childTexts(debug), (Texts{"CodeView", "Misc"}));
    Object* codeView = childAt(debug, 0);
    ASSERT_EQ(childTexts(codeView), (Texts{"PEDebugDirectory", "Signature = RSDS", "PEDebugCodeView"}));
    compareEntry(childAt(codeView, 0), theirs[0], false, &score);
    uint32_t signature = 0;
    ourNumber(childAt(codeView, 2), "signature", &signature);
    score.equal(signature, readobjNumber(theirs[0].at("PDBSignature")), "PDBSignature");
    EXPECT_EQ(childTexts(childAt(debug, 1)), (Texts{"PEDebugDirectory", "PEDebugMisc", "d.dll"}));
    EXPECT_EQ(score.agreed, score.compared) << score.misses;
    EXPECT_GT(score.compared, 20);
}

// ".debug$T": after the signature, records of a length word and a kind
// word. The walk's decoded records (kinds 0x1007-0x100B: here procedure
// and member-function types) are those llvm-pdbutil lists, with the same
// sizes, in the same order.
TEST_F(DebugDataPeerTest, CodeViewSectionWalkAgreesWithPdbutil) {
    if (!s_haveTools) FAIL() << "MinGW, clang-14, lld-link-14 or LLVM tools missing (scripts/setup.sh installs it)";
    SmartObject<ObjectExe> root = parseBytes(readFileBytes(path("cv.obj")), 29, "cv.obj");
    ASSERT_NE(root.get(), nullptr);
    std::vector<Object*> sections;
    // std::function lets the lambda call itself. Section entries are not entered, whatever their
    // name; other groups are searched down to depth 4.
    std::function<void(Object*, int)> find = [&](Object* node, int depth) {
        if (depth > 4) return;
        for (Object* child : childrenOf(node)) {
            if (auto* entry = dynamic_cast<ObjectPESectionEntry*>(child)) {
                if (str(entry->m_text) == ".debug$T") sections.push_back(child);
            } else if (ObjectVector::s_class.isKindOf(child)) {
                find(child, depth + 1);
            }
        }
    };
    find(root, 0);
    ASSERT_EQ(sections.size(), 1u);
    std::vector<std::pair<uint32_t, uint32_t>> ours;  // kind, size
    for (Object* child : childrenOf(sections[0])) {
        std::string name = nameOf(child);
        if (name != "CVPublicSymbol32" && name != "CVProcSymbol32") continue;
        uint32_t kind = 0, length = 0;
        ourNumber(child, "reclen", &length);
        std::string type = field(child, "rectyp");
        // The walk shows these records under symbol names, while in a type section 0x1008 and
        // 0x1009 are a procedure and a member function. Any other text becomes 0, which no peer
        // record has, so it shows as a difference.
        kind = type == "S_GDATA_32" ? 0x1008 : type == "S_PUB_32" ? 0x1009 : 0;
        // reclen leaves out its own two bytes and pdbutil's size counts them: a reclen of 14 is a
        // size of 16.
        ours.emplace_back(kind, length + 2);
    }
    std::vector<std::pair<uint32_t, uint32_t>> theirs;
    std::istringstream lines(tool({"llvm-pdbutil-14", "dump", "--types", path("cv.obj")}));
    std::string line;
    while (std::getline(lines, line)) {
        size_t sizeAt = line.find("[size = ");
        if (sizeAt == std::string::npos) continue;
        uint32_t size = static_cast<uint32_t>(std::stoul(line.substr(sizeAt + 8)));
        if (line.find("| LF_PROCEDURE ") != std::string::npos) theirs.emplace_back(0x1008, size);
        if (line.find("| LF_MFUNCTION ") != std::string::npos) theirs.emplace_back(0x1009, size);
    }
    // Without this floor two empty lists would agree.
    EXPECT_GE(theirs.size(), 3u);
    EXPECT_EQ(ours, theirs);
}

}  // namespace

}  // namespace DebugDataPeerTestLocal
