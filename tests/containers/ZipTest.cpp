/*
 * Tests reading, writing and record-by-record viewing of zip archives by comparing the results
 * with Python's zipfile, unzip, zipinfo and bsdtar, or with archives built byte by byte. Archive
 * bytes go through parseZip into a tree of folders and files, which listTree flattens into sorted
 * text lines that oracleListing matches with lines printed by zipfile. The writer tests go the
 * other way: a set in memory or on disk is written to a temporary folder, and the outside tools
 * judge the file. Damaged cases come from buildArchive, whose header fields may disagree with the
 * data. The class registrations must run before a parse, and the two InflateSink limits are static
 * state that tests change and put back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "ArchiveTreeOrder.h"
#include "DatedFiles.h"
#include "PropertyDump.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "containers/InflateSink.h"
#include "containers/Zip.h"
#include "containers/ZipRecords.h"
#include "containers/ZipWriter.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "io/FileException.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace ZipTestLocal {

namespace {

using Lines = std::vector<std::string>;

// The registrations are global, so they are made once for the whole run and not in each test. A
// test that needs further classes makes its own call, as EntriesCarryTheFilesTimes does for the
// disk driver.
class ZipEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerZipParser();
    }
};
// This runs while the program's statics are set up, so the environment is known before the first
// test starts. GoogleTest takes ownership of the object and deletes it, so nothing here may.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new ZipEnvironment);

// Debian's interpreter when it is there: a version manager's shim in front
// of it costs seconds per start.
std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// An empty string skips the write and gives an empty array, which is how the viewer test feeds a
// zero-length archive.
SmartObject<StreamByteArray> byteArrayOf(const std::string& bytes) {
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    if (!bytes.empty()) array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return array;
}

// Keeps the parser and the parse result together. root() is a plain pointer taken from the parser,
// so keep the Parsed in scope for as long as its tree, files or streams are used.
struct Parsed {
    SmartObject<ParserZip> parser;
    SmartObject<ObjectZip> archive;
    RootZipFileSet* root() const { return static_cast<RootZipFileSet*>(parser->m_root); }
};

// The name given to parse becomes the name of the root folder, which TheTreeOfAnArchive checks.
// archive is null when the parser returns something other than an ObjectZip, so a test that
// depends on it should assert it first.
Parsed parseZip(const std::string& bytes) {
    Parsed parsed;
    parsed.parser = makeObject<ParserZip>();
    parsed.parser->setByteArray(byteArrayOf(bytes).get());
    SmartObject<Object> result = parsed.parser->parse(String("test.zip"));
    parsed.archive = SmartObject<ObjectZip>(dynamic_cast<ObjectZip*>(result.get()));
    return parsed;
}

// Reads in blocks of 4096 bytes until read returns zero or a negative number, so both count as the
// end. An exception from the stream passes through to the caller, which is how the damage tests
// see a bad CRC.
std::string readAll(InputStream* stream) {
    std::string bytes;
    unsigned char buffer[4096];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

// The inner call with Z_NULL gives zlib's starting value. The result is the CRC-32 that zip
// headers hold and that Python's zlib.crc32 prints, so the two sides can be compared as decimal
// text. The length is cast to uInt, so the input must stay below 4 GiB.
uint32_t crc32Of(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// "path size hex-of-bytes" of every data file below the set.
void listTree(FileSet* set, const std::string& prefix, Lines& lines) {
    // A null list means there is nothing of that kind here and is skipped. Files of a folder come
    // before its subfolders, but callers sort the lines, so this order does not matter to them.
    if (LinkedListObject* files = set->getFiles()) {
        // getNext returns the current element and moves pos on, so the loop ends when pos becomes
        // null. Calling it twice in one round would skip a file.
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            InputStreamPtr stream = file->getInputStream();
            // A file without a stream still gives a line, with the size and CRC of this marker
            // text, so the comparison fails visibly instead of a file going missing.
            std::string bytes = stream ? readAll(stream.get()) : std::string("<no stream>");
            // The fields are path, stated length, number of bytes read and their CRC-32 in
            // decimal. They must stay in the order and format that the Python script in
            // oracleListing prints. Stated and read lengths stand apart so that a wrong one shows
            // up.
            lines.push_back(prefix + file->m_strFileName.c_str() + " " + std::to_string(file->getLength()) + " " +
                            std::to_string(bytes.size()) + " " + std::to_string(crc32Of(bytes)));
        }
    }
    if (LinkedListObject* sets = set->getFileSets()) {
        for (__Position* pos = sets->getFirstEntry(); pos;) {
            FileSet* child = static_cast<FileSet*>(sets->getNext(pos));
            listTree(child, prefix + child->m_strDirName.c_str() + "/", lines);
        }
    }
}

// Sorting takes the tree's own order out of the comparison. Tests that care about the order use
// archive_tree::shownTree instead.
Lines ourListing(const std::string& bytes) {
    Parsed parsed = parseZip(bytes);
    Lines lines;
    listTree(parsed.root(), "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Python's zipfile: every member that is not a folder.
Lines oracleListing(const std::string& archive) {
    // Python receives the archive as sys.argv[1] because it follows the -c script. print puts one
    // space between its values, which gives the same four fields as listTree.
    ProgramResult result = runProgram(
        {python(), "-c",
         "import sys,zipfile,zlib\nz=zipfile.ZipFile(sys.argv[1])\nfor i in z.infolist():\n"
         "  if not i.is_dir(): d=z.read(i); print(i.filename, i.file_size, len(d), zlib.crc32(d))\n",
         archive});
    // An ASSERT cannot be used in a function that returns a value. After a failure the listing is
    // built from whatever was printed, so callers also check that it is not empty or has the
    // expected count.
    EXPECT_TRUE(result.ok()) << archive;
    Lines lines;
    size_t start = 0;
    // Only text ended by a newline becomes a line. Output without a final newline would lose its
    // last piece, and empty output gives no lines.
    for (size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(result.output.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A source tree with folders, a compressible file, an incompressible one
// and an empty one.
void makeSourceTree(const TempDir& dir) {
    // With -p, mkdir also makes src and src/docs, so the writes below find their folders.
    runProgram({"mkdir", "-p", dir / "src/docs/deep", dir / "src/lib"});
    TempDir::write(dir / "src/readme.txt", "hello zip, hello zip, hello zip\n");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of a longer text\n";
    TempDir::write(dir / "src/docs/deep/long.txt", text);
    std::string noise;
    uint32_t seed = 12345;
    // Unsigned 32-bit arithmetic wraps, so the noise is the same on each run. The first step turns
    // the seed 12345 into 3554416254, and shifting that by 16 and keeping the low byte gives 0xDC.
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    TempDir::write(dir / "src/lib/noise.bin", noise);
    TempDir::write(dir / "src/empty.txt", "");
}

// One way of making an archive. name is used only in failure messages; command is an argument list
// passed on without a shell, so spaces and quotes need no escaping.
struct MadeArchive {
    const char* name;
    std::vector<std::string> command;  // run in the work folder; "{out}" is the archive
};

// Runs argv[2:] in the folder argv[1], without a shell.
const char kRunInFolder[] = "import os,subprocess,sys\nos.chdir(sys.argv[1])\nsys.exit(subprocess.run(sys.argv[2:]).returncode)\n";

// Only an argument that is exactly "{out}" is replaced. The marker inside a longer argument stays
// as it is.
std::string substitute(const std::string& argument, const std::string& out) {
    return argument == "{out}" ? out : argument;
}

// Archives of the same tree made by real writers, each listed and read
// exactly as Python's zipfile lists and reads it.
TEST(ZipReaderTest, ArchivesOfRealWritersMatchTheOracle) {
    TempDir dir;
    makeSourceTree(dir);
    // The name "-" makes zip read its standard input, so it cannot know the size beforehand. The
    // data is 11 bytes repeated 300 times, 3300 bytes in all.
    const std::string pipeZip =
        "import subprocess,sys\nsubprocess.run(['zip','-q',sys.argv[1],'-'],input=b'piped data '*300,check=True)\n";
    // Here the first "-" sends the archive itself to standard output, which Python has opened on
    // the target file.
    const std::string streamZip =
        "import subprocess,sys\nsubprocess.run(['zip','-q','-','-'],input=b'streamed data '*300,"
        "stdout=open(sys.argv[1],'wb'),check=True)\n";
    // W offers only write and flush, so zipfile cannot seek back to fill in a local header and
    // puts the CRC and sizes after the data. The reader has to cope with that for a deflated
    // entry, an empty one and, as a bare ZipInfo defaults to stored, a stored one.
    const std::string pythonStream =
        "import sys,zipfile\nclass W:\n  def __init__(s,f): s.f=f\n  def write(s,b): return s.f.write(b)\n"
        "  def flush(s): pass\nf=open(sys.argv[1],'wb')\nz=zipfile.ZipFile(W(f),'w',zipfile.ZIP_DEFLATED)\n"
        "z.writestr('s/a.txt','streamed '*100)\nz.writestr('s/b.txt','')\n"
        "z.writestr(zipfile.ZipInfo('s/c.bin'),bytes(range(256)))\nz.close()\n";
    // Mixes both methods in one archive and adds a folder entry. zipfile reports that entry as a
    // folder, so oracleListing leaves it out, and the tree must not show it as a file either.
    const std::string pythonMixed =
        "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
        "z.writestr('stored.txt','kept as it is',compress_type=zipfile.ZIP_STORED)\n"
        "z.writestr('deflated.txt','squeezed '*50,compress_type=zipfile.ZIP_DEFLATED)\n"
        "z.writestr('dir/',b'')\nz.close()\n";
    const MadeArchive archives[] = {
        {"zip -r", {"zip", "-q", "-r", "{out}", "src"}},
        {"zip -r -0", {"zip", "-q", "-r", "-0", "{out}", "src"}},
        {"zip -r -D (no folder entries)", {"zip", "-q", "-r", "-D", "{out}", "src"}},
        {"zip through a pipe", {python(), "-c", pipeZip, "{out}"}},
        {"zip from a pipe to a pipe", {python(), "-c", streamZip, "{out}"}},
        {"python zipfile to a stream", {python(), "-c", pythonStream, "{out}"}},
        {"python zipfile stored and deflated", {python(), "-c", pythonMixed, "{out}"}},
        {"jar cf", {"jar", "cf", "{out}", "src"}},
        {"jar cf0", {"jar", "cf0", "{out}", "src"}},
    };
    int index = 0;
    for (const MadeArchive& made : archives) {
        // Each maker gets a file of its own. zip adds to an archive that already exists, so a
        // shared name would mix the results of several rounds.
        std::string out = dir / ("made" + std::to_string(index++) + ".zip");
        std::vector<std::string> command;
        for (const std::string& argument : made.command) command.push_back(substitute(argument, out));
        // After -c and the script come the folder and then the command, matching argv[1] and
        // argv[2:] in kRunInFolder. The child changes its folder first, so a relative output path
        // would be taken from there.
        std::vector<std::string> inFolder = {python(), "-c", kRunInFolder, dir.path()};
        inFolder.insert(inFolder.end(), command.begin(), command.end());
        ProgramResult ran;
        ran = runProgram(inFolder, ProgramErrors::merged);
        // Stops the test at the first writer that fails, with the tool's own message, since there
        // would be no archive to compare.
        ASSERT_TRUE(ran.ok()) << made.name << ": " << ran.output;
        Lines oracle = oracleListing(out);
        // Without this, two empty listings would compare equal and the round would prove nothing.
        EXPECT_FALSE(oracle.empty()) << made.name;
        EXPECT_EQ(ourListing(TempDir::read(out)), oracle) << made.name;
    }
}

// ---------------------------------------------------------------------------
// The writer, checked by unzip -t, bsdtar and Python's zipfile.

SmartObject<RootMemFileSet> memorySet(const std::vector<std::pair<std::string, std::string>>& files) {
    // Builds a flat set in memory, with the files in the order given. The path need not exist on
    // disk, but the isInsideSet cases are written against "/nowhere/set", so change both together.
    // The second argument is the driver, and a set in memory is given none.
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String("/nowhere/set"), nullptr);
    for (const auto& [name, bytes] : files) {
        SmartObject<MemDataFile> file = makeObject<MemDataFile>(String(name.c_str()));
        file->copyData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        root->addFile(file);
    }
    return root;
}

// Zip fields are little-endian: the bytes 50 4b 05 06 give 0x06054b50. Each byte goes through
// uint8_t first, because a negative char would otherwise spread its sign over the higher bits.
// There is no range check, so at + 3 must lie inside the string.
uint32_t le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

TEST(ZipWriterTest, WrittenArchivesPassTheToolsAndExtractIdentical) {
    TempDir dir;
    std::string big;
    // 7919 and 1000 share no factor, so the numbers run through all of 0 to 999 before they
    // repeat: 0, 919, 838 and so on. The repeats make the text compress well.
    for (int i = 0; i < 30000; ++i) big += "row " + std::to_string(i * 7919 % 1000) + "\n";
    std::string binary;
    // The unsigned multiplier makes the product wrap instead of overflowing. For i = 1 the shift
    // gives 324027, whose low byte is 0xBB. With 70000 bytes the file is longer than 65535, the
    // most a 16-bit count can hold.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 2654435761u) >> 13);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "hello"}, {"empty.dat", ""}, {"big.txt", big}, {"noise.bin", binary}, {"name with space.txt", "x"}};
    SmartObject<RootMemFileSet> set = memorySet(files);
    std::string out = dir / "written.zip";
    ZipWriter().writeFileSet(set, String(out.c_str()));

    ProgramResult test = runProgram({"unzip", "-t", out}, ProgramErrors::merged);
    EXPECT_TRUE(test.ok()) << test.output;
    // Both the exit status and the text are checked, so success does not hang on either one alone.
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;
    ProgramResult listed = runProgram({"bsdtar", "-tvf", out}, ProgramErrors::merged);
    EXPECT_TRUE(listed.ok()) << listed.output;
    for (const auto& [name, bytes] : files) {
        EXPECT_NE(listed.output.find(name), std::string::npos) << name;
        // With -p unzip writes only the entry's bytes to standard output. Standard error is not
        // merged in here, since a message would become part of the compared data. No shell is
        // involved, so the name with spaces arrives as one argument.
        ProgramResult extracted = runProgram({"unzip", "-p", out, name});
        EXPECT_TRUE(extracted.ok()) << name;
        EXPECT_EQ(extracted.output.size(), bytes.size()) << name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole files; the size check
        // above already gives a first hint of what differs.
        EXPECT_TRUE(extracted.output == bytes) << name;
    }
    // And our reader reads back what Python reads.
    EXPECT_EQ(ourListing(TempDir::read(out)), oracleListing(out));
}

TEST(ZipWriterTest, LayoutOfTheSmallestArchives) {
    TempDir dir;
    std::string empty = dir / "empty.zip";
    ZipWriter().writeFileSet(memorySet({}), String(empty.c_str()));
    std::string bytes = TempDir::read(empty);
    // An archive without entries is just the end record: 22 bytes with no comment.
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(le32(bytes, 0), 0x06054b50u);
    // Offset 12 of the end record holds the size of the central directory and offset 16 its start.
    // Both are zero because nothing comes before the record.
    EXPECT_EQ(le32(bytes, 12), 0u);
    EXPECT_EQ(le32(bytes, 16), 0u);
    EXPECT_TRUE(runProgram({"bsdtar", "-tf", empty}).ok());

    std::string one = dir / "one.zip";
    ZipWriter().writeFileSet(memorySet({{"a.txt", "hello"}}), String(one.c_str()));
    bytes = TempDir::read(one);
    // Offset 18 of a local header is the compressed size. Reading it from the file keeps the test
    // free of how well the writer compresses, but it does require the writer to fill in the size
    // here and not after the data.
    uint32_t compressed = le32(bytes, 18);
    // Local header 30, name 5, data, central header 46, name 5, end record 22: 108 bytes plus the
    // data. The sum leaves no room for extra fields, comments or a data descriptor, so adding one
    // to the writer breaks this line.
    ASSERT_EQ(bytes.size(), 30 + 5 + compressed + 46 + 5 + 22);
    size_t end = bytes.size() - 22;
    // The central directory starts right after the first entry, at 30 + 5 + compressed. If the
    // data took 7 bytes, it would start at 42 and the file would have 115 bytes.
    EXPECT_EQ(le32(bytes, end + 16), 35 + compressed);
    EXPECT_EQ(le32(bytes, end + 12), 46u + 5u);
    EXPECT_EQ(le32(bytes, 14), 0x3610a686u);  // CRC-32 of "hello"
    // The name follows the 46 fixed bytes of the central header, so it must be there as well as in
    // the local header.
    EXPECT_EQ(bytes.substr(30 + 5 + compressed + 46, 5), "a.txt");
}

// Each entry is dated with its file's time of last writing, in MS-DOS
// local time (two-second steps, 1980 to 2107) as zipinfo, Python's zipfile
// and unzip read it; a time out of that range takes its nearest end, and a
// file that keeps no time (one in memory) the earliest.
TEST(ZipWriterTest, EntriesCarryTheFilesTimes) {
    // One file time and what each tool should show for it. DOS time keeps seconds halved, so 13
    // becomes 6 and reads back as 12. The year has seven bits from 1980, so 1980 + 127 = 2107 is
    // the last. 1975 therefore becomes the first moment of 1980, and 2150 the last even second of
    // 2107. A restored value of -1 means that unzip's result is not compared.
    struct Case {
        const char* name;
        int64_t written;
        const char* shown;   // zipinfo -T: yyyymmdd.hhmmss
        const char* fields;  // zipfile's date_time
        // The time unzip gives the extracted file; past 2100 unzip's calendar
        // is a day off (it takes 2100 for a leap year), so it is not asked.
        int64_t restored;
    } cases[] = {
        {"spring.txt", utcSeconds(2021, 3, 4, 5, 6, 8), "20210304.050608", "2021 3 4 5 6 8", utcSeconds(2021, 3, 4, 5, 6, 8)},
        {"odd.txt", utcSeconds(2019, 7, 8, 9, 10, 13), "20190708.091012", "2019 7 8 9 10 12", utcSeconds(2019, 7, 8, 9, 10, 12)},
        {"old.txt", utcSeconds(1975, 5, 6, 7, 8, 10), "19800101.000000", "1980 1 1 0 0 0", utcSeconds(1980, 1, 1, 0, 0, 0)},
        {"last.txt", utcSeconds(2107, 12, 31, 23, 59, 59), "21071231.235958", "2107 12 31 23 59 58", -1},
        {"later.txt", utcSeconds(2150, 6, 1, 12, 0, 0), "21071231.235958", "2107 12 31 23 59 58", -1},
    };
    TempDir dir;
    // writeDatedFolder reports a problem as text, and an empty string means that all files were
    // written and dated. The test stops otherwise, as wrong file times would look like writer
    // errors.
    ASSERT_EQ(writeDatedFolder(dir / "dated", cases), "") << "a file not written or not dated";
    // ZipEnvironment does not register the disk driver classes, so this has to come before the
    // driver is made.
    registerFileSetTypeClasses();
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> folder = makeObject<RootFileSet>(String((dir / "dated").c_str()), driver.get());
    std::string out = dir / "dated.zip";
    ZipWriter().writeFileSet(folder, String(out.c_str()));
    std::string memory = dir / "memory.zip";
    // A second archive from a set in memory covers files that have no time of their own.
    ZipWriter().writeFileSet(memorySet({{"kept.txt", "in memory"}}), String(memory.c_str()));

    // A DOS time carries no zone. unzip reads it in its own local time, so the tools run in UTC
    // for the restored times to match the utcSeconds values.
    const std::vector<std::string> utc = {"TZ=UTC"};
    ProgramResult info = runProgram({"zipinfo", "-T", out}, ProgramErrors::merged, utc);
    ASSERT_TRUE(info.ok()) << info.output;
    // Unpacking date_time prints its six numbers separated by spaces and without leading zeros,
    // which is the form of the fields strings.
    const char* dates = "import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, *i.date_time)";
    ProgramResult read = runProgram({python(), "-c", dates, out}, ProgramErrors::merged, utc);
    ASSERT_TRUE(read.ok()) << read.output;
    ::mkdir((dir / "out").c_str(), 0755);
    // -o overwrites without asking, so unzip cannot stop to wait for an answer.
    ProgramResult unzip = runProgram({"unzip", "-q", "-o", out, "-d", dir / "out"}, ProgramErrors::merged, utc);
    ASSERT_TRUE(unzip.ok()) << unzip.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Date and name are searched as one piece, so a right date beside another entry does not
        // count.
        EXPECT_NE(info.output.find(std::string(c.shown) + " " + c.name), std::string::npos) << info.output;
        // The newline ends the match. Without it, an expected second of 1 would also match 12.
        EXPECT_NE(read.output.find(std::string(c.name) + " " + c.fields + "\n"), std::string::npos) << read.output;
        if (c.restored >= 0) {
            // Checks the time that unzip really set on the extracted file, not just the one shown
            // in a listing.
            EXPECT_EQ(modifiedSeconds(dir / (std::string("out/") + c.name)), c.restored);
        }
    }
    ProgramResult kept = runProgram({"zipinfo", "-T", memory}, ProgramErrors::merged, utc);
    EXPECT_NE(kept.output.find("19800101.000000 kept.txt"), std::string::npos) << kept.output;
}

TEST(ZipWriterTest, SubFoldersAreNotWrittenAndTheOutputMayNotLieInsideTheSet) {
    TempDir dir;
    SmartObject<RootMemFileSet> set = memorySet({{"top.txt", "top"}});
    // The subfolder is added to the set after its file. writeFileSet takes the files of the top
    // level only, so no trace of "sub" may appear in the listing.
    set->getOrCreateFileSet(String("sub"));
    std::string out = dir / "top.zip";
    ZipWriter().writeFileSet(set, String(out.c_str()));
    // unzip -l also prints the path of the archive, so neither the temporary folder nor the
    // archive name may contain "sub".
    ProgramResult listed = runProgram({"unzip", "-l", out});
    EXPECT_NE(listed.output.find("top.txt"), std::string::npos);
    EXPECT_EQ(listed.output.find("sub"), std::string::npos);

    struct Case {
        const char* path;
        bool inside;
    };
    // The folder itself counts as inside, as does a path at any depth below it. Backslashes work
    // as separators and case is ignored. "/nowhere/settle.zip" shares the leading text of
    // "/nowhere/set" but is no child of it, so comparing prefixes alone would not be enough.
    const Case cases[] = {
        {"/nowhere/set/out.zip", true},  {"/nowhere/set/deeper/out.zip", true}, {"/nowhere/set", true},
        {"\\nowhere\\SET\\out.zip", true}, {"/nowhere/settle.zip", false},     {"/nowhere/out.zip", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipWriter::isInsideSet(set, String(c.path)), c.inside) << c.path;
    EXPECT_THROW(
        {
            try {
                ZipWriter().writeFileSet(set, String("/nowhere/set/out.zip"));
            } catch (Throwable* e) {
                // The library throws pointers that the catcher must delete. EXPECT_THROW would not
                // do that, so the object is freed here and an int is thrown in its place for the
                // macro to match.
                Throwable::Delete(e);
                throw 1;
            }
        },
        int);
}

// Names that would leave the folder an archive is unpacked into are written
// as the readers read them: only their plain parts, and a name with none is
// left out. Python's zipfile lists what was written.
TEST(ZipWriterTest, EntryNamesAreCleanedAsTheReadersCleanThem) {
    TempDir dir;
    std::string out = dir / "names.zip";
    // A ".." is dropped and does not cancel the folder before it: "a\..\b" becomes "a/b", not "b".
    // "../../x" becomes "x", the leading slash of "/etc/y" goes, and ".." alone has no plain part,
    // so four of the five files are written.
    ZipWriter().writeFileSet(memorySet({{"../../x", "1"}, {"/etc/y", "2"}, {"..", "3"}, {"a\\..\\b", "4"}, {"ok.txt", "5"}}),
                             String(out.c_str()));
    const char* list = "import sys,zipfile;print('|'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))";
    ProgramResult listed = runProgram({python(), "-c", list, out});
    ASSERT_TRUE(listed.ok()) << listed.output;
    EXPECT_EQ(listed.output, "a/b|etc/y|ok.txt|x\n");
}

// ---------------------------------------------------------------------------
// Damaged and hostile archives.

struct Entry {
    // Goes unchanged into both headers, so a case can use an empty name, backslashes or parent
    // steps.
    std::string name;
    std::string data;        // as stored
    // 0 means stored and 8 deflated. Other values are written as given, which lets a case ask for
    // a method the reader does not support.
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t statedSize = 0;  // uncompressed
    uint16_t flags = 0;
};

// A local header and its data, then a central directory, as a writer would
// lay them out; the fields are whatever the case says.
std::string buildArchive(const std::vector<Entry>& entries) {
    // Writes the low byte first and drops anything above 16 bits. A name longer than 65535 bytes
    // would thus get a wrong length field.
    auto put16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
    auto put32 = [&](std::string& s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); };
    std::string out, central;
    for (const Entry& e : entries) {
        // Taken before the header is appended, because the central directory must point at the
        // first byte of the local header.
        uint32_t offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50), put16(out, 20), put16(out, e.flags), put16(out, e.method), put32(out, 0);
        // The compressed size is always the true length of data, while the CRC and the
        // uncompressed size are what the case claims. The reader can therefore find the data even
        // when the other fields are wrong.
        put32(out, e.crc), put32(out, static_cast<uint32_t>(e.data.size())), put32(out, e.statedSize);
        put16(out, static_cast<uint32_t>(e.name.size())), put16(out, 0);
        out += e.name + e.data;
        put32(central, 0x02014b50), put16(central, 20), put16(central, 20), put16(central, e.flags);
        put16(central, e.method), put32(central, 0), put32(central, e.crc);
        put32(central, static_cast<uint32_t>(e.data.size())), put32(central, e.statedSize);
        // After the name length come zeros for the extra length, comment length and disk number.
        // The next line adds the two attribute fields and the local offset, which brings the fixed
        // part to 46 bytes.
        put16(central, static_cast<uint32_t>(e.name.size())), put16(central, 0), put16(central, 0), put16(central, 0);
        put16(central, 0), put32(central, 0), put32(central, offset);
        central += e.name;
    }
    // The directory's start has to be read before central is appended, or it would point past the
    // directory.
    uint32_t start = static_cast<uint32_t>(out.size());
    out += central;
    // Disk numbers are zero and the entry count is written twice, for this disk and in total. With
    // an empty comment the record is 22 bytes long, a size that other tests use to cut it off.
    put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size())), put32(out, static_cast<uint32_t>(central.size()));
    put32(out, start), put16(out, 0);
    return out;
}

std::string rawDeflate(const std::string& bytes) {
    // Zeroing the struct leaves zlib's allocator fields null, which makes it use its default
    // allocators.
    z_stream z{};
    // The negative window size gives raw deflate with no zlib header or checksum, which is the
    // form a zip entry holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can reach, so one deflate call with Z_FINISH
    // is enough and needs no loop. The string is cut to the true length afterwards.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What reading the one file of the tree gives: its bytes, "<no stream>",
// or "<error>" for an IOException.
std::string readOnlyFile(const std::string& archive, std::string* path = nullptr) {
    Parsed parsed = parseZip(archive);
    FileSet* set = parsed.root();
    std::string prefix;
    // Goes down while a folder holds no file and exactly one subfolder, collecting the names. For
    // "a/b/c.txt" prefix ends as "a/b/". An empty tree or one that branches stops the walk and
    // ends in "<no file>" unless exactly one file is there.
    while (set->getFileCount() == 0 && set->getFileSetCount() == 1) {
        set = static_cast<FileSet*>(set->getFileSets()->getFirst());
        prefix += std::string(set->m_strDirName.c_str()) + "/";
    }
    if (set->getFileCount() != 1) return "<no file>";
    DataFile* file = static_cast<DataFile*>(set->getFiles()->getFirst());
    // Set before the file is opened, so the caller learns the path even when reading fails.
    if (path) *path = prefix + file->m_strFileName.c_str();
    try {
        // Both opening and reading lie inside the try, so a failure found at once and one found
        // only at the end of the data give the same "<error>".
        InputStreamPtr stream = file->getInputStream();
        return stream ? readAll(stream.get()) : "<no stream>";
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return "<error>";
    }
}

TEST(ZipReaderTest, MethodsChecksAndCaps) {
    const std::string text = "the quick brown fox jumps over the lazy dog, again and again";
    const uint32_t crc = crc32Of(text);
    const std::string deflated = rawDeflate(text);
    // 4 MiB of zeros deflate to a few kilobytes, so a small archive can claim or hide a large
    // result.
    std::string zeros(4 << 20, '\0');
    const std::string bomb = rawDeflate(zeros);
    struct Case {
        const char* what;
        Entry entry;
        std::string expected;
    };
    // An unsupported method gives a null stream and not an error. Broken data, a wrong CRC or a
    // wrong stated size is an error: 3 is too short for the 60-byte text, and 0xFFFFFFF0 is a real
    // but false claim. 0xFFFFFFFF alone is the zip64 mark for a size kept elsewhere, so only the
    // CRC is left to check.
    const Case cases[] = {
        {"stored", {"f.txt", text, 0, crc, uint32_t(text.size())}, text},
        {"deflated", {"f.txt", deflated, 8, crc, uint32_t(text.size())}, text},
        {"method 12 gives no stream", {"f.txt", deflated, 12, crc, uint32_t(text.size())}, "<no stream>"},
        {"wrong CRC, stored", {"f.txt", text, 0, crc ^ 1, uint32_t(text.size())}, "<error>"},
        {"wrong CRC, deflated", {"f.txt", deflated, 8, crc ^ 1, uint32_t(text.size())}, "<error>"},
        {"stated size a lie, huge", {"f.txt", deflated, 8, crc, 0xFFFFFFF0u}, "<error>"},
        {"stated size short", {"f.txt", deflated, 8, crc, 3}, "<error>"},
        // All ones with no zip64 field: the size is unknown, the CRC is not.
        {"size all ones, deflated", {"f.txt", deflated, 8, crc, 0xFFFFFFFFu}, text},
        {"size all ones, wrong CRC, deflated", {"f.txt", deflated, 8, crc ^ 1, 0xFFFFFFFFu}, "<error>"},
        {"size all ones, wrong CRC, stored", {"f.txt", text, 0, crc ^ 1, 0xFFFFFFFFu}, "<error>"},
        {"cut deflate data", {"f.txt", deflated.substr(0, deflated.size() / 2), 8, crc, uint32_t(text.size())}, "<error>"},
        {"garbage as deflate data", {"f.txt", std::string(40, '\xff'), 8, crc, uint32_t(text.size())}, "<error>"},
        {"4 MiB of data that state 10 bytes", {"f.txt", bomb, 8, crc32Of(zeros), 10}, "<error>"},
        {"4 MiB of data stated, past memory's limit", {"f.txt", bomb, 8, crc32Of(zeros), uint32_t(zeros.size())}, zeros},
    };
    // The limit is shared by all readers in the process. Lowering it to 1 MiB puts the last case,
    // 4 MiB, above it without needing huge data. readOnlyFile catches Throwable and EXPECT_EQ does
    // not leave the test, so the old value is put back below.
    int64_t limit = InflateSink::s_memoryLimit;
    InflateSink::s_memoryLimit = 1 << 20;
    for (const Case& c : cases) EXPECT_EQ(readOnlyFile(buildArchive({c.entry})), c.expected) << c.what;
    InflateSink::s_memoryLimit = limit;
}

// An entry that states more than one file may hold is refused before any
// of its data are inflated, with the limit in the message: even data that
// are not deflate at all give that message, not a decoder's.
TEST(ZipReaderTest, AStatedSizeOverTheLimitIsRefusedBeforeInflating) {
    const std::string zeros(4 << 20, '\0');
    const std::string bomb = rawDeflate(zeros);
    const std::string garbage(40, '\xff');
    struct Case {
        const char* what;
        Entry entry;
        int64_t lengthLimit;
        std::string error;
    };
    // The limit itself is allowed: 4 << 20 is 4194304, exactly the size of zeros, and that case
    // reads whole. In the second case 0xFFFFFFF0 is 4294967280, above the standing limit of
    // 2147483647, and the garbage must never reach a decoder.
    const Case cases[] = {
        {"4 MiB stated, 1 MiB the most a file holds", {"f.txt", bomb, 8, crc32Of(zeros), uint32_t(zeros.size())}, 1 << 20,
         "Decompressed data larger than 1048576 bytes, the most one file can hold: f.txt"},
        {"4 GiB stated over data that are no deflate", {"f.txt", garbage, 8, 0, 0xFFFFFFF0u}, InflateSink::s_lengthLimit,
         "Decompressed data larger than 2147483647 bytes, the most one file can hold: f.txt"},
        {"at the limit, read whole", {"f.txt", bomb, 8, crc32Of(zeros), uint32_t(zeros.size())}, 4 << 20, ""},
    };
    // Saved so the standing limit can return after the loop, since each round sets its own value.
    const int64_t limit = InflateSink::s_lengthLimit;
    for (const Case& c : cases) {
        InflateSink::s_lengthLimit = c.lengthLimit;
        Parsed parsed = parseZip(buildArchive({c.entry}));
        DataFile* file = parsed.root()->findFileByPath(String("/f.txt"));
        ASSERT_NE(file, nullptr) << c.what;
        std::string error;
        try {
            InputStreamPtr stream = file->getInputStream();
            // A refused case throws from getInputStream, so this comparison is reached only when
            // the entry opens.
            EXPECT_EQ(readAll(stream.get()), zeros) << c.what;
        } catch (IOException* e) {
            // The text is copied before the exception is deleted, because the message belongs to
            // it. If nothing is thrown, error stays empty and the check below fails for a case
            // that expects a refusal.
            error = e->getMessage().c_str();
            Throwable::Delete(e);
        }
        EXPECT_EQ(error, c.error) << c.what;
    }
    InflateSink::s_lengthLimit = limit;
}

// Python's zipfile writes one entry 32,766 folders deep (a 65 KB name) and
// ten of 16,000 folders each: every folder of each path is made once, the
// file is at the bottom with the bytes zipfile reads back. (Folders were
// made one by one, each addition walking up to the root: 16 s and 24 s.)
TEST(ZipReaderTest, DeepPathsMakeEveryFolderOnce) {
    TempDir dir;
    // The first name is 2 * 32766 + 1 = 65533 bytes long, just under the 65535 that a name length
    // field can hold. Each of the ten paths has one "b" folder and 15999 below it, 16000 in all.
    ProgramResult made = runProgram(
        {python(), "-c",
         "import sys,zipfile\n"
         "with zipfile.ZipFile(sys.argv[1],'w') as z: z.writestr('a/'*32766+'f', b'deep')\n"
         "with zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED) as z:\n"
         "  for i in range(10): z.writestr('b%d/'%i+'a/'*15999+'f', b'ten %d'%i)\n",
         dir / "deep.zip", dir / "ten.zip"},
        ProgramErrors::merged);
    ASSERT_TRUE(made.ok()) << made.output;
    // The path down the chain of single folders below a top folder, and
    // the listing line of the one file at the bottom, as oracleListing
    // gives it.
    // (The lists as loaded: asking a folder to load looks up the tree's
    // driver at the root, which costs its depth.)
    auto descend = [](FileSet* set, std::string path) {
        // A loop and not recursion, since the chain is tens of thousands of folders deep. It stops
        // at the first folder that has a file or does not have exactly one subfolder.
        while (set->getFileSetCount() == 1 && set->getFileCount() == 0) {
            set = static_cast<FileSet*>(set->getLoadedFileSets()->getFirst());
            path += std::string(set->m_strDirName.c_str()) + "/";
        }
        // If folders were made twice, the chain would branch and end here with this marker instead
        // of a path.
        if (set->getFileSetCount() != 0 || set->getFileCount() != 1) return std::string("<not one chain>");
        DataFile* file = static_cast<DataFile*>(set->getLoadedFiles()->getFirst());
        InputStreamPtr stream = file->getInputStream();
        std::string bytes = stream ? readAll(stream.get()) : std::string("<no stream>");
        return path + file->m_strFileName.c_str() + " " + std::to_string(file->getLength()) + " " +
               std::to_string(bytes.size()) + " " + std::to_string(crc32Of(bytes));
    };
    {
        // The inner block drops the first tree before the second archive is parsed.
        Parsed deep = parseZip(TempDir::read(dir / "deep.zip"));
        Lines ours{descend(deep.root(), "")};
        EXPECT_EQ(ours, oracleListing(dir / "deep.zip"));
        // 65533 characters of path, five for " 4 4 " (the stated and read length of "deep"), then
        // the digits of the CRC. This makes sure that the path was not shortened on both sides
        // alike.
        EXPECT_EQ(ours[0].size(), 65533 + std::string(" 4 4 ").size() + std::to_string(crc32Of("deep")).size());
    }
    Parsed ten = parseZip(TempDir::read(dir / "ten.zip"));
    ASSERT_EQ(ten.root()->getFileSetCount(), 10);
    Lines ours;
    for (__Position* pos = ten.root()->getLoadedFileSets()->getFirstEntry(); pos;) {
        FileSet* top = static_cast<FileSet*>(ten.root()->getLoadedFileSets()->getNext(pos));
        // descend adds only the folders below its starting point, so the top folder's name is
        // passed in as the beginning of the path.
        ours.push_back(descend(top, std::string(top->m_strDirName.c_str()) + "/"));
    }
    // ours is not sorted, while the oracle's lines are. The single-digit names b0 to b9 come in
    // the same order both ways, so the order of the tree's top folders is checked too.
    EXPECT_EQ(ours, oracleListing(dir / "ten.zip"));
}

// A hundred entries of 32,766 folders each, all different, would make 3.3
// million folders: the tree stops at its folder limit, early, and the
// damage says why; what was listed before stays whole.
TEST(ZipReaderTest, PathsPastTheFolderLimitStopTheListingWithTheReason) {
    TempDir dir;
    ProgramResult made = runProgram(
        {python(), "-c",
         "import sys,zipfile\n"
         "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
         "  for i in range(100): z.writestr('d%d/'%i+'a/'*32765+'f', b'deep %d'%i)\n",
         dir / "hundred.zip"},
        ProgramErrors::merged);
    ASSERT_TRUE(made.ok()) << made.output;
    Parsed parsed = parseZip(TempDir::read(dir / "hundred.zip"));
    // The parse itself succeeds, and the reason for stopping early is left in the parser's damage
    // text.
    EXPECT_STREQ(parsed.parser->getDamage().c_str(), ArchivePathCursor::fullText().c_str());
    const int listed = parsed.root()->getFileSetCount();
    // Each path needs 32766 folders: one "d" folder and 32765 below it. The integer division
    // counts the paths that fit whole, so the path that would cross the limit must leave no
    // partial chain behind.
    EXPECT_EQ(listed, int(ArchivePathCursor::kMaxFolders / 32766));
    for (__Position* pos = parsed.root()->getLoadedFileSets()->getFirstEntry(); pos;) {
        FileSet* set = static_cast<FileSet*>(parsed.root()->getLoadedFileSets()->getNext(pos));
        // Starts at 1 to count the "d" folder itself. A listed chain must have its full depth and
        // its file, which shows that the limit did not cut an earlier path.
        int depth = 1;
        while (set->getFileSetCount() == 1) set = static_cast<FileSet*>(set->getLoadedFileSets()->getFirst()), ++depth;
        EXPECT_EQ(depth, 32766);
        EXPECT_EQ(set->getFileCount(), 1);
    }
}

// A whole central directory is the listing: a member's local header is
// read only when the member is opened. So an overwritten local header still
// lists its entry, and only opening that entry fails; without the end
// record the local headers are walked, up to the damaged one.
TEST(ZipReaderTest, TheListingIsTheCentralDirectory) {
    const std::string text = "kept as it is";
    const uint32_t crc = crc32Of(text);
    std::string archive = buildArchive({{"a.txt", text, 0, crc, uint32_t(text.size())},
                                        {"b.txt", text, 0, crc, uint32_t(text.size())},
                                        {"c.txt", text, 0, crc, uint32_t(text.size())}});
    // Searching from position 1 skips the signature at the start of the archive, so this finds the
    // header of b.txt.
    const size_t second = archive.find("PK\x03\x04", 1);
    ASSERT_NE(second, std::string::npos);
    // The replacement has the same length, so the offsets in the central directory still hold and
    // only this one header is spoiled.
    archive.replace(second, 4, "XXXX");
    Parsed parsed = parseZip(archive);
    // All three entries are counted although one local header is broken, because the count comes
    // from the central directory.
    ASSERT_EQ(parsed.archive->getEntryCount(), 3);
    std::vector<std::string> read;
    for (__Position* pos = parsed.root()->getFiles()->getFirstEntry(); pos;) {
        DataFile* file = static_cast<DataFile*>(parsed.root()->getFiles()->getNext(pos));
        // Each file is tried on its own, so the failure of b.txt does not keep c.txt from being
        // read.
        try {
            InputStreamPtr stream = file->getInputStream();
            read.push_back(std::string(file->m_strFileName.c_str()) + " " + readAll(stream.get()));
        } catch (IOException* e) {
            read.push_back(std::string(file->m_strFileName.c_str()) + " " + e->getMessage().c_str());
            Throwable::Delete(e);
        }
    }
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"a.txt kept as it is", "b.txt Entry data cannot be read: b.txt",
                                              "c.txt kept as it is"}));

    // The text is 13 bytes long, and a listing line gives both the stated and the read length.
    const std::string good = " 13 13 " + std::to_string(crc);
    // Removes the 22 bytes of the end record. The reader then has to walk the local headers and
    // stops at the overwritten one, so c.txt behind it is not listed although it is whole.
    const std::string noEnd = archive.substr(0, archive.size() - 22);
    EXPECT_EQ(ourListing(noEnd), (Lines{"a.txt" + good}));
}

TEST(ZipReaderTest, EntryNamesNeverLeaveTheirTree) {
    struct Case {
        const char* name;
        const char* path;
    };
    // Parent steps, single dots, empty parts, leading slashes and drive letters are dropped, and
    // backslashes count as separators. What is left becomes the path, so "C:\win\file.txt" is
    // found as "win/file.txt".
    const Case cases[] = {
        {"../../etc/passwd", "etc/passwd"},  {"/abs/file.txt", "abs/file.txt"}, {"C:\\win\\file.txt", "win/file.txt"},
        {"a/./b//c.txt", "a/b/c.txt"},        {"a\\b\\c.txt", "a/b/c.txt"},      {"..\\..\\up.txt", "up.txt"},
        {"plain.txt", "plain.txt"},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(readOnlyFile(buildArchive({{c.name, "data", 0, crc32Of("data"), 4}}), &path), "data") << c.name;
        EXPECT_EQ(path, c.path) << c.name;
    }
    // These names have no plain part left, so the tree gets neither a file nor a folder. The entry
    // still counts in getEntryCount, which follows the archive and not the tree.
    for (const char* name : {"..", ".", "/", "../", "C:"}) {
        Parsed parsed = parseZip(buildArchive({{name, "data", 0, crc32Of("data"), 4}}));
        EXPECT_EQ(parsed.root()->getFileCount() + parsed.root()->getFileSetCount(), 0) << name;
        EXPECT_EQ(parsed.archive->getEntryCount(), 1) << name;
    }
}

TEST(ZipReaderTest, TheTreeOfAnArchive) {
    // The positions in this list, 0 to 4, are the entry indexes checked below. "c" has no folder
    // entry of its own, while "a/" and "a/b/" do.
    const std::vector<Entry> entries = {
        {"a/", "", 0, 0, 0},
        {"a/one.txt", "1", 0, crc32Of("1"), 1},
        {"a/b/", "", 0, 0, 0},
        {"a/b/two.txt", "22", 0, crc32Of("22"), 2},
        {"c/three.txt", "333", 0, crc32Of("333"), 3},
    };
    Parsed parsed = parseZip(buildArchive(entries));
    ASSERT_TRUE(parsed.archive);
    EXPECT_EQ(parsed.archive->getEntryCount(), 5);
    RootZipFileSet* root = parsed.root();
    EXPECT_EQ(std::string(root->m_strDirName.c_str()), "test.zip");
    ZipFileSet* a = dynamic_cast<ZipFileSet*>(root->findFileSetByPath(String("a")));
    ZipFileSet* b = dynamic_cast<ZipFileSet*>(root->findFileSetByPath(String("a/b")));
    ZipFileSet* c = dynamic_cast<ZipFileSet*>(root->findFileSetByPath(String("c")));
    ASSERT_TRUE(a && b && c);
    // A folder remembers the entry that names it: "a/" is entry 0 and "a/b/" is entry 2. -1 marks
    // a folder that is known only from a file's path, so code that uses the index must expect it.
    EXPECT_EQ(a->m_entryIndex, 0);
    EXPECT_EQ(b->m_entryIndex, 2);
    EXPECT_EQ(c->m_entryIndex, -1);  // made only by a path
    ZipDataFile* two = dynamic_cast<ZipDataFile*>(b->findFile(String("two.txt")));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->m_entryIndex, 3);
    EXPECT_EQ(two->getLength(), 2);
    EXPECT_TRUE(two->exists());
    EXPECT_TRUE(two->isReadOnly());
    FileFindPtr info = two->getFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getLength(), 2u);
    EXPECT_EQ(info->getAttributes(), 1u);
    EXPECT_FALSE(two->getOutputStream());

    // Renames and moves touch the tree only; a new parse forgets them.
    SmartObject<IFileSetActions> driver = root->getType();
    // The same object is renamed and then moved from a/b to c. That its stream still gives "22"
    // shows that the data are not looked up by the file's current place in the tree.
    driver->renameFile(two, String("renamed.txt"));
    EXPECT_TRUE(driver->moveFile(c, two));
    EXPECT_TRUE(c->findFile(String("renamed.txt")));
    InputStreamPtr stream = two->getInputStream();
    EXPECT_EQ(readAll(stream.get()), "22");
    EXPECT_FALSE(driver->createDataFile(String("x/y"), c));
    // A file made by hand belongs to no archive and no folder, so the driver must answer "does not
    // exist" and length 0 for it.
    ZipDataFile made(String("orphan"));
    EXPECT_FALSE(driver->exists(&made));
    EXPECT_EQ(driver->getLength(&made), 0);

    // The decompressed copy lives under the archive's memory root.
    SmartObject<MemDataFile> copy = parsed.archive->decompressEntry(two);
    ASSERT_TRUE(copy);
    // The length is passed explicitly, since the data are raw bytes and need not end in a zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->m_data), copy->m_size), "22");
    ASSERT_TRUE(copy->getParent());
    EXPECT_EQ(std::string(copy->getParent()->m_strDirName.c_str()), "Zip Decompressed");
    // The copy knows its parent, but the parent does not list it. Hold on to the returned
    // SmartObject, as the folder's file list will not lead back to the copy.
    EXPECT_EQ(copy->getParent()->getFileCount(), 0);
}

// ---------------------------------------------------------------------------
// The record view.

Lines outline(const std::string& bytes) {
    // Gives one line for each top-level node of the record view. Nodes of raw bytes get the prefix
    // "binary ", which lets tests tell recognized records from leftover data.
    SmartObject<ViewerZip> viewer = makeObject<ViewerZip>();
    viewer->setByteArray(byteArrayOf(bytes).get());
    SmartObject<Object> result = viewer->parse(String("view.zip"));
    Lines lines;
    SmartObject<VectorObject> children = static_cast<ObjectCollection*>(result.get())->getChildren();
    // A result without children gives an empty list, as for empty input.
    for (int i = 0; children && i < children->size(); ++i) {
        Object* child = static_cast<Object*>(children->get(i));
        std::string kind = ObjectBinaryVector::s_class.isKindOf(child) ? "binary " : "";
        lines.push_back(kind + child->toString().c_str());
    }
    return lines;
}

TEST(ZipViewerTest, RecordOrderAndNodeNames) {
    const std::string archive = buildArchive({{"one.txt", "1", 0, crc32Of("1"), 1}, {"", "2", 0, crc32Of("2"), 1}});
    Lines lines = outline(archive);
    // Two local entries, two central headers and the end record make five nodes.
    ASSERT_EQ(lines.size(), 5u);
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with the name.
    EXPECT_EQ(lines[0].rfind("one.txt", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].find("one.txt"), std::string::npos) << lines[1];  // unnamed entry
    EXPECT_EQ(lines[4].find("binary"), std::string::npos);

    // Empty input gives no nodes, while bytes without any zip record give a single binary node.
    EXPECT_TRUE(outline("").empty());
    Lines foreign = outline("not a zip at all");
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(foreign[0].rfind("binary", 0), 0u);
    // Four bytes in front of the first local header are skipped and leave no node of their own, so
    // the outline is the same as without them.
    Lines marked = outline(std::string("PK00", 4) + archive);
    EXPECT_EQ(marked, lines);
    // Only 17 of the end record's 22 bytes are left, too few for the record, so they show up as a
    // binary node at the end.
    Lines cut = outline(archive.substr(0, archive.size() - 5));
    EXPECT_EQ(cut.back().rfind("binary", 0), 0u);
}

// A jar that Debian ships: the tree reads as Python reads it, and the record
// view shows its entries in file order, then one central header per entry
// and the end record.
TEST(ZipViewerTest, ADebianJarAsTreeAndAsRecords) {
    const std::string jar = "/usr/share/java/commons-cli.jar";
    if (::access(jar.c_str(), R_OK) != 0) FAIL() << "libcommons-cli-java is not installed (scripts/setup.sh installs it)";
    std::string bytes = TempDir::read(jar);
    EXPECT_EQ(ourListing(bytes), oracleListing(jar));

    ProgramResult names = runProgram({python(), "-c", "import sys,zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)\n", jar});
    ASSERT_TRUE(names.ok());
    Lines expected;
    size_t start = 0;
    for (size_t end; (end = names.output.find('\n', start)) != std::string::npos; start = end + 1)
        expected.push_back(names.output.substr(start, end - start));
    Lines lines = outline(bytes);
    // Each entry gives one local and one central node, and the end record adds one. A jar with 10
    // entries must give 21 lines.
    ASSERT_EQ(lines.size(), 2 * expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
    // No binary node may appear, so the records account for all bytes of the file.
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("binary", 0), std::string::npos) << line;
}

// The zip64 end record's stored size counts the 44 bytes after its first
// 12; what it claims beyond the 56-byte record shows as the data sector.
TEST(ZipViewerTest, Zip64EndRecordAndItsDataSector) {
    struct Case {
        uint32_t storedSize;
        bool sector;
    };
    for (const Case c : {Case{44, false}, Case{60, true}}) {
        std::string record("PK\x06\x06", 4);
        // The size field is eight bytes with the lowest first. Only the first byte is filled, so a
        // storedSize in these cases must stay below 256.
        for (int i = 0; i < 8; ++i) record += static_cast<char>(i == 0 ? c.storedSize : 0);
        // 4 bytes of signature, 8 of size and these 44 make up the fixed 56-byte record.
        record += std::string(44, '\0');
        if (c.sector) record += "abcd";
        // An ordinary end record follows, 4 + 18 = 22 bytes, with zero entries and an empty
        // directory.
        std::string bytes = record + std::string("PK\x05\x06", 4) + std::string(18, '\0');
        SmartObject<ViewerZip> viewer = makeObject<ViewerZip>();
        viewer->setByteArray(byteArrayOf(bytes).get());
        SmartObject<Object> result = viewer->parse(String("z64.zip"));
        std::string dump;
        // The property lines are joined so that one search covers the whole dump, which also
        // serves as the failure message.
        for (const std::string& line : dumpProperties(result)) dump += line + "\n";
        EXPECT_NE(dump.find("Zip64EndOfCentralDir"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("zip64_extensible_data_sector") != std::string::npos, c.sector) << dump;
        Lines lines = outline(bytes);
        ASSERT_EQ(lines.size(), 2u) << dump;  // the zip64 node and the end record; nothing left over
        // The reader steps over both and finds no entries.
        Parsed parsed = parseZip(bytes);
        EXPECT_EQ(parsed.archive->getEntryCount(), 0);
        EXPECT_EQ(parsed.root()->getFileCount() + parsed.root()->getFileSetCount(), 0);
    }
}

// Entries whose names differ only in case, files and folders, from zip(1)
// and Python's zipfile, are as many files as zipfile lists.
TEST(ZipReaderTest, NamesThatDifferOnlyInCaseAreTwoEntries) {
    // The temporary folder must lie on a file system that tells case apart. Otherwise the pairs
    // below would overwrite each other on disk.
    TempDir dir;
    runProgram({"mkdir", "-p", dir / "src/Pod", dir / "src/pod", dir / "src/man2"});
    TempDir::write(dir / "src/Pod/x.txt", "upper pod");
    TempDir::write(dir / "src/pod/x.txt", "lower pod, longer");
    TempDir::write(dir / "src/xt_CONNMARK.h", "#define XT_CONNMARK_TARGET 1\n");
    TempDir::write(dir / "src/xt_connmark.h", "#define xt_connmark_match\n");
    TempDir::write(dir / "src/man2/_exit.2.gz", "exit page");
    TempDir::write(dir / "src/man2/_Exit.2.gz", "Exit page, another");
    std::string made = dir / "made.zip";
    // zip runs inside src on ".", so the names in the archive start at Pod, pod and man2, without
    // a "src/" in front.
    ASSERT_TRUE(runProgram({python(), "-c", kRunInFolder, dir / "src", "zip", "-qr", made, "."}).ok());
    Lines expected = oracleListing(made);
    // Confirms that all six files reached the archive before the trees are compared; a lost pair
    // would otherwise be missing on both sides.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(ourListing(TempDir::read(made)), expected);

    // Each member holds its own name three times. The lengths are often equal, as for A/a and a/A,
    // but the CRCs differ, so bytes handed out under the wrong name are noticed.
    std::string written = dir / "written.zip";
    ASSERT_TRUE(runProgram({python(), "-c",
                            "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                            "for n in ('A/a','a/A','a/a','A/A','README','readme','ReadMe'): z.writestr(n, n*3)\n"
                            "z.close()\n",
                            written})
                    .ok());
    expected = oracleListing(written);
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_EQ(ourListing(TempDir::read(written)), expected);
}

// The members an archive holds, as the tree must show them: unzip's own
// listing of the names (folders implied by the paths, names listed twice
// shown once), in the tree's order; and every file's bytes as zipfile reads
// them, the later of two members of one name winning. The archives: one
// written member by member in a chosen order (folders that alternate, a
// long run in name order broken by names before the last, names only case
// tells apart, a name twice, folders given only by paths or only by a
// folder entry, a file and a folder of one name) and one that zip(1) makes
// of a disk folder in the order the folder lists its entries.
TEST(ZipReaderTest, TheTreeShowsUnzipsListingInItsOrder) {
    TempDir dir;
    const std::string written = dir / "written.zip";
    // The content carries the member's index, so two members of one name differ. The first dup.txt
    // is number 704 and the second 719; both hold 24 bytes, and only the CRC tells which one was
    // read. i % 3 makes about a third of the members empty, among them the file "same", which
    // shares its name with a folder.
    ASSERT_TRUE(runProgram({python(), "-c",
                            "import sys,zipfile\n"
                            "names=['d%d/f%04d.txt'%(i%5,1000+i) for i in range(200)]\n"
                            "names+=['big/']+['big/n%04d'%i for i in range(500)]+['big/a-late','big/N0100','big/n0250x']\n"
                            "names+=['dup.txt','x/y/z/deep.txt','e/','e/f/','same','same/inner.txt','Case.txt','case.txt',\n"
                            "        'CASE.txt','_u','Zed','alpha','Beta','[b','~t','dup.txt','d3/f0000.txt','d0/']\n"
                            "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                            "for i,n in enumerate(names):\n"
                            "  if n.endswith('/'): z.writestr(n,b'')\n"
                            "  else: z.writestr(n,('%s #%d'%(n,i)).encode()*(i%3))\n"
                            "z.close()\n",
                            written},
                           ProgramErrors::merged)
                    .ok());
    runProgram({"mkdir", "-p", dir / "src/Pod", dir / "src/pod", dir / "src/lib/deep/er"});
    // 7919 and 1000 share no factor, so the 150 names are all different, and they are created out
    // of name order: m0.c, m919.c, m838.c.
    for (int i = 0; i < 150; ++i) TempDir::write(dir / ("src/lib/m" + std::to_string(i * 7919 % 1000) + ".c"), std::to_string(i));
    for (const char* name : {"Pod/x", "pod/x", "pod/Y", "lib/deep/er/last", "README", "readme.txt", "_init"})
        TempDir::write(dir / (std::string("src/") + name), name);
    const std::string zipped = dir / "zipped.zip";
    ASSERT_TRUE(runProgram({python(), "-c", kRunInFolder, dir / "src", "zip", "-qr", zipped, "."}).ok());

    for (const std::string& archive : {written, zipped}) {
        // -Z1 prints just the member names, one on each line and in archive order, which is the
        // form impliedTree takes.
        ProgramResult listing = runProgram({"unzip", "-Z1", archive});
        ASSERT_TRUE(listing.ok()) << archive;
        Parsed parsed = parseZip(TempDir::read(archive));
        const std::vector<std::string> expected = archive_tree::impliedTree(listing.output, archive_tree::FolderEntries::makeFolders);
        // Makes sure that the expected tree is not empty or cut short, so that equal results mean
        // something.
        EXPECT_GT(expected.size(), 150u) << archive;
        // Compared without sorting: shownTree gives the tree's own order, and that order is part
        // of what is tested.
        EXPECT_EQ(archive_tree::shownTree(parsed.root()), expected) << archive;

        // oracleListing would print both members of a repeated name. Here the dictionary keeps the
        // last one for each name, as the tree must.
        ProgramResult read = runProgram({python(), "-c",
                                         "import sys,zipfile,zlib\nz=zipfile.ZipFile(sys.argv[1])\n"
                                         "last={i.filename:i for i in z.infolist() if not i.is_dir()}\n"
                                         "for n,i in last.items(): d=z.read(i); print(n,i.file_size,len(d),zlib.crc32(d))\n",
                                         archive},
                                        ProgramErrors::merged);
        ASSERT_TRUE(read.ok()) << read.output;
        Lines bytes;
        size_t start = 0;
        for (size_t end; (end = read.output.find('\n', start)) != std::string::npos; start = end + 1)
            bytes.push_back(read.output.substr(start, end - start));
        // Sorted because ourListing returns sorted lines.
        std::sort(bytes.begin(), bytes.end());
        EXPECT_EQ(ourListing(TempDir::read(archive)), bytes) << archive;
    }
}

}  // namespace

}  // namespace ZipTestLocal
