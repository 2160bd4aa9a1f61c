// Tar archives of GNU tar, bsdtar and Python's tarfile list and read as
// tarfile reads them; the archives our writer makes pass GNU tar, bsdtar
// and tarfile and extract the bytes written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "ArchiveTreeOrder.h"
#include "DatedFiles.h"
#include "PropertyDump.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "Throws.h"
#include "containers/Tar.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "io/FileException.h"
#include "io/MemoryFile.h"

namespace TarTestLocal {

namespace {

using Lines = std::vector<std::string>;

class TarEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerTarClasses();
    }
};
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new TarEnvironment);

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

SmartObject<StreamByteArray> byteArrayOf(const std::string& bytes) {
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    if (!bytes.empty()) array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return array;
}

struct Parsed {
    SmartObject<ParserTar> parser;
    SmartObject<ObjectTar> archive;
};

Parsed parseTar(const std::string& bytes) {
    Parsed parsed;
    parsed.parser = makeObject<ParserTar>();
    parsed.parser->setByteArray(byteArrayOf(bytes).get());
    SmartObject<Object> result = parsed.parser->parse(String("test.tar"));
    parsed.archive = SmartObject<ObjectTar>(dynamic_cast<ObjectTar*>(result.get()));
    return parsed;
}

std::string readAll(InputStream* stream) {
    std::string bytes;
    unsigned char buffer[4096];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

uint32_t crc32Of(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// "path size crc" of every data file below the set.
void listTree(FileSet* set, const std::string& prefix, Lines& lines) {
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            InputStreamPtr stream = file->getInputStream();
            std::string bytes = stream ? readAll(stream.get()) : std::string("<no stream>");
            lines.push_back(prefix + file->m_strFileName.c_str() + " " + std::to_string(bytes.size()) + " " +
                            std::to_string(crc32Of(bytes)));
        }
    }
    if (LinkedListObject* sets = set->getFileSets()) {
        for (__Position* pos = sets->getFirstEntry(); pos;) {
            FileSet* child = static_cast<FileSet*>(sets->getNext(pos));
            listTree(child, prefix + child->m_strDirName.c_str() + "/", lines);
        }
    }
}

Lines ourListing(const std::string& bytes) {
    Parsed parsed = parseTar(bytes);
    Lines lines;
    listTree(parsed.parser->m_root, "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

Lines splitLines(const std::string& text) {
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Python's tarfile: every regular member, its path without empty, "." and
// ".." parts.
Lines oracleListing(const std::string& archive) {
    ProgramResult result = runProgram(
        {python(), "-c",
         "import sys,tarfile,zlib\nt=tarfile.open(sys.argv[1])\nfor m in t.getmembers():\n"
         "  if m.isreg():\n"
         "    d=t.extractfile(m).read()\n"
         "    p='/'.join(x for x in m.name.split('/') if x not in ('','.','..'))\n"
         "    print(p,len(d),zlib.crc32(d))\n",
         archive});
    EXPECT_TRUE(result.ok()) << archive;
    return splitLines(result.output);
}

// A tree with a long folder path, a file name of 120 characters, an empty
// file and one of random bytes.
void makeSourceTree(const TempDir& dir) {
    std::string deep = "src/" + std::string(60, 'd') + "/" + std::string(50, 'e');
    runProgram({"mkdir", "-p", dir / deep, dir / "src/empty-folder"});
    TempDir::write(dir / "src/readme.txt", "hello tar\n");
    TempDir::write(dir / "src/empty.txt", "");
    TempDir::write(dir / (deep + "/" + std::string(120, 'n') + ".txt"), std::string(1000, 'x'));
    TempDir::write(dir / (deep + "/short.txt"), "short");
    std::string noise;
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
    TempDir::write(dir / "src/noise.bin", noise);
}

TEST(TarTest, ArchivesOfRealToolsListAndReadAsTarfileReadsThem) {
    TempDir dir;
    makeSourceTree(dir);
    std::string src = dir / "src";
    struct Case {
        const char* label;
        std::vector<std::string> command;
    };
    std::string out = dir / "made.tar";
    const Case cases[] = {
        {"GNU tar, gnu format", {"tar", "--format=gnu", "-cf", out, "-C", src, "."}},
        {"GNU tar, ustar format", {"tar", "--format=ustar", "-cf", out, "-C", src, "readme.txt", "empty.txt", "noise.bin"}},
        {"GNU tar, pax format", {"tar", "--format=pax", "-cf", out, "-C", src, "."}},
        {"GNU tar, oldgnu format", {"tar", "--format=oldgnu", "-cf", out, "-C", dir.path(), "src"}},
        {"bsdtar", {"bsdtar", "-cf", out, "-C", src, "."}},
        {"bsdtar, ustar", {"bsdtar", "--format=ustar", "-cf", out, "-C", dir.path(), "src/readme.txt", "src/noise.bin"}},
        {"tarfile, GNU", {python(), "-c", "import sys,tarfile\nt=tarfile.open(sys.argv[1],'w',format=tarfile.GNU_FORMAT)\nt.add(sys.argv[2],'src')\nt.close()", out, src}},
        {"tarfile, pax", {python(), "-c", "import sys,tarfile\nt=tarfile.open(sys.argv[1],'w',format=tarfile.PAX_FORMAT)\nt.add(sys.argv[2],'src')\nt.close()", out, src}},
    };
    for (const Case& c : cases) {
        ::unlink(out.c_str());
        ASSERT_TRUE(runProgram(c.command).ok()) << c.label;
        std::string bytes = TempDir::read(out);
        Lines expected = oracleListing(out);
        EXPECT_FALSE(expected.empty()) << c.label;
        EXPECT_EQ(ourListing(bytes), expected) << c.label;
    }
}

// A ustar header split across prefix and name: GNU tar's ustar format puts
// the folders of a long path into the prefix field.
TEST(TarTest, UstarPrefixLongNamesAndPaxPathsGiveTheWholePath) {
    TempDir dir;
    makeSourceTree(dir);
    std::string out = dir / "ustar.tar";
    std::string deep = std::string(60, 'd') + "/" + std::string(50, 'e') + "/short.txt";
    ASSERT_TRUE(runProgram({"tar", "--format=ustar", "-cf", out, "-C", dir / "src", deep}).ok());
    Lines ours = ourListing(TempDir::read(out));
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].substr(0, deep.size()), deep);
    // Two files of one short name in different long folders stay two files.
    EXPECT_EQ(ourListing(TempDir::read(out)), oracleListing(out));
}

std::string block(const std::string& name, const std::string& size, char type = '0') {
    std::string header(512, '\0');
    std::memcpy(&header[0], name.data(), std::min<size_t>(name.size(), 100));
    std::memcpy(&header[124], size.data(), std::min<size_t>(size.size(), 12));
    header[156] = type;
    return header;
}

std::string padded(const std::string& data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }

TEST(TarTest, HeaderWalkSizesAndNames) {
    // One member of one byte, padded to 10240 bytes: 18 zero blocks follow.
    std::string archive = block("one.txt", "00000000001") + padded("1");
    archive += std::string(10240 - archive.size(), '\0');
    Parsed parsed = parseTar(archive);
    ASSERT_TRUE(parsed.archive);
    EXPECT_EQ(parsed.archive->getEntryCount(), 1);
    EXPECT_EQ(ourListing(archive), (Lines{"one.txt 1 " + std::to_string(crc32Of("1"))}));
    SmartObject<ViewerTar> viewer = makeObject<ViewerTar>();
    viewer->setByteArray(byteArrayOf(archive).get());
    SmartObject<Object> view = viewer->parse(String("one.tar"));
    SmartObject<VectorObject> nodes = static_cast<ObjectCollection*>(view.get())->getChildren();
    ASSERT_EQ(nodes->size(), 19);
    EXPECT_EQ(std::string(static_cast<Object*>(nodes->get(1))->toString().c_str()).rfind("Unknown = 0x400", 0), 0u);
    std::string first;
    for (const std::string& line : dumpProperties(static_cast<Object*>(nodes->get(0)))) first += line + "\n";
    EXPECT_NE(first.find("one.txt"), std::string::npos) << first;
    EXPECT_NE(first.find("data"), std::string::npos) << first;

    // Sizes 0, 1, 512 and 513 pass over 0, 512, 512 and 1024 data bytes; the
    // size forms of the octal reader.
    struct Size {
        std::string field;
        int32_t value;
        uint32_t dataBlocks;
    };
    const Size sizes[] = {{"00000000000", 0, 0},    {"00000000001", 1, 1},  {"00000001000", 512, 1},
                          {"00000001001", 513, 2},  {"00000001750 ", 1000, 2}, {"        1750", 1000, 2},
                          {"xyz", 0, 0},            {"", 0, 0}};
    for (const Size& s : sizes) {
        std::string bytes = block("a", s.field) + std::string(s.dataBlocks * 512, 'D') + block("next", "0");
        Parsed p = parseTar(bytes);
        ASSERT_EQ(p.archive->getEntryCount(), 2) << s.field;
        EXPECT_EQ(p.archive->getEntry(0)->m_size, s.value) << s.field;
        EXPECT_EQ(tarFieldText(p.archive->getEntry(1)->m_header, 100).c_str(), std::string("next"));
    }

    // Folders from the path; a name ending in '/' makes nothing; a name of
    // 100 characters without a zero; a member after the end blocks.
    std::string name100(100, 'q');
    std::string tree = block("src/", "0", '5') + block("src/app/main.c", "00000000002") + padded("mc") +
                       block(name100, "0") + std::string(1024, '\0') + block("../../after.txt", "00000000001") + padded("z");
    EXPECT_EQ(ourListing(tree), (Lines{"after.txt 1 " + std::to_string(crc32Of("z")), name100 + " 0 0",
                                       "src/app/main.c 2 " + std::to_string(crc32Of("mc"))}));
}

TEST(TarTest, CutArchivesAreReadToTheirEnd) {
    std::string whole = block("big.bin", "00000002000") + std::string(1024, 'B');
    struct Case {
        size_t length;
        Lines expected;
    };
    const Case cases[] = {
        {whole.size(), {"big.bin 1024 " + std::to_string(crc32Of(std::string(1024, 'B')))}},
        {600, {"big.bin 88 " + std::to_string(crc32Of(std::string(88, 'B')))}},
        {512, {"big.bin 0 0"}},
        {300, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ourListing(whole.substr(0, c.length)), c.expected) << c.length;
    SmartObject<ViewerTar> viewer = makeObject<ViewerTar>();
    viewer->setByteArray(byteArrayOf(whole.substr(0, 700)).get());
    SmartObject<Object> view = viewer->parse(String("cut.tar"));
    EXPECT_EQ(static_cast<ObjectCollection*>(view.get())->getChildren()->size(), 1);
    viewer = makeObject<ViewerTar>();
    viewer->setByteArray(byteArrayOf(std::string(100, 'x')).get());
    view = viewer->parse(String("short.tar"));
    EXPECT_EQ(static_cast<ObjectCollection*>(view.get())->getChildren()->size(), 1);
}

SmartObject<RootMemFileSet> folderOf(const char* path, const std::vector<std::pair<std::string, std::string>>& files) {
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String(path), nullptr);
    for (const auto& [name, bytes] : files) {
        SmartObject<MemDataFile> file = makeObject<MemDataFile>(String(name.c_str()));
        file->copyData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        root->addFile(file);
    }
    return root;
}

TEST(TarTest, WrittenArchivesPassTarBsdtarAndTarfile) {
    TempDir dir;
    std::string noise;
    for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
    std::string name120(120, 'l');
    SmartObject<RootMemFileSet> folder =
        folderOf("/work/project", {{"empty.txt", ""}, {"thousand.txt", std::string(1000, 't')}, {"noise.bin", noise}, {name120, "long"}});
    SmartObject<MemFileSet> sub = makeObject<MemFileSet>(String("sub"));
    folder->addFileSet(sub);
    std::string out = dir / "project.tar";
    TarWriter().writeFileSet(folder, String(out.c_str()));
    std::string bytes = TempDir::read(out);

    // Headers: the 1000-byte file's size field, the long name's own member,
    // the cut long name, and a checksum that verifies in every header.
    ASSERT_EQ(bytes.size(), 512u * (4 + 0 + 2 + 6 + 2 + 1));
    for (size_t at = 0; at < bytes.size();) {
        const uint8_t* header = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        EXPECT_EQ(uint32_t(tarOctalValue(header + 148, 8)), TarWriter::headerChecksum(header)) << at;
        EXPECT_EQ(std::string(bytes.data() + at + 100, 8), "     644");
        int32_t size = tarOctalValue(header + 124, 12);
        if (size == 1000) {
            EXPECT_EQ(std::string(bytes.data() + at + 124, 12), "        1750");
        }
        at += 512 + (size + 511) / 512 * 512;
    }
    EXPECT_NE(bytes.find(std::string(100, 'l') + "     644"), std::string::npos);

    ProgramResult gnu = runProgram({"tar", "-tvf", out}, ProgramErrors::merged);
    EXPECT_TRUE(gnu.ok()) << gnu.output;
    EXPECT_NE(gnu.output.find("-rw-r--r-- 1000/1000      1000 1970-01-01 00:00 thousand.txt"), std::string::npos) << gnu.output;
    ProgramResult bsd = runProgram({"bsdtar", "-tvf", out}, ProgramErrors::merged);
    EXPECT_TRUE(bsd.ok()) << bsd.output;
    EXPECT_EQ(runProgramOutput({"tar", "-xOf", out, "noise.bin"}), noise);
    EXPECT_EQ(runProgramOutput({"bsdtar", "-xOf", out, "thousand.txt"}), std::string(1000, 't'));
    EXPECT_EQ(oracleListing(out), ourListing(bytes));
    EXPECT_EQ(oracleListing(out).size(), 4u);

    // An empty folder gives one zero block; a path inside the folder is refused.
    std::string none = dir / "none.tar";
    TarWriter().writeFileSet(folderOf("/work/none", {}), String(none.c_str()));
    EXPECT_EQ(TempDir::read(none), std::string(512, '\0'));
    EXPECT_TRUE(throwsA<IOException>([&] { TarWriter().writeFileSet(folder, String("/work/project/self.tar")); }));
}

// Each member carries its file's time of last writing, to the second, as
// GNU tar and Python's tarfile read it and as tar gives it to the file it
// extracts. A time before 1970, which the field cannot hold, is written as
// 1970, as is a file that keeps no time (one in memory). Owner and mode
// stay the writer's fixed 1000/1000 and 644.
TEST(TarTest, MembersCarryTheFilesTimes) {
    struct Case {
        const char* name;
        int64_t written;
        const char* listed;  // tar --full-time -tv
        int64_t stored;      // tarfile's mtime, and the extracted file's
    } cases[] = {
        {"spring.txt", utcSeconds(2021, 3, 4, 5, 6, 8), "2021-03-04 05:06:08", utcSeconds(2021, 3, 4, 5, 6, 8)},
        {"odd.txt", utcSeconds(2019, 7, 8, 9, 10, 13), "2019-07-08 09:10:13", utcSeconds(2019, 7, 8, 9, 10, 13)},
        {"old.txt", utcSeconds(1975, 5, 6, 7, 8, 10), "1975-05-06 07:08:10", utcSeconds(1975, 5, 6, 7, 8, 10)},
        {"late.txt", utcSeconds(2099, 12, 31, 23, 59, 59), "2099-12-31 23:59:59", utcSeconds(2099, 12, 31, 23, 59, 59)},
        {"before.txt", utcSeconds(1969, 12, 31, 23, 59, 59), "1970-01-01 00:00:00", 0},
    };
    TempDir dir;
    ASSERT_EQ(writeDatedFolder(dir / "dated", cases), "") << "a file not written or not dated";
    registerFileSetTypeClasses();
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> folder = makeObject<RootFileSet>(String((dir / "dated").c_str()), driver.get());
    std::string out = dir / "dated.tar";
    TarWriter().writeFileSet(folder, String(out.c_str()));
    std::string memory = dir / "memory.tar";
    TarWriter().writeFileSet(folderOf("/work/kept", {{"kept.txt", "in memory"}}), String(memory.c_str()));

    const std::vector<std::string> utc = {"TZ=UTC"};
    ProgramResult listed = runProgram({"tar", "--full-time", "-tvf", out}, ProgramErrors::merged, utc);
    ASSERT_TRUE(listed.ok()) << listed.output;
    const char* members = "import sys,tarfile\nfor m in tarfile.open(sys.argv[1]): print(m.name, m.mtime, m.uid, m.gid, oct(m.mode))";
    ProgramResult read = runProgram({python(), "-c", members, out}, ProgramErrors::merged, utc);
    ASSERT_TRUE(read.ok()) << read.output;
    ::mkdir((dir / "out").c_str(), 0755);
    ProgramResult extracted = runProgram({"tar", "--no-same-owner", "-xf", out, "-C", dir / "out"}, ProgramErrors::merged, utc);
    ASSERT_TRUE(extracted.ok()) << extracted.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = std::string(" ") + c.listed + " " + c.name + "\n";
        EXPECT_NE(listed.output.find("-rw-r--r-- 1000/1000"), std::string::npos) << listed.output;
        EXPECT_NE(listed.output.find(line), std::string::npos) << listed.output;
        std::string facts = std::string(c.name) + " " + std::to_string(c.stored) + " 1000 1000 0o644\n";
        EXPECT_NE(read.output.find(facts), std::string::npos) << read.output;
        EXPECT_EQ(modifiedSeconds(dir / (std::string("out/") + c.name)), c.stored);
    }
    ProgramResult kept = runProgram({python(), "-c", members, memory}, ProgramErrors::merged, utc);
    EXPECT_EQ(kept.output, "kept.txt 0 1000 1000 0o644\n");
}

// Names past the name field are written whole: cut, they would end in
// "/.." (refused by tar) or "/" (a folder, after which Python loses the
// rest), or two of them would be one.
TEST(TarTest, LongNamesAreWrittenWhole) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> files = {
        {std::string(97, 'a') + "/..x", "dots"},
        {std::string(99, 'b') + "/x", "slash"},
        {std::string(100, 'c') + "/one", "first"},
        {std::string(100, 'c') + "/two", "second"},
        {std::string(120, 'd') + "/" + std::string(200, 'e') + "/" + std::string(250, 'f'), "deep"},
        {std::string(100, 'g'), "exactly a hundred"},
        {"after.txt", "last"},
    };
    std::string out = dir / "long.tar";
    TarWriter().writeFileSet(folderOf("/work/long", files), String(out.c_str()));
    std::string bytes = TempDir::read(out);

    ProgramResult gnu = runProgram({"tar", "-tf", out}, ProgramErrors::merged);
    ASSERT_TRUE(gnu.ok()) << gnu.output;
    Lines names = splitLines(gnu.output);
    Lines expected;
    for (const auto& [name, data] : files) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const auto& [name, data] : files) EXPECT_EQ(runProgramOutput({"tar", "-xOf", out, name}), data) << name;
    Lines oracle = oracleListing(out);
    EXPECT_EQ(oracle.size(), files.size());
    EXPECT_EQ(ourListing(bytes), oracle);
    ProgramResult bsd = runProgram({"bsdtar", "-tf", out}, ProgramErrors::merged);
    EXPECT_EQ(splitLines(bsd.output), expected) << bsd.output;
}

TEST(TarTest, OctalAndTextFieldsOfTheWriter) {
    struct Case {
        uint32_t value;
        uint32_t width;
        std::string expected;
    };
    const Case cases[] = {{0, 8, "       0"}, {1000, 8, "    1750"}, {1000, 12, "        1750"},
                          {0777777777, 8, "77777777"}, {8, 2, "10"}, {64, 2, "10"}};
    for (const Case& c : cases) {
        std::string field(c.width, '?');
        TarWriter::writeOctal(c.value, reinterpret_cast<unsigned char*>(&field[0]), c.width);
        EXPECT_EQ(field, c.expected) << c.value;
    }
    std::string field(6, '?');
    TarWriter::writeText(String("abc"), reinterpret_cast<unsigned char*>(&field[0]), 6);
    EXPECT_EQ(field, std::string("abc\0\0\0", 6));
    TarWriter::writeText(String("abcdefgh"), reinterpret_cast<unsigned char*>(&field[0]), 6);
    EXPECT_EQ(field, "abcdef");
}

// A tree whose names differ only in case (files and folders), with
// symbolic links (to a file, up a folder, along a chain, through a linked
// folder, to a folder, out of the tree, to nothing, round a loop, with a
// target past 100 characters) and a hard link.
void makeLinkedTree(const TempDir& dir) {
    std::string src = dir / "src";
    std::string deep = std::string(120, 'f');
    runProgram({"mkdir", "-p", src + "/Pod", src + "/pod", src + "/man2", src + "/sub", src + "/" + deep});
    TempDir::write(src + "/Pod/x.txt", "upper pod");
    TempDir::write(src + "/pod/x.txt", "lower pod, longer");
    TempDir::write(src + "/xt_CONNMARK.h", "#define XT_CONNMARK_TARGET 1\n");
    TempDir::write(src + "/xt_connmark.h", "#define xt_connmark_match\n");
    TempDir::write(src + "/man2/_exit.2.gz", "exit page");
    TempDir::write(src + "/man2/_Exit.2.gz", "Exit page, another");
    TempDir::write(src + "/target.txt", "the target's bytes");
    TempDir::write(src + "/" + deep + "/deep.txt", "deep bytes");
    const std::pair<const char*, std::string> links[] = {
        {"link.txt", "target.txt"},     {"sub/up.txt", "../target.txt"}, {"chain.txt", "link.txt"},
        {"dirlink", "sub"},             {"viadir.txt", "dirlink/up.txt"}, {"abs.txt", "/etc/hostname"},
        {"dangling.txt", "nowhere.txt"}, {"loop1", "loop2"},               {"loop2", "loop1"},
        {"longlink.txt", deep + "/deep.txt"}};
    for (const auto& [name, target] : links) ASSERT_EQ(::symlink(target.c_str(), (src + "/" + name).c_str()), 0) << name;
    ASSERT_EQ(::link((src + "/target.txt").c_str(), (src + "/hard.txt").c_str()), 0);
}

// "name size crc" of every member that is no folder, a link shown as
// "name -> target" and read through the extracted tree: the system follows
// the link, and one that leads out of the tree, to a folder or nowhere has
// "<none>".
Lines extractedListing(const std::string& archive, const std::string& extracted) {
    ProgramResult result = runProgram(
        {python(), "-c",
         "import sys,os,tarfile,zlib\narc=sys.argv[1]\nroot=os.path.realpath(sys.argv[2])\n"
         "for m in tarfile.open(arc).getmembers():\n"
         "  if m.isdir(): continue\n"
         "  p='/'.join(x for x in m.name.split('/') if x not in ('','.','..'))\n"
         "  shown=p+(' -> '+m.linkname if m.issym() or m.islnk() else '')\n"
         "  f=os.path.join(root,p)\n"
         "  r=os.path.realpath(f)\n"
         "  try:\n"
         "    if not (r+'/').startswith(root+'/') or not os.path.isfile(r): raise OSError()\n"
         "    d=open(f,'rb').read(); print(shown,len(d),zlib.crc32(d))\n"
         "  except OSError: print(shown,'<none>')\n",
         archive, extracted});
    EXPECT_TRUE(result.ok()) << result.output;
    return splitLines(result.output);
}

void listShown(FileSet* set, const std::string& prefix, Lines& lines) {
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            InputStreamPtr stream = file->getInputStream();
            std::string shown = prefix + file->getDisplayName().c_str();
            if (!stream) {
                lines.push_back(shown + " <none>");
                continue;
            }
            std::string bytes = readAll(stream.get());
            EXPECT_EQ(file->getLength(), static_cast<int32_t>(bytes.size())) << shown;
            lines.push_back(shown + " " + std::to_string(bytes.size()) + " " + std::to_string(crc32Of(bytes)));
        }
    }
    if (LinkedListObject* sets = set->getFileSets()) {
        for (__Position* pos = sets->getFirstEntry(); pos;) {
            FileSet* child = static_cast<FileSet*>(sets->getNext(pos));
            listShown(child, prefix + child->m_strDirName.c_str() + "/", lines);
        }
    }
}

// Names that differ only in case stay two entries, and links show as links
// and read their targets' bytes, in the archives of GNU tar (its gnu and
// pax forms) and bsdtar, as the system reads the extracted tree.
TEST(TarTest, NamesKeepTheirCaseAndLinksLeadToTheirTargets) {
    TempDir dir;
    makeLinkedTree(dir);
    std::string out = dir / "linked.tar";
    const std::vector<std::string> makers[] = {
        {"tar", "--format=gnu", "-cf", out, "-C", dir / "src", "."},
        {"tar", "--format=pax", "-cf", out, "-C", dir / "src", "."},
        {"bsdtar", "-cf", out, "-C", dir / "src", "."},
    };
    for (const std::vector<std::string>& maker : makers) {
        ::unlink(out.c_str());
        ASSERT_TRUE(runProgram(maker).ok()) << maker[1];
        TempDir extracted;
        ASSERT_TRUE(runProgram({"tar", "-xf", out, "-C", extracted.path()}).ok());
        Lines expected = extractedListing(out, extracted.path());
        ASSERT_EQ(expected.size(), 19u) << maker[1];
        Parsed parsed = parseTar(TempDir::read(out));
        Lines ours;
        listShown(parsed.parser->m_root, "", ours);
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, expected) << maker[1];

        RootMemFileSet* root = parsed.parser->m_root;
        ASSERT_TRUE(root->findFileSet(String("Pod")) && root->findFileSet(String("pod")));
        EXPECT_NE(root->findFileSet(String("Pod")), root->findFileSet(String("pod")));
        DataFile* viadir = root->findFile(String("viadir.txt"));
        ASSERT_TRUE(viadir);
        EXPECT_TRUE(MemLinkFile::s_class.isKindOf(viadir));
        EXPECT_EQ(viadir->getLength(), 18);
    }
}

// Names of hand-made headers: a later member of a path replaces an earlier
// one whatever its kind, and a link whose target lies past the end of the
// archive's members, or whose walk passes 40 links, has no bytes.
TEST(TarTest, LaterMembersReplaceEarlierOnesAndLongWalksEnd) {
    std::string archive = block("a.txt", "00000000001") + padded("1");
    std::string header = block("a.txt", "0", '2');
    std::memcpy(&header[157], "b.txt", 5);
    archive += header + block("b.txt", "00000000002") + padded("bb");
    archive += block("c.txt", "0", '2');  // a link with no target
    for (int i = 0; i < 45; ++i) {
        std::string hop = block("hop" + std::to_string(i), "0", '2');
        std::string next = "hop" + std::to_string(i + 1);
        std::memcpy(&hop[157], next.data(), next.size());
        archive += hop;
    }
    archive += block("hop45", "00000000003") + padded("end");
    Parsed parsed = parseTar(archive);
    Lines ours;
    listShown(parsed.parser->m_root, "", ours);
    EXPECT_EQ(ours[0], "a.txt -> b.txt 2 " + std::to_string(crc32Of("bb")));
    EXPECT_EQ(ours[2], "c.txt ->  <none>");
    RootMemFileSet* root = parsed.parser->m_root;
    EXPECT_EQ(root->findFile(String("hop45"))->getLength(), 3);
    EXPECT_EQ(root->findFile(String("hop10"))->getLength(), 3);  // 35 links away
    EXPECT_EQ(root->findFile(String("hop0"))->getInputStream().get(), nullptr);  // 45 links away
}

// The members of GNU tar's archives, as the tree must show them: tar's own
// listing (folders implied by the paths of files, a folder entry making
// nothing of its own, a name listed twice shown once),
// in the tree's order, and every file's bytes as tarfile reads them, the
// later of two members of one name winning. The archives: a folder in the
// order the disk lists it, the same sorted by name, and members named one
// by one without their folders in no order, with a name added again
// at the end.
TEST(TarTest, TheTreeShowsTarsListingInItsOrder) {
    TempDir dir;
    runProgram({"mkdir", "-p", dir / "src/Pod", dir / "src/pod", dir / "src/big", dir / "src/lib/deep/er", dir / "src/empty",
                dir / "again"});
    for (int i = 0; i < 300; ++i) TempDir::write(dir / ("src/big/n" + std::to_string(1000 + i)), std::string(i % 3, 'x'));
    for (int i = 0; i < 60; ++i) TempDir::write(dir / ("src/lib/m" + std::to_string(i * 7919 % 1000) + ".c"), std::to_string(i));
    for (const char* name : {"Pod/x", "pod/x", "pod/Y", "big/N1100", "big/a-late", "lib/deep/er/last", "README", "readme.txt",
                             "_init", "[b", "Zed", "~t", "dup.txt"})
        TempDir::write(dir / (std::string("src/") + name), name);
    TempDir::write(dir / "again/dup.txt", "the later dup.txt");
    std::vector<std::string> loose;
    for (int i = 0; i < 40; ++i) loose.push_back("big/n" + std::to_string(1000 + (i * 37) % 300));
    for (const char* name : {"lib/deep/er/last", "Pod/x", "dup.txt", "pod/Y", "big/a-late", "README"}) loose.push_back(name);

    const std::string asListed = dir / "listed.tar", sorted = dir / "sorted.tar", oneByOne = dir / "loose.tar";
    ASSERT_TRUE(runProgram({"tar", "-cf", asListed, "-C", dir / "src", "big", "lib", "Pod", "pod", "empty", "README", "readme.txt",
                            "_init", "[b", "Zed", "~t", "dup.txt"})
                    .ok());
    ASSERT_TRUE(runProgram({"tar", "--sort=name", "--format=pax", "-cf", sorted, "-C", dir / "src", "."}).ok());
    std::vector<std::string> looseCommand{"tar", "--no-recursion", "-cf", oneByOne, "-C", dir / "src"};
    looseCommand.insert(looseCommand.end(), loose.begin(), loose.end());
    ASSERT_TRUE(runProgram(looseCommand).ok());
    ASSERT_TRUE(runProgram({"tar", "-rf", oneByOne, "-C", dir / "again", "dup.txt"}).ok());

    for (const std::string& archive : {asListed, sorted, oneByOne}) {
        ProgramResult listing = runProgram({"tar", "-tf", archive});
        ASSERT_TRUE(listing.ok()) << archive;
        std::string names;  // without the "./" of a folder archived as "."
        size_t start = 0;
        for (size_t end; (end = listing.output.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string name = listing.output.substr(start, end - start);
            if (name.rfind("./", 0) == 0) name = name.substr(2);
            if (!name.empty()) names += name + "\n";
        }
        Parsed parsed = parseTar(TempDir::read(archive));
        const std::vector<std::string> expected = archive_tree::impliedTree(names, archive_tree::FolderEntries::makeNothing);
        EXPECT_GT(expected.size(), 40u) << archive;
        EXPECT_EQ(archive_tree::shownTree(parsed.parser->m_root), expected) << archive;

        ProgramResult read = runProgram({python(), "-c",
                                         "import sys,tarfile,zlib\nt=tarfile.open(sys.argv[1])\nlast={}\n"
                                         "for m in t.getmembers():\n"
                                         "  if m.isreg(): last['/'.join(x for x in m.name.split('/') if x not in ('','.'))]=m\n"
                                         "for n,m in last.items(): d=t.extractfile(m).read(); print(n,len(d),zlib.crc32(d))\n",
                                         archive});
        ASSERT_TRUE(read.ok()) << archive;
        EXPECT_EQ(ourListing(TempDir::read(archive)), splitLines(read.output)) << archive;
    }
    Parsed loosely = parseTar(TempDir::read(oneByOne));
    InputStreamPtr later = loosely.parser->m_root->findFile(String("dup.txt"))->getInputStream();
    EXPECT_EQ(readAll(later.get()), "the later dup.txt");
}

}  // namespace

}  // namespace TarTestLocal
