// gzip files made by gzip, pigz and Python read as zlib reads them, and our
// writer's files pass gzip -t and decompress to the bytes written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "PropertyDump.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "Throws.h"
#include "containers/Gzip.h"
#include "containers/InflateSink.h"
#include "containers/Zip.h"
#include "filesets/MemFileSet.h"
#include "io/FileException.h"
#include "io/MemoryFile.h"

namespace GzipTestLocal {

namespace {

using Lines = std::vector<std::string>;

class GzipEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerGzipClasses();
    }
};
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new GzipEnvironment);

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

SmartObject<StreamByteArray> byteArrayOf(const std::string& bytes) {
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    if (!bytes.empty()) array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return array;
}

std::string decompressed(const std::string& bytes, const char* path = "/w/file.gz") {
    SmartObject<MemDataFile> file = decompressGzip(String(path), byteArrayOf(bytes).get());
    if (!file) return "<null>";
    return std::string(reinterpret_cast<const char*>(file->m_data), file->m_size);
}

// The first member as zlib reads it, whatever follows.
std::string oracleFirstMember(const std::string& path) {
    ProgramResult result = runProgram(
        {python(), "-c", "import sys,zlib\nd=zlib.decompressobj(31)\nsys.stdout.buffer.write(d.decompress(open(sys.argv[1],'rb').read()))",
         path});
    EXPECT_TRUE(result.ok()) << path;
    return result.output;
}

// Text with repeats and a run of bytes of every value.
std::string sampleText(int repeats) {
    std::string text;
    for (int i = 0; i < repeats; ++i) text += "line " + std::to_string(i) + " of the sample, compressible text\n";
    for (int i = 0; i < 4096; ++i) text += static_cast<char>((i * 7919) & 0xFF);
    return text;
}

// Python writes a header with every optional part: extra field, name,
// comment and header CRC.
const char kFullHeaderScript[] =
    "import sys,zlib,struct\n"
    "data=open(sys.argv[1],'rb').read()\n"
    "h=bytes([0x1f,0x8b,8,0x1e])+struct.pack('<I',1700000000)+bytes([0,3])\n"
    "h+=struct.pack('<H',6)+b'AB\\x02\\x00xy'+b'notes.txt\\x00'+b'a comment\\x00'\n"
    "h+=struct.pack('<H',zlib.crc32(h)&0xffff)\n"
    "c=zlib.compressobj(9,zlib.DEFLATED,-15)\n"
    "body=c.compress(data)+c.flush()\n"
    "sys.stdout.buffer.write(h+body+struct.pack('<II',zlib.crc32(data),len(data)))\n";

TEST(GzipTest, FilesOfRealToolsReadAsZlibReadsThem) {
    TempDir dir;
    std::string input = dir / "sample.txt";
    TempDir::write(input, sampleText(2000));
    TempDir::write(dir / "empty.txt", "");
    struct Case {
        const char* label;
        std::vector<std::string> command;  // writes the .gz to standard output
    };
    std::vector<Case> cases = {
        {"gzip -1 named", {"gzip", "-1", "-c", "-N", input}},
        {"gzip -6 unnamed", {"gzip", "-6", "-c", "-n", input}},
        {"gzip -9 named", {"gzip", "-9", "-c", input}},
        {"gzip empty", {"gzip", "-c", dir / "empty.txt"}},
        {"python full header", {python(), "-c", kFullHeaderScript, input}},
        {"python gzip module", {python(), "-c", "import sys,gzip\nsys.stdout.buffer.write(gzip.compress(open(sys.argv[1],'rb').read(),5))", input}},
    };
    if (programExists("/usr/bin/pigz")) {
        cases.push_back({"pigz -11", {"pigz", "-11", "-c", input}});
        cases.push_back({"pigz blocks", {"pigz", "-b", "128", "-c", input}});
    }
    for (const Case& c : cases) {
        ProgramResult made = runProgram(c.command);
        ASSERT_TRUE(made.ok()) << c.label;
        std::string gz = dir / "made.gz";
        TempDir::write(gz, made.output);
        std::string expected = oracleFirstMember(gz);
        EXPECT_EQ(decompressed(made.output), expected) << c.label;
    }
}

// Every member is read, as gzip -dc reads a file of several (`cat a.gz
// b.gz`, pigz's independent blocks, a .tar.gz written in parts); bytes
// after the last member that are not a member are left, as gzip leaves them.
TEST(GzipTest, EveryMemberIsReadAsGzipReadsThem) {
    TempDir dir;
    TempDir::write(dir / "a.txt", "first member\n");
    TempDir::write(dir / "b.txt", "second member\n");
    TempDir::write(dir / "c.txt", sampleText(300));
    TempDir::write(dir / "empty.txt", "");
    std::string a = runProgramOutput({"gzip", "-c", dir / "a.txt"});
    std::string b = runProgramOutput({"gzip", "-c", dir / "b.txt"});
    std::string c = runProgramOutput({"gzip", "-9", "-c", dir / "c.txt"});
    std::string empty = runProgramOutput({"gzip", "-c", dir / "empty.txt"});
    const std::string joined[] = {a + b, a + empty + b, c + a + c, empty + empty, a + b + c + b + a};
    for (const std::string& bytes : joined) {
        TempDir::write(dir / "joined.gz", bytes);
        EXPECT_EQ(decompressed(bytes), runProgramOutput({"gzip", "-dc", dir / "joined.gz"})) << bytes.size();
    }
    EXPECT_EQ(decompressed(a + b), "first member\nsecond member\n");
    EXPECT_EQ(decompressed(a + std::string(100, '\0')), "first member\n");
    EXPECT_EQ(decompressed(a + "garbage after the trailer"), "first member\n");
    EXPECT_EQ(decompressed(a + b + "garbage after the trailer"), "first member\nsecond member\n");
    // A member cut short after a whole one is an error, as gzip -t says.
    EXPECT_TRUE(throwsA<IOException>([&] { decompressed(a + b.substr(0, b.size() - 12)); }));
}

TEST(GzipTest, LegacyEndingTruncationAndBytesThatAreNotGzip) {
    // The 10-byte header, raw deflate data, and the 4-byte check value that
    // older writers left in place of the trailer.
    std::string data = "legacy ending, legacy ending";
    uLongf room = compressBound(data.size());
    std::string zlibStream(room, '\0');
    compress2(reinterpret_cast<Bytef*>(zlibStream.data()), &room, reinterpret_cast<const Bytef*>(data.data()), data.size(), 8);
    zlibStream.resize(room);
    std::string legacy = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x0b", 10) + zlibStream.substr(2);
    EXPECT_EQ(decompressed(legacy), data);

    // Not gzip: no file and no error.
    EXPECT_EQ(decompressed("PK\x03\x04 not gzip"), "<null>");
    EXPECT_EQ(decompressed(""), "<null>");
    EXPECT_EQ(decompressed("\x1f"), "<null>");
    // The magic and then too little: a clear error, never a read past the end.
    const std::string cut[] = {std::string("\x1f\x8b", 2), std::string("\x1f\x8b\x08\x08\x00\x00\x00\x00\x00\x03name", 14),
                               legacy.substr(0, legacy.size() - 8)};
    for (const std::string& bytes : cut)
        EXPECT_TRUE(throwsA<IOException>([&] { decompressed(bytes); })) << bytes.size();
    // Damaged deflate data.
    std::string damaged = legacy;
    damaged[10] = '\xff';
    damaged[11] = '\xff';
    EXPECT_TRUE(throwsA<IOException>([&] { decompressed(damaged); }));
}

// Python's gzip module writing `count` blocks of `block` zero bytes as one
// member with its trailer.
std::string gzipOfZeros(long long count, long long block = 1 << 20) {
    ProgramResult result = runProgram(
        {python(), "-c",
         "import sys,gzip\nf=gzip.GzipFile(fileobj=sys.stdout.buffer,mode='wb',mtime=0)\nz=bytes(int(sys.argv[2]))\n"
         "for i in range(int(sys.argv[1])): f.write(z)\nf.close()\n",
         std::to_string(count), std::to_string(block)});
    EXPECT_TRUE(result.ok());
    return result.output;
}

// The message of the IOException the call throws; "<none>" without one.
template <class F>
std::string ioErrorOf(F f) {
    try {
        f();
    } catch (IOException* e) {
        std::string message = e->getMessage().c_str();
        Throwable::Delete(e);
        return message;
    }
    return "<none>";
}

// Beyond the heap's 512 MiB: the result grows as the data arrive.
TEST(GzipTest, AFileLargerThanTheHeapDecompressesWhole) {
    constexpr long long kMiB = 1 << 20;
    std::string gz = gzipOfZeros(600);
    SmartObject<MemDataFile> file = decompressGzip(String("/w/zeros.gz"), byteArrayOf(gz).get());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->m_size, 600 * kMiB);
    EXPECT_TRUE(std::all_of(file->m_data, file->m_data + file->m_size, [](unsigned char c) { return c == 0; }));
}

// Results of a megabyte or more take the pages an earlier result let go,
// cut or grown to their own size, while others are still held: each holds
// exactly its own bytes, as gzip wrote them.
TEST(GzipTest, ResultsOnPagesOfEarlierResultsHoldTheirOwnBytes) {
    TempDir dir;
    auto patterned = [](size_t size, int seed) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * seed + i / 4093) % 251 + 1);
        return bytes;
    };
    struct Case {
        size_t size;
        int seed;
        bool held;  // kept while the next ones are made
    };
    std::vector<SmartObject<MemDataFile>> heldFiles;
    int n = 0;
    for (Case c : {Case{3 << 20, 7, false}, Case{2 << 20, 11, false}, Case{5 << 20, 13, true},
                   Case{(4 << 20) + 123, 17, false}, Case{1 << 20, 19, false}, Case{(6 << 20) + 4097, 23, false}}) {
        std::string data = patterned(c.size, c.seed);
        std::string input = dir / ("data" + std::to_string(n++));
        TempDir::write(input, data);
        ProgramResult gz = runProgram({"gzip", "-1", "-c", "-n", input});
        ASSERT_TRUE(gz.ok());
        SmartObject<MemDataFile> file = decompressGzip(String("/w/data.gz"), byteArrayOf(gz.output).get());
        ASSERT_TRUE(file) << c.size;
        ASSERT_EQ(file->m_size, c.size);
        EXPECT_TRUE(std::memcmp(file->m_data, data.data(), c.size) == 0) << c.size;
        if (c.held) heldFiles.push_back(file);
    }
    std::string first = patterned(5 << 20, 13);
    EXPECT_TRUE(std::memcmp(heldFiles[0]->m_data, first.data(), first.size()) == 0);
}

// The trailer's length bounds what is inflated. Past memory's limit the
// data stated go on into a temporary file; data past what the trailer
// states stop at memory's limit, and the error names the file and the
// limits. Without its trailer (a legacy ending) the last bytes state no
// size the data keep to.
TEST(GzipTest, DataPastTheStatedLengthStopAtTheMemoryLimit) {
    int64_t limit = InflateSink::s_memoryLimit;
    InflateSink::s_memoryLimit = 1 << 20;
    std::string atLimit = gzipOfZeros(1);
    std::string stated = gzipOfZeros(3, (1 << 20) + 1);
    std::string lying = gzipOfZeros(64);
    lying.replace(lying.size() - 4, 4, std::string("\x10\x00\x00\x00", 4));  // states 16 bytes
    struct Case {
        const std::string* bytes;
        size_t length;
        bool onDisk;
        std::string error;
    } cases[] = {
        {&atLimit, 1 << 20, false, ""},
        {&stated, 3 * ((1 << 20) + 1), true, ""},
        {&lying, 0, false,
         "Decompressed data longer than the 16 bytes stated and the 1 MiB kept in memory: /w/big.bin.gz"},
    };
    for (const Case& c : cases) {
        bool onDisk = false;
        std::string error = ioErrorOf([&] {
            SmartObject<MemDataFile> file = decompressGzip(String("/w/big.bin.gz"), byteArrayOf(*c.bytes).get(), &onDisk);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->m_size, c.length);
            EXPECT_TRUE(std::all_of(file->m_data, file->m_data + file->m_size, [](unsigned char b) { return b == 0; }));
        });
        EXPECT_EQ(error, c.error.empty() ? "<none>" : c.error);
        EXPECT_EQ(onDisk, c.onDisk) << c.length;
    }
    InflateSink::s_memoryLimit = limit;
}

// The trailer after each member's deflate data is judged as gzip -t
// judges it: a length or a CRC-32 that does not match the data is an error
// (gzip's "length error", "crc error"), whatever the file's last 8 bytes say.
TEST(GzipTest, TheTrailersLengthAndCrcAreCheckedAsGzipChecksThem) {
    TempDir dir;
    const std::string whole = gzipOfZeros(1);
    const std::string other = gzipOfZeros(1, 1000);
    auto withTrailer = [](std::string bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const size_t length = whole.size() - 4, crc = whole.size() - 8;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"as written", whole},
        {"length 0xFFFFFFFF", withTrailer(whole, length, 0xFFFFFFFFu)},
        {"length one more", withTrailer(whole, length, (1u << 20) + 1)},
        {"CRC-32 changed", withTrailer(whole, crc, 0x12345678u)},
        {"first member's length wrong, a good member after it", withTrailer(whole, length, 7) + other},
        {"a good member, another after it", whole + other},
        {"a good member, then one whose CRC-32 is changed", whole + withTrailer(other, other.size() - 8, 0x12345678u)},
        {"a good member, then one whose length is wrong", whole + withTrailer(other, other.size() - 4, 999)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir::write(dir / "z.gz", c.bytes);
        ProgramResult gzip = runProgram({"gzip", "-t", dir / "z.gz"}, ProgramErrors::merged);
        std::string theirs = gzip.ok() ? "ok" : gzip.output.find("length error") != std::string::npos ? "length error"
                                              : gzip.output.find("crc error") != std::string::npos  ? "crc error"
                                                                                                   : gzip.output;
        std::string error = ioErrorOf([&] { decompressed(c.bytes, "/w/z.gz"); });
        std::string ours = error == "<none>" ? "ok"
                           : error == "Length of the data does not match its trailer: /w/z.gz" ? "length error"
                           : error == "CRC-32 of the data does not match: /w/z.gz"             ? "crc error"
                                                                                               : error;
        EXPECT_EQ(ours, theirs);
    }
    EXPECT_EQ(decompressed(whole + other), std::string((1 << 20) + 1000, '\0'));
}

TEST(GzipTest, TheParserPlacesTheDataAfterTheOptionalParts) {
    struct Case {
        std::string header;
        uint32_t dataOffset;
    };
    const std::string fixed = std::string("\x1f\x8b\x08", 3);
    const std::string rest = std::string("\0\0\0\0\0\x03", 6);
    const Case cases[] = {
        {fixed + '\x00' + rest, 10},
        {fixed + '\x04' + rest + std::string("\x06\x00" "abcdef", 8) + "x", 18},           // extra of 6: 8 bytes
        {fixed + '\x0c' + rest + std::string("\x06\x00" "abcdef", 8) + "n.txt" + '\0', 24},  // extra, then the name
        {fixed + '\x18' + rest + "n" + '\0' + "comment" + '\0', 20},                        // name and comment
        {fixed + '\x02' + rest + "cc", 12},                                                 // header CRC
        {fixed + '\x08' + rest + "name runs to the end", 30},                               // cut: data at the end
        {fixed + '\x04' + rest + std::string("\xff\xff", 2), 12},                           // extra longer than the bytes
    };
    for (const Case& c : cases) {
        SmartObject<ParserGzip> parser = makeObject<ParserGzip>();
        SmartObject<StreamByteArray> bytes = byteArrayOf(c.header);
        parser->setByteArray(bytes.get());
        SmartObject<Object> result = parser->parse(String("t.gz"));
        ObjectGzip* gzip = dynamic_cast<ObjectGzip*>(result.get());
        ASSERT_TRUE(gzip);
        GzipMember* member = gzip->getMember(0);
        ASSERT_TRUE(member);
        const uint8_t* base = bytes->getData();
        EXPECT_EQ(member->m_header, base);
        EXPECT_EQ(uint32_t(member->m_data - base), std::min<uint32_t>(c.dataOffset, c.header.size())) << c.header;
        EXPECT_EQ(member->m_size, c.header.size() - (member->m_data - base));
    }
}

TEST(GzipTest, TheViewerShowsTheRecordsNameCommentAndData) {
    TempDir dir;
    TempDir::write(dir / "in.txt", "viewer sample");
    ProgramResult made = runProgram({python(), "-c", kFullHeaderScript, dir / "in.txt"});
    ASSERT_TRUE(made.ok());
    SmartObject<ViewerGzip> viewer = makeObject<ViewerGzip>();
    viewer->setByteArray(byteArrayOf(made.output).get());
    SmartObject<Object> result = viewer->parse(String("notes.txt.gz"));
    ASSERT_TRUE(result);
    Lines lines;
    for (const std::string& line : dumpProperties(result))
        if (line.find("  0x") == std::string::npos) lines.push_back(line);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_NE(all.find("signature"), std::string::npos) << all;
    EXPECT_NE(all.find("has_file_name"), std::string::npos) << all;
    EXPECT_NE(all.find("unix"), std::string::npos) << all;
    EXPECT_NE(all.find("extra_data"), std::string::npos) << all;
    EXPECT_NE(all.find("file_name = notes.txt"), std::string::npos) << all;
    EXPECT_NE(all.find("comment = a comment"), std::string::npos) << all;
    EXPECT_NE(all.find("crc16"), std::string::npos) << all;

    // A name that runs to the end shows what is there; no magic gives null.
    viewer = makeObject<ViewerGzip>();
    viewer->setByteArray(byteArrayOf(std::string("\x1f\x8b\x08\x08\0\0\0\0\0\x03" "cut name", 18)).get());
    result = viewer->parse(String("cut.gz"));
    ASSERT_TRUE(result);
    all.clear();
    for (const std::string& line : dumpProperties(result)) all += line + "\n";
    EXPECT_NE(all.find("file_name = cut name"), std::string::npos) << all;
    viewer = makeObject<ViewerGzip>();
    viewer->setByteArray(byteArrayOf("plain").get());
    EXPECT_FALSE(viewer->parse(String("plain.gz")));
}

TEST(GzipTest, DecompressedFileIsNamedAfterThePathInTheMemoryRoot) {
    TempDir dir;
    TempDir::write(dir / "notes.txt", "notes");
    std::string gz = runProgramOutput({"gzip", "-c", dir / "notes.txt"});
    SmartObject<MemDataFile> file = decompressGzip(String("C:\\work\\notes.txt.gz"), byteArrayOf(gz).get());
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->m_strFileName.c_str(), "C:\\work\\notes.txt");
    EXPECT_EQ(file->getParent(), globalMemoryFileSet());
}

SmartObject<RootMemFileSet> folderWith(const std::string& name, const std::string& bytes) {
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String("/src"), nullptr);
    SmartObject<MemDataFile> file = makeObject<MemDataFile>(String(name.c_str()));
    file->copyData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    root->addFile(file);
    return root;
}

TEST(GzipTest, WrittenFilesPassGzipAndReadBack) {
    TempDir dir;
    const std::string inputs[] = {"", "a", sampleText(3000), std::string(300000, 'z')};
    for (const std::string& input : inputs) {
        SmartObject<RootMemFileSet> folder = folderWith("data.bin", input);
        std::string out = dir / "data.bin.gz";
        GzipWriter().writeDataFile(folder->findFile(String("data.bin")), String(out.c_str()));
        std::string written = TempDir::read(out);
        ASSERT_GE(written.size(), 18u);
        EXPECT_EQ(written.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x0b", 10));
        EXPECT_TRUE(runProgram({"gzip", "-t", out}).ok()) << input.size();
        EXPECT_EQ(runProgramOutput({"gzip", "-dc", out}), input);
        EXPECT_EQ(decompressed(written), input);
    }
    // Writing over a longer file leaves exactly the new member.
    std::string out = dir / "over.gz";
    TempDir::write(out, std::string(100000, 'x'));
    GzipWriter().writeDataFile(folderWith("small", "small")->findFile(String("small")), String(out.c_str()));
    EXPECT_TRUE(runProgram({"gzip", "-t", out}).ok());
    EXPECT_LT(TempDir::read(out).size(), 40u);
}

TEST(GzipTest, TheWriterRefusesToWriteOverItsInput) {
    SmartObject<RootMemFileSet> folder = folderWith("self.txt", "self");
    DataFile* file = folder->findFile(String("self.txt"));
    EXPECT_TRUE(throwsA<IOException>([&] { GzipWriter().writeDataFile(file, file->getPath()); }));
}

}  // namespace

}  // namespace GzipTestLocal
