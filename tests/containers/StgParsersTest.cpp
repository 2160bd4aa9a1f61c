// New compound files, the folder-tree parser and the structure view, with
// olefile and gsf as the readers we did not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "FileSizeLimit.h"
#include "PropertyDump.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "containers/StgParsers.h"
#include "filesets/MemFileSet.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"

namespace StgParsersTestLocal {

namespace {

using namespace StgLayout;

// Registration waits for SetUp, which gtest runs once after static initialisation and before the
// first test, so the parser, file set and engine classes are registered by the time a test calls
// makeObject.
class StgParsersEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerStgEngineClasses();
    }
};
// The variable exists for its initialiser: the environment has to be added before RUN_ALL_TESTS
// starts. gtest takes ownership of the object, so nothing here may delete it.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new StgParsersEnvironment);

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Gathers a little-endian value from its highest byte down: 02 00 00 00 gives 2. The cast to
// uint8_t keeps a byte of 0x80 or more from sign-extending over the bits already gathered. The
// range at to at + 3 must lie inside bytes.
uint32_t u32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The stream goes back through file so that it stays open after the return, while the caller looks
// at the parsed tree. Bytes the parser does not accept give a null result, so callers test it
// before use.
SmartObject<Object> parseWith(ParserByteArray* parser, const std::string& path, InputStreamPtr& file) {
    file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(file.get());
    parser->setByteArray(bytes.get());
    return parser->parse(String(path.c_str()));
}

// Keeps the text before the first space, so a label such as "b.bin 0x1770" yields "b.bin"; a label
// without a space stays whole, because find then returns npos. A null child list gives an empty
// result. The cast is unchecked: node must be an ObjectCollection.
std::vector<std::string> childNames(Object* node) {
    std::vector<std::string> names;
    SmartObject<VectorObject> children = static_cast<ObjectCollection*>(node)->getChildren();
    for (int i = 0; children && i < children->size(); ++i) {
        Object* child = static_cast<Object*>(children->get(i));
        std::string text = child->toString().c_str();
        names.push_back(text.substr(0, text.find(' ')));
    }
    return names;
}

// directory_iterator promises no order, so the names are sorted before they are compared with a
// literal list.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file is made a compound file only while it holds nothing, and only
// whole: bytes in it are never cut, and a write that fails (a full disk)
// leaves the file as it was, with nothing beside it.
TEST(StgParsersTest, ANewCompoundFileNeverTakesTheBytesOfAFileNorLeavesHalfOfOne) {
    TempDir dir;
    std::string full = dir / "notes.stg";
    TempDir::write(full, "the user's own bytes\n");
    EXPECT_FALSE(createStgFile(String(full.c_str())));
    EXPECT_EQ(TempDir::read(full), "the user's own bytes\n");

    std::string empty = dir / "empty.stg";
    TempDir::write(empty, "");
    {
        // The limit is half the 2048 bytes of a new file, so the file cannot be written whole. The
        // block ends the limit before the creation below that has to succeed.
        FileSizeLimit diskFull(1024);
        EXPECT_FALSE(createStgFile(String(empty.c_str())));
    }
    EXPECT_EQ(TempDir::read(empty), "");
    // A temporary file left behind by the failed attempt would show up here as a third name.
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"empty.stg", "notes.stg"}));

    // Made: the file under its own name is the compound file's live backing.
    SmartObject<ObjectStg> stg = createStgFile(String(empty.c_str()));
    ASSERT_TRUE(stg);
    // Read while stg is still held, so the signature has to be visible under the file's name
    // already and not just after the object is released.
    EXPECT_EQ(TempDir::read(empty).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"empty.stg", "notes.stg"}));
}

TEST(StgParsersTest, ANewFileIsTwoKilobytesThatOlefileAndGsfOpen) {
    TempDir dir;
    std::string path = dir / "new.stg";
    {
        SmartObject<ObjectStg> stg = createStgFile(String(path.c_str()));
        ASSERT_TRUE(stg);
        RootStgFileSet* root = rootFileSetOf(stg);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getFileCount() + root->getFileSetCount(), 0);
    }
    std::string bytes = TempDir::read(path);
    // A 512-byte header and three 512-byte sectors: the table at 512, the directory at 1024 and
    // the mini table at 1536. Sector n starts at (n + 1) * 512, which puts the header's sector 2
    // at 1536.
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(u32(bytes, kFirstMiniTableSector), 2u);
    EXPECT_EQ(u32(bytes, kMiniTableCount), 1u);
    EXPECT_EQ(bytes.substr(1536), std::string(512, '\xff'));
    EXPECT_EQ(u32(bytes, 512), kFatSect);
    EXPECT_EQ(u32(bytes, 516), kEndOfChain);
    EXPECT_EQ(u32(bytes, 520), kEndOfChain);  // the mini table's sector
    // "Root Entry" in slot 0, no chain, size 0; three unused slots.
    EXPECT_EQ(bytes.substr(1024, 4), std::string("R\0o\0", 4));
    EXPECT_EQ(bytes[1024 + kType], char(kTypeRoot));
    EXPECT_EQ(u32(bytes, 1024 + kStartSector), kFreeSect);
    EXPECT_EQ(u32(bytes, 1024 + kSize), 0u);
    // Directory entries are 128 bytes, four to a sector, so slots 1 to 3 fill the remaining 384
    // bytes.
    EXPECT_EQ(bytes.substr(1024 + 128, 384), std::string(384, '\0'));
    if (runProgram({python(), "-c", "import olefile"}, ProgramErrors::discarded).ok()) {
        ProgramResult listed = runProgram({python(), "-c", "import sys,olefile\nprint(olefile.OleFileIO(sys.argv[1]).listdir())", path},
                                          ProgramErrors::merged);
        EXPECT_TRUE(listed.ok()) << listed.output;
        // Error output is merged into the listing, so a warning from olefile would break this
        // comparison too.
        EXPECT_EQ(listed.output, "[]\n");
    }

    // The parser gives the file with its one child, the empty "Storage".
    InputStreamPtr file;
    SmartObject<ParserStg> parser = makeObject<ParserStg>();
    SmartObject<Object> parsed = parseWith(parser, path, file);
    ObjectStg* stg = dynamic_cast<ObjectStg*>(parsed.get());
    ASSERT_TRUE(stg);
    EXPECT_EQ(childNames(stg), (std::vector<std::string>{"Storage"}));
    EXPECT_EQ(rootFileSetOf(stg)->getFileCount(), 0);

    // The structure view: header, one table part, the mini table, one entry.
    SmartObject<ViewerStg> viewer = makeObject<ViewerStg>();
    InputStreamPtr again;
    SmartObject<Object> view = parseWith(viewer, path, again);
    ASSERT_TRUE(view);
    std::vector<std::string> names = childNames(view);
    // Stops the test before begin() + 4 could pass the end. The first name, the header's, is left
    // out of the comparison below.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.begin() + 4), (std::vector<std::string>{"FAT", "Mini", "Directory"}));
    std::string dump;
    for (const std::string& line : dumpProperties(view)) dump += line + "\n";
    EXPECT_NE(dump.find("dll_version"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ROOT"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Streams"), std::string::npos);
}

TEST(StgParsersTest, TheViewShowsTheStreamsOfAFileOfGsf) {
    if (!programExists("/usr/bin/gsf")) FAIL() << "gsf is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    TempDir::write(dir / "a.txt", "alpha");
    // 6000 bytes is above the 4096-byte cutoff, so this stream has its own sectors while the five
    // bytes of a.txt belong in the mini stream. 6000 is the 0x1770 looked for in the dump.
    TempDir::write(dir / "b.bin", std::string(6000, 'b'));
    ASSERT_TRUE(runProgram({"gsf", "createole", dir / "t.ole", dir / "a.txt", dir / "b.bin"}, ProgramErrors::discarded).ok());
    SmartObject<ViewerStg> viewer = makeObject<ViewerStg>();
    InputStreamPtr file;
    SmartObject<Object> view = parseWith(viewer, dir / "t.ole", file);
    ASSERT_TRUE(view);
    std::vector<std::string> names = childNames(view);
    EXPECT_NE(std::find(names.begin(), names.end(), "Streams"), names.end());
    std::string dump;
    for (const std::string& line : dumpProperties(view)) dump += line + "\n";
    EXPECT_NE(dump.find("b.bin 0x1770"), std::string::npos) << dump;
    // Not a compound file: no result from either parser.
    TempDir::write(dir / "plain.txt", std::string(600, 'x'));
    SmartObject<ParserStg> parser = makeObject<ParserStg>();
    InputStreamPtr plain;
    // 600 bytes is longer than a 512-byte header, so the refusal cannot come from a file that is
    // too short to hold one.
    EXPECT_FALSE(parseWith(parser, dir / "plain.txt", plain));
    SmartObject<ViewerStg> plainViewer = makeObject<ViewerStg>();
    EXPECT_FALSE(parseWith(plainViewer, dir / "plain.txt", plain));
}

}  // namespace

}  // namespace StgParsersTestLocal
