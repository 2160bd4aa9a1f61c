// A compound file as a folder tree: read as olefile reads it, and changed
// through the file-set operations (create, write, rename, move, copy,
// delete) into a file that olefile and gsf read back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "containers/StgFileSet.h"
#include "filesets/MemFileSet.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace StgFileSetTestLocal {

namespace {

using Lines = std::vector<std::string>;
using namespace StgLayout;

// Each test makes a compound file in a temporary directory with gsf or msibuild, then opens it
// with openTree. The tree is flattened into sorted text lines, one for a folder and one for a
// stream with its size and CRC-32. ourListing and oracleListing give the same line format, so
// comparing two vectors checks names, nesting and contents at once. Tests that change a file do so
// in an inner scope, which releases the opened tree before the path is read again. The file-set
// and storage classes must be registered before a tree is opened, which the environment does ahead
// of the first test.
class StgFileSetEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerStgClasses();
        registerStgFileSetClasses();
    }
};
// This runs during static initialisation, before main; googletest takes ownership of the
// environment and calls SetUp before the first test.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new StgFileSetEnvironment);

// haveOlefile and oracleListing must ask the same interpreter, since a module installed for one
// Python may be absent from another.
std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// The import itself is the check: Python exits with a non-zero status when the module can't be
// loaded.
bool haveOlefile() { return runProgram({python(), "-c", "import olefile"}, ProgramErrors::discarded).ok(); }

// The checksum is written as an unsigned decimal, the way Python 3 prints zlib.crc32, so the text
// can be compared with the oracle's. No bytes give "0".
std::string crcText(const std::string& bytes) {
    return std::to_string(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A read result of zero or less ends the loop, so the string holds what arrived up to then.
std::string readAll(InputStream* stream) {
    std::string bytes;
    unsigned char buffer[4096];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

// Members are destroyed in reverse order, so the references to the tree, the storage and the input
// stream are let go in that order. Keep the declarations this way round.
struct Opened {
    InputStreamPtr file;
    SmartObject<ObjectStg> stg;
    SmartObject<RootStgFileSet> root;
};

// The order matters: the header is bound before the directory is read, and the root is set up on a
// storage whose directory is already there. If the header can't be bound, the answer is an empty
// Opened, so callers test root before using it.
Opened openTree(const std::string& path) {
    Opened opened;
    opened.file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(opened.file.get());
    opened.stg = makeObject<ObjectStg>();
    opened.stg->init(String(path.c_str()), bytes.get());
    if (!opened.stg->bindHeader()) return Opened();
    opened.stg->readDirectory();
    opened.root = makeObject<RootStgFileSet>(String("Storage"));
    opened.root->init(opened.stg);
    opened.stg->addObject(opened.root);
    return opened;
}

// Walks depth first, adding a folder's line before those of its contents. The prefix carries the
// path so far: inside "Archive/" the child Docs gives the line "Archive/Docs/", which is then the
// prefix for its own children.
void listTree(FileSet* set, const std::string& prefix, Lines& lines) {
    if (LinkedListObject* sets = set->getFileSets()) {
        // getNext answers the entry at pos and moves pos on, so the loop header has no step of its
        // own.
        for (__Position* pos = sets->getFirstEntry(); pos;) {
            FileSet* child = static_cast<FileSet*>(sets->getNext(pos));
            lines.push_back(prefix + child->m_strDirName.c_str() + "/");
            listTree(child, prefix + child->m_strDirName.c_str() + "/", lines);
        }
    }
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            InputStreamPtr stream = file->getInputStream();
            // A file without a stream is listed like an empty one, with size 0 and CRC 0.
            std::string bytes = stream ? readAll(stream.get()) : std::string();
            lines.push_back(prefix + file->m_strFileName.c_str() + " " + std::to_string(bytes.size()) + " " + crcText(bytes));
        }
    }
}

Lines ourListing(const std::string& path) {
    Opened opened = openTree(path);
    Lines lines;
    // A file that fails to open gives an empty list, which differs from any oracle listing with
    // entries.
    if (opened.root) listTree(opened.root, "", lines);
    // Sorting by bytes removes the order in which the directory is walked, which the two readers
    // need not share.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The script prints a storage as its path and a slash, and a stream as path, length and CRC-32.
// Its output is forced to UTF-8 so that names outside ASCII match the bytes of the tree's names
// whatever the locale.
Lines oracleListing(const std::string& path) {
    ProgramResult result = runProgram(
        {python(), "-c",
         "import sys,olefile,zlib\no=olefile.OleFileIO(sys.argv[1])\n"
         "for e in o.listdir(streams=True,storages=True):\n"
         "  p='/'.join(e)\n"
         "  if o.get_type(e)==olefile.STGTY_STORAGE: print(p+'/')\n"
         "  else:\n"
         "    d=o.openstream(e).read(); print(p,len(d),zlib.crc32(d))\n",
         path},
        ProgramErrors::merged, {"PYTHONIOENCODING=utf-8"});
    EXPECT_TRUE(result.ok()) << result.output;
    Lines lines;
    size_t start = 0;
    // Only text that ends in a newline becomes a line; print ends each entry with one.
    for (size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(result.output.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, so a failure here is
// recorded while the calling test runs on.
void writeFile(DataFile* file, const std::string& bytes) {
    OutputStreamPtr out = file->getOutputStream();
    ASSERT_TRUE(out);
    out->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    out->close();
}

// Repeatable bytes: the product wraps at 32 bits and its top byte is kept. With seed 1 the first
// bytes are 0x9E and 0x3C. A seed one higher gives the same sequence shifted by one byte, not an
// unrelated one.
std::string noiseOf(int size, uint32_t seed) {
    std::string noise;
    for (int i = 0; i < size; ++i) noise += static_cast<char>(((i + seed) * 2654435761u) >> 24);
    return noise;
}

TEST(StgFileSetTest, AFileOfGsfReadsAsOlefileReadsIt) {
    // A missing tool fails the test instead of skipping it, and FAIL leaves the test at once.
    if (!haveOlefile() || !programExists("/usr/bin/gsf")) FAIL() << "olefile or gsf is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    runProgram({"mkdir", "-p", dir / "tree/Sub/Deeper"});
    TempDir::write(dir / "tree/a.txt", "hello file set\n");
    TempDir::write(dir / "tree/Sub/noise.bin", noiseOf(9000, 1));
    TempDir::write(dir / "tree/Sub/Deeper/small.txt", std::string(300, 's'));
    ASSERT_TRUE(runProgram({"gsf", "createole", dir / "t.ole", dir / "tree/a.txt", dir / "tree/Sub"}, ProgramErrors::discarded).ok());
    EXPECT_EQ(ourListing(dir / "t.ole"), oracleListing(dir / "t.ole"));
    Opened opened = openTree(dir / "t.ole");
    ASSERT_TRUE(opened.root);
    EXPECT_STREQ(opened.root->m_strDirName.c_str(), "Storage");
    DataFile* a = opened.root->findFile(String("a.txt"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getLength(), 15);
    EXPECT_TRUE(a->isReadOnly());
}

// Streams written through the tree land in the mini stream or in sectors
// by their size, rewrites move them between the two and cut their chains,
// and folders keep their contents when moved and copied.
TEST(StgFileSetTest, ChangesThroughTheTreeReadBackInOlefileAndGsf) {
    if (!haveOlefile() || !programExists("/usr/bin/gsf")) FAIL() << "olefile or gsf is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    TempDir::write(dir / "seed.txt", "seed");
    std::string path = dir / "work.ole";
    ASSERT_TRUE(runProgram({"gsf", "createole", path, dir / "seed.txt"}, ProgramErrors::discarded).ok());
    // The sizes lie on both sides of the format's usual 4096-byte cutoff: 700 bytes belong in the
    // mini stream, 5000 and 20000 in regular sectors.
    std::string big = noiseOf(20000, 2), small = noiseOf(700, 3), medium = noiseOf(5000, 4);
    {
        Opened opened = openTree(path);
        ASSERT_TRUE(opened.root);
        RootStgFileSet* root = opened.root;
        FileSet* docs = root->getOrCreateFileSet(String("Docs"));
        ASSERT_TRUE(docs);
        FileSet* inner = docs->getOrCreateFileSet(String("Inner"));
        ASSERT_TRUE(inner);
        writeFile(docs->getOrCreateFile(String("big.bin")), big);
        writeFile(inner->getOrCreateFile(String("small.bin")), small);
        DataFile* shrinking = root->getOrCreateFile(String("shrinking"));
        writeFile(shrinking, big);
        writeFile(shrinking, small);  // regular sectors to the mini stream
        DataFile* growing = root->getOrCreateFile(String("growing"));
        writeFile(growing, small);
        writeFile(growing, medium);  // the mini stream to regular sectors
        DataFile* gone = root->getOrCreateFile(String("gone"));
        writeFile(gone, medium);
        // Deletion takes two calls, one to the file's type and one to the folder that lists it.
        // The wanted lines below have no entry for this name.
        gone->getType()->deleteFile(gone);
        root->removeFile(gone);
        root->getType()->renameFile(root->findFile(String("seed.txt")), String("renamed.txt"));
        // A folder moved with its contents, then copied back from a memory tree.
        FileSet* archive = root->getOrCreateFileSet(String("Archive"));
        // The destination is the first argument and the folder to move the second, so Docs ends up
        // as Archive/Docs.
        ASSERT_TRUE(root->getType()->moveFileSet(archive, docs));
        SmartObject<RootMemFileSet> memory = makeObject<RootMemFileSet>(String("/mem"), nullptr);
        SmartObject<MemFileSet> memSub = makeObject<MemFileSet>(String("memsub"));
        memory->addFileSet(memSub);
        SmartObject<MemDataFile> memFile = makeObject<MemDataFile>(String("copied.txt"));
        memFile->copyData(reinterpret_cast<const unsigned char*>("copied bytes"), 12);
        memSub->addFile(memFile);
        // False does not mean that nothing was done: the wanted lines include memsub/ and its
        // file, so the contents are written although the call answers false. The same holds for
        // copied.txt in the next call.
        EXPECT_FALSE(root->getType()->moveFileSet(root, memSub));
        EXPECT_FALSE(root->getType()->moveFile(archive, memFile));
        // Refusals: a name taken, a folder into itself.
        EXPECT_EQ(root->getType()->createDataFile(String("RENAMED.TXT"), root), nullptr);
        // The destination Docs now lies inside Archive, so accepting this would make Archive its
        // own descendant and cut both off from the root.
        EXPECT_FALSE(root->getType()->moveFileSet(archive->findFileSet(String("Docs")), archive));
    }
    Lines expected = oracleListing(path);
    EXPECT_EQ(ourListing(path), expected);
    // Kept by hand in the byte order that the sort gives, capitals before small letters:
    // "Archive/Docs/Inner/" comes before "Archive/Docs/big.bin". A new entry has to go in its
    // sorted place.
    Lines wanted = {"Archive/",
                    "Archive/Docs/",
                    "Archive/Docs/Inner/",
                    "Archive/Docs/Inner/small.bin 700 " + crcText(small),
                    "Archive/Docs/big.bin 20000 " + crcText(big),
                    "Archive/copied.txt 12 " + crcText("copied bytes"),
                    "growing 5000 " + crcText(medium),
                    "memsub/",
                    "memsub/copied.txt 12 " + crcText("copied bytes"),
                    "renamed.txt 4 " + crcText("seed"),
                    "shrinking 700 " + crcText(small)};
    EXPECT_EQ(expected, wanted);
    EXPECT_EQ(runProgramOutput({"gsf", "cat", path, "Archive/Docs/big.bin"}), big);
    // The shrunk stream's sectors were freed and reused: the file did not
    // keep every byte ever written.
    EXPECT_LT(TempDir::read(path).size(), 20000u * 2 + 5000 * 3 + 8192);
}

TEST(StgFileSetTest, CompressedStreamsAreDeflatedAndInflated) {
    TempDir dir;
    TempDir::write(dir / "seed.txt", "seed");
    std::string path = dir / "packed.ole";
    if (!programExists("/usr/bin/gsf")) FAIL() << "gsf is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(runProgram({"gsf", "createole", path, dir / "seed.txt"}, ProgramErrors::discarded).ok());
    std::string text(30000, 'p');
    {
        Opened opened = openTree(path);
        ASSERT_TRUE(opened.root);
        opened.stg->setWritable(true);
        // Set before the new stream is created; seed.txt was already stored by gsf without it.
        opened.stg->setCompressed(true);
        writeFile(opened.root->getOrCreateFile(String("packed.txt")), text);
    }
    Opened opened = openTree(path);
    ASSERT_TRUE(opened.root);
    DataFile* packed = opened.root->findFile(String("packed.txt"));
    ASSERT_TRUE(packed);
    // The length is that of the stored, deflated data, not the 30000 bytes of text; a run of one
    // repeated byte shrinks to far less than 1000.
    EXPECT_LT(packed->getLength(), 1000);
    InputStreamPtr in = packed->getInputStream();
    ASSERT_TRUE(in);
    // setCompressed is not called on this second opening, so inflating must not depend on the
    // caller asking for it.
    EXPECT_EQ(readAll(in.get()), text);
    // A stream stored plain must still come back unchanged beside a deflated one.
    InputStreamPtr seed = opened.root->findFile(String("seed.txt"))->getInputStream();
    EXPECT_EQ(readAll(seed.get()), "seed");
}

// An installer database of msibuild: its table streams are named in 16-bit
// characters above U+3800. Every stream is a node of its own, under its
// characters in UTF-8, and reads the size and CRC-32 olefile reads.
TEST(StgFileSetTest, AnMsiOfMsibuildHasEveryStreamUnderItsOwnName) {
    TempDir dir;
    TempDir::write(dir / "a.txt", "hello msi\n");
    TempDir::write(dir / "b.bin", noiseOf(5000, 9));
    std::string msi = dir / "t.msi";
    // The steps run in this order on one database: the table has to exist before rows are
    // inserted.
    const std::vector<std::string> steps[] = {
        {"msibuild", msi, "-s", "Title", "Author", "Intel;1033", "{11111111-2222-3333-4444-555555555555}"},
        {"msibuild", msi, "-q", "CREATE TABLE `Foo` (`Id` CHAR(72) NOT NULL, `Val` INT PRIMARY KEY `Id`)"},
        {"msibuild", msi, "-q", "INSERT INTO `Foo` (`Id`,`Val`) VALUES ('x',1)"},
        {"msibuild", msi, "-q", "INSERT INTO `Foo` (`Id`,`Val`) VALUES ('y',2)"},
        {"msibuild", msi, "-a", "Binary.stream", dir / "b.bin"},
        {"msibuild", msi, "-a", "A.txt", dir / "a.txt"},
    };
    for (const std::vector<std::string>& step : steps) ASSERT_TRUE(runProgram(step, ProgramErrors::discarded).ok()) << step[2];
    Lines expected = oracleListing(msi);
    // Keeps the comparison below from passing on two empty or nearly empty listings.
    ASSERT_GE(expected.size(), 7u);
    EXPECT_EQ(ourListing(msi), expected);
    Opened opened = openTree(msi);
    ASSERT_TRUE(opened.root);
    // The oracle's lines would include storages too, so the counts agree only when every entry is
    // a stream directly under the root.
    EXPECT_EQ(opened.root->getFileCount(), static_cast<int>(expected.size()));
    int wide = 0;
    for (__Position* pos = opened.root->getFiles()->getFirstEntry(); pos;) {
        DataFile* file = static_cast<DataFile*>(opened.root->getFiles()->getNext(pos));
        std::string name = file->m_strFileName.c_str();
        EXPECT_FALSE(name.empty());
        // A question mark would be the trace of a character lost in conversion.
        EXPECT_EQ(name.find('?'), std::string::npos) << name;
        // U+3800 is E3 A0 80 in UTF-8. The cast is needed because char may be signed, and 0xE3
        // would then be negative and never pass the comparison.
        wide += static_cast<unsigned char>(name[0]) >= 0xE3;  // U+3800 and up take three bytes from 0xE3
        InputStreamPtr stream = file->getInputStream();
        ASSERT_TRUE(stream) << name;
        EXPECT_EQ(static_cast<int32_t>(readAll(stream.get()).size()), file->getLength()) << name;
    }
    EXPECT_GE(wide, 5);
}

// gsf keeps names that differ only in case apart in one storage, and names
// outside Latin-1: each is its own node. A name made through the tree is
// written in its 16-bit characters, as olefile reads it back.
TEST(StgFileSetTest, NamesKeepTheirCaseAndTheirCharacters) {
    TempDir dir;
    // Pod and pod are two directories only on a file system that tells case apart.
    runProgram({"mkdir", "-p", dir / "src/Pod", dir / "src/pod"});
    TempDir::write(dir / "src/Pod/x", "upper");
    TempDir::write(dir / "src/pod/x", "lower, longer");
    TempDir::write(dir / "src/Case.txt", "C");
    TempDir::write(dir / "src/case.txt", "c, longer");
    // The bytes are U+540D, U+524D and U+00E9 in UTF-8. A hex escape takes in every hex digit that
    // follows, so the dot after the last one is what ends it.
    TempDir::write(dir / "src/\xE5\x90\x8D\xE5\x89\x8D\xC3\xA9.txt", "named");
    std::string ole = dir / "g.ole";
    ASSERT_TRUE(runProgram({"gsf", "createole", ole, dir / "src/Pod", dir / "src/pod", dir / "src/Case.txt",
                            dir / "src/case.txt", dir / "src/\xE5\x90\x8D\xE5\x89\x8D\xC3\xA9.txt"},
                           ProgramErrors::discarded)
                    .ok());
    // olefile looks names up ignoring case, so the bytes expected are the
    // ones gsf was given.
    Lines expected = {"Case.txt 1 " + crcText("C"), "Pod/", "Pod/x 5 " + crcText("upper"), "case.txt 9 " + crcText("c, longer"),
                      "pod/", "pod/x 13 " + crcText("lower, longer"), "\xE5\x90\x8D\xE5\x89\x8D\xC3\xA9.txt 5 " + crcText("named")};
    EXPECT_EQ(ourListing(ole), expected);
    // Asks for one of the two names that differ only in case and must get its nine bytes, not the
    // single "C" of the other.
    EXPECT_EQ(runProgramOutput({"gsf", "cat", ole, "case.txt"}), "c, longer");
    {
        Opened opened = openTree(ole);
        ASSERT_TRUE(opened.root);
        // Alpha, beta and an arrow (U+03B1, U+03B2, U+2192): none of them fits in one Latin-1
        // byte.
        DataFile* made = opened.root->getOrCreateFile(String("\xCE\xB1\xCE\xB2\xE2\x86\x92.bin"));
        ASSERT_TRUE(made);
        writeFile(made, "alpha beta");
        // The compound file folds 'A' to 'Z': another case of a name it holds is refused.
        EXPECT_EQ(opened.root->getType()->createDataFile(String("CASE.TXT"), opened.root), nullptr);
    }
    // A fresh opening, so the name found has been through the file and not just the tree in
    // memory.
    Lines after = ourListing(ole);
    EXPECT_NE(std::find(after.begin(), after.end(), "\xCE\xB1\xCE\xB2\xE2\x86\x92.bin 10 " + crcText("alpha beta")), after.end());
}

}  // namespace

}  // namespace StgFileSetTestLocal
