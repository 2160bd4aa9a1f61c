// Compressed data that expand far beyond their size, read as a user opens
// them: a gzip of zeros (Python's gzip), a ZIP entry that states 10 bytes
// and inflates to the bomb's size, a thousand central-directory entries
// sharing one such stream, a cabinet member of zeros (gcab) and a tar whose
// GNU long-name member holds as many bytes. Each runs in a child process
// whose data segment may grow by no more than kHeadroom (RLIMIT_DATA counts
// the heap and private mappings, not a mapped file), with the sinks' memory
// limit lowered to kMemoryLimit, and reports what it saw through a pipe: the
// reading must stop at what is stated, keep what passes memory's limit in a
// temporary file, and say plainly what is wrong, never crash or take memory
// in proportion to the data. The bombs are more than twice the headroom,
// so any reading that held its data would be stopped.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "containers/Cab.h"
#include "containers/Gzip.h"
#include "containers/InflateSink.h"
#include "containers/Tar.h"
#include "containers/Zip.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace InflateBoundsTestLocal {

namespace {

constexpr int64_t kMiB = int64_t(1) << 20;
// What the sinks keep in memory in the child, and what a reading may add
// to the data segment: that limit, zlib's state and the program's own,
// far below what the data expand to.
constexpr int64_t kMemoryLimit = 4 * kMiB;
constexpr rlim_t kHeadroom = rlim_t(40) << 20;
constexpr int64_t kBomb = 96 * kMiB;
static_assert(kBomb > 2 * int64_t(kHeadroom), "a bomb held in memory must pass the headroom");

class BoundsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerGzipClasses();
        registerZipParser();
        registerCabParser();
        registerTarClasses();
    }
};
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new BoundsEnvironment);

SmartObject<StreamByteArray> byteArrayOf(const std::string& bytes) {
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    if (!bytes.empty()) array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return array;
}

// The bytes of the data segment now (VmData of /proc/self/status).
rlim_t dataSegment() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmData:", 0) == 0) return rlim_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Runs the reading in a child whose data segment may grow by kHeadroom;
// answers what it reported, or how it ended when it reported nothing.
std::string inBoundedChild(const std::function<std::string()>& reading) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "<no pipe>";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        struct rlimit limit = {dataSegment() + kHeadroom, dataSegment() + kHeadroom};
        ::setrlimit(RLIMIT_DATA, &limit);
        std::string said;
        try {
            said = reading();
        } catch (Throwable* e) {
            said = std::string(e->getClass()->getClassName().c_str()) + ": " + e->getMessage().c_str();
        }
        ssize_t written = ::write(pipeEnds[1], said.data(), said.size());
        ::_exit(written == ssize_t(said.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return said + "<killed by signal " + std::to_string(WTERMSIG(status)) + ">";
    return said;
}

// Raw deflate data of `length` zero bytes, made a megabyte at a time.
std::string rawDeflateOfZeros(int64_t length) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0'), out;
    char buffer[1 << 16];
    for (int64_t left = length; left >= 0;) {
        uInt piece = static_cast<uInt>(std::min<int64_t>(left, zeros.size()));
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = piece;
        left -= piece;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    return out;
}

void put16(std::string& out, uint32_t v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); }
void put32(std::string& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

// One local header and its deflated data at offset 0, and `names` central
// headers that all name that header, each stating `stated` bytes.
std::string zipSharingOneStream(const std::string& deflated, uint32_t crc, uint32_t stated, int names) {
    std::string out;
    put32(out, 0x04034b50), put16(out, 20), put16(out, 0), put16(out, 8), put32(out, 0), put32(out, crc);
    put32(out, static_cast<uint32_t>(deflated.size())), put32(out, stated), put16(out, 5), put16(out, 0);
    out += "0.bin";
    out += deflated;
    std::string central;
    for (int i = 0; i < names; ++i) {
        std::string name = std::to_string(i) + ".bin";
        put32(central, 0x02014b50), put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 8);
        put32(central, 0), put32(central, crc), put32(central, static_cast<uint32_t>(deflated.size()));
        put32(central, stated), put16(central, static_cast<uint32_t>(name.size())), put16(central, 0);
        put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0), put32(central, 0);
        central += name;
    }
    uint32_t start = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, static_cast<uint32_t>(names));
    put16(out, static_cast<uint32_t>(names)), put32(out, static_cast<uint32_t>(central.size())), put32(out, start);
    put16(out, 0);
    return out;
}

uint32_t crcOfZeros(int64_t length) {
    std::string zeros(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (int64_t left = length; left > 0; left -= int64_t(zeros.size()))
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(std::min<int64_t>(left, zeros.size())));
    return static_cast<uint32_t>(crc);
}

// What a stream of the data holds: its length, whether every byte is zero.
std::string describe(InputStream* stream) {
    ByteArrayPtr bytes(stream);
    if (!bytes) return "<no bytes>";
    const unsigned char* data = bytes->getData();
    bool zeros = std::all_of(data, data + bytes->getLength(), [](unsigned char c) { return c == 0; });
    return std::to_string(bytes->getLength()) + (zeros ? " zero bytes" : " bytes, not all zero");
}

std::string openedFile(FileSet* root, const char* path) {
    DataFile* file = root->findFileByPath(String(path));
    if (!file) return "<no file>";
    InputStreamPtr stream = file->getInputStream();
    return stream ? describe(stream.get()) : "<no stream>";
}

struct Probe {
    const char* what;
    std::function<std::string()> make;      // the file's bytes, made by the peer or here
    std::function<std::string(IByteArray*)> read;  // in the bounded child
    std::string expected;
};

}  // namespace

TEST(InflateBoundsTest, BombsStopAtWhatIsStatedInBoundedMemory) {
    TempDir dir;
    const std::string bomb = rawDeflateOfZeros(kBomb);
    const uint32_t bombCrc = crcOfZeros(kBomb);
    const std::string mebibytes = std::to_string(kBomb / kMiB);
    const std::vector<Probe> probes = {
        {"gzip of the bomb's zeros",
         [&] {
             ProgramResult made = runProgram(
                 {"python3", "-c",
                  "import sys,gzip\nf=gzip.GzipFile(fileobj=sys.stdout.buffer,mode='wb',mtime=0,compresslevel=9)\n"
                  "z=bytes(1<<20)\nfor i in range(int(sys.argv[1])): f.write(z)\nf.close()\n",
                  mebibytes});
             EXPECT_TRUE(made.ok());
             return made.output;
         },
         [](IByteArray* bytes) {
             bool onDisk = false;
             SmartObject<MemDataFile> file = decompressGzip(String("/w/zeros.gz"), bytes, &onDisk);
             if (!file) return std::string("<null>");
             InputStreamPtr stream = file->getInputStream();
             return describe(stream.get()) + (onDisk ? ", on disk" : ", in memory");
         },
         std::to_string(kBomb) + " zero bytes, on disk"},
        {"ZIP entry stating 10 bytes over the bomb's zeros",
         [&] { return zipSharingOneStream(bomb, bombCrc, 10, 1); },
         [](IByteArray* bytes) {
             SmartObject<ParserZip> parser = makeObject<ParserZip>();
             parser->setByteArray(bytes);
             SmartObject<Object> archive = parser->parse(String("bomb.zip"));
             return openedFile(parser->m_root, "/0.bin");
         },
         "IOException: Entry size does not match its data: 0.bin"},
        {"1000 ZIP entries sharing the bomb's stream",
         [&] { return zipSharingOneStream(bomb, bombCrc, uint32_t(kBomb), 1000); },
         [](IByteArray* bytes) {
             SmartObject<ParserZip> parser = makeObject<ParserZip>();
             parser->setByteArray(bytes);
             SmartObject<Object> archive = parser->parse(String("bomb.zip"));
             std::string said = std::to_string(parser->m_root->getFileCount()) + " files; " +
                                parser->getDamage().c_str() + "; ";
             for (const char* name : {"/1.bin", "/999.bin"}) {
                 try {
                     said += openedFile(parser->m_root, name) + "; ";
                 } catch (IOException* e) {
                     said += std::string(e->getMessage().c_str()) + "; ";
                     Throwable::Delete(e);
                 }
             }
             return said + openedFile(parser->m_root, "/0.bin");
         },
         "1000 files; the entry 1.bin shares its data with another entry; "
         "Entry shares its data with another entry: 1.bin; Entry shares its data with another entry: 999.bin; " +
             std::to_string(kBomb) + " zero bytes"},
        {"cabinet member of the bomb's zeros",
         [&] {
             std::ofstream(dir / "zeros.bin", std::ios::binary).seekp(kBomb - 1).put('\0');
             ProgramResult made =
                 runProgram({"env", "-C", dir.path(), "gcab", "-c", "-z", "zeros.cab", "zeros.bin"}, ProgramErrors::merged);
             EXPECT_TRUE(made.ok()) << made.output;
             return TempDir::read(dir / "zeros.cab");
         },
         [](IByteArray* bytes) {
             SmartObject<ParserCab> parser = makeObject<ParserCab>();
             parser->setByteArray(bytes);
             SmartObject<Object> cab = parser->parse(String("zeros.cab"));
             return openedFile(parser->m_root, "/zeros.bin");
         },
         std::to_string(kBomb) + " zero bytes"},
        {"tar whose GNU long-name member holds the bomb's size",
         [] {
             std::string header(512, '\0');
             auto octal = [&](size_t at, size_t width, uint64_t value) {
                 std::string digits(width - 1, '0');
                 for (size_t i = width - 1; i-- > 0; value >>= 3) digits[i] = char('0' + (value & 7));
                 header.replace(at, width - 1, digits);
             };
             auto block = [&](const std::string& name, char type, uint64_t size) {
                 header.assign(512, '\0');
                 header.replace(0, name.size(), name);
                 octal(100, 8, 0644), octal(108, 8, 0), octal(116, 8, 0), octal(124, 12, size), octal(136, 12, 0);
                 header[156] = type;
                 header.replace(257, 8, std::string("ustar  \0", 8));
                 header.replace(148, 8, "        ");
                 unsigned sum = 0;
                 for (unsigned char c : header) sum += c;
                 octal(148, 7, sum);
                 return header;
             };
             const uint64_t length = uint64_t(kBomb);
             std::string tar = block("././@LongLink", 'L', length);
             tar += std::string(length, 'a') + std::string((512 - length % 512) % 512, '\0');
             tar += block("short.txt", '0', 5) + "hello" + std::string(507, '\0');
             return tar + std::string(1024, '\0');
         },
         [](IByteArray* bytes) {
             SmartObject<ParserTar> parser = makeObject<ParserTar>();
             parser->setByteArray(bytes);
             SmartObject<Object> tar = parser->parse(String("long.tar"));
             return std::string(parser->getDamage().c_str()) + "; " + openedFile(parser->m_root, "/short.txt");
         },
         "the member ././@LongLink at offset 0 gives a path longer than 4096 bytes; 5 bytes, not all zero"},
    };
    const int64_t limit = InflateSink::s_memoryLimit;
    InflateSink::s_memoryLimit = kMemoryLimit;
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        // The bytes are made before the child starts: its limit counts only
        // what reading them takes.
        SmartObject<StreamByteArray> bytes = byteArrayOf(probe.make());
        ASSERT_GT(bytes->getLength(), 0);
        EXPECT_EQ(inBoundedChild([&] { return probe.read(bytes.get()); }), probe.expected);
    }
    InflateSink::s_memoryLimit = limit;
}

// The same readings with no limit on memory but the sink's own: what
// passes it is the data the archive states, and nothing stays on disk.
TEST(InflateBoundsTest, DataPastMemorysLimitLeaveNoFileBehind) {
    TempDir dir;
    const char* previous = std::getenv("TMPDIR");
    std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    int64_t limit = InflateSink::s_memoryLimit;
    InflateSink::s_memoryLimit = 1 << 20;
    std::string stated = zipSharingOneStream(rawDeflateOfZeros(3 << 20), crcOfZeros(3 << 20), 3 << 20, 1);
    {
        SmartObject<ParserZip> parser = makeObject<ParserZip>();
        parser->setByteArray(byteArrayOf(stated).get());
        SmartObject<Object> archive = parser->parse(String("three.zip"));
        SmartObject<MemDataFile> copy = parser->m_archive->getEntry(0)->decompress();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->m_size, 3u << 20);
        EXPECT_EQ(TempDir::listNames(dir.path()), std::vector<std::string>{}) << "the file has no name while it is read";
    }
    InflateSink::s_memoryLimit = limit;
    if (previous) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    EXPECT_EQ(TempDir::listNames(dir.path()), std::vector<std::string>{});
}

}  // namespace InflateBoundsTestLocal
