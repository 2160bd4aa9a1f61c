// gzip and tar side by side with the system's tools in the same run:
// decompressing a large gzip file against `gzip -dc > /dev/null`, and
// parsing a tar of many members into its tree against `tar -tf`. The input
// files are made once next to the program. Median of three alternating runs;
// then both sides as whole processes (ours: this program started again).
//   build/bench/GzipTarBench [megabytes] [members]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "containers/Compression.h"
#include "containers/Gzip.h"
#include "containers/Tar.h"
#include "containers/Zip.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"

#include "ArchiveListing.h"
#include "BenchRatio.h"

namespace {

// Makes its gzip and tar inputs when they are not there yet, then times our decompression and tar
// parsing in turn with the system's tools. Each round of the loop in main measures every piece
// once, so a slow spell of the machine falls on both sides. report compares the medians taken
// inside this process; the whole-process figures come from restarted copies, in which main leaves
// early through runPiece.
constexpr int kRuns = 3;
using bench::Clock;
using bench::median;
using bench::millisSince;
using bench::runPeer;

// Text of words from a fixed vocabulary, compressed by gzip -6.
void makeGzip(const std::string& path, int megabytes) {
    // The vocabulary: 4000 words of 2 to 9 letters. Drawing from a limited set gives gzip repeats
    // to find.
    std::string words[4000];
    uint32_t seed = 7;
    // A linear congruential generator that wraps at 32 bits, started from a fixed seed so that the
    // text is the same each time. Its low bits repeat after short periods, so the callers use the
    // bits from 16 up.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (std::string& word : words)
        for (int n = 2 + (next() >> 16) % 8; n > 0; --n) word += static_cast<char>('a' + (next() >> 16) % 26);
    std::string text = path + ".txt";
    {
        // The block around the stream closes and flushes it before gzip reads the file.
        std::ofstream out(text, std::ios::binary);
        std::string line;
        // Widened before the shift, since an int would overflow from 2048 megabytes on. Whole
        // lines are written, so the text may pass the target by part of a line: 200 asks for at
        // least 209,715,200 bytes.
        for (int64_t written = 0; written < int64_t(megabytes) << 20; written += static_cast<int64_t>(line.size())) {
            line.clear();
            for (int i = 0; i < 12; ++i) line += words[(next() >> 16) % 4000] + ' ';
            line += '\n';
            out << line;
        }
    }
    if (runPeer({"gzip", "-6", "-c", text}, {.output = path.c_str()}) != 0) std::fprintf(stderr, "could not make %s\n", path.c_str());
    ::unlink(text.c_str());
}

// Spreads the members over 100 folders when there are at least that many. Of 100000, member 1234
// becomes d001/file001234.txt and holds its text twice, as 1234 % 7 is 2; every seventh member is
// empty.
void makeTar(const std::string& path, int members) {
    std::string script =
        "import io,sys,tarfile\nn=int(sys.argv[2])\n"
        "with tarfile.open(sys.argv[1],'w',format=tarfile.GNU_FORMAT) as t:\n"
        "  for i in range(n):\n"
        "    b=(b'member %d ' % i)*(i%7)\n"
        "    m=tarfile.TarInfo('d%03d/file%06d.txt'%(i*100//n,i))\n    m.size=len(b)\n    t.addfile(m,io.BytesIO(b))\n";
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (runPeer({python, "-c", script, path, std::to_string(members)}) != 0) std::fprintf(stderr, "could not make %s\n", path.c_str());
}

// Answers the inflated size, or -1 when decompressGzip gives no result, which runPiece turns into
// a failing exit code.
int64_t ourDecompress(const std::string& path) {
    InputStreamPtr file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(file.get());
    SmartObject<MemDataFile> result = decompressGzip(String(path.c_str()), bytes.get());
    return result ? result->m_size : -1;
}

// The same inflating stream into one reused buffer: the decompression
// without the cost of holding its result in fresh memory.
int64_t ourInflateOnly(const std::string& path) {
    InputStreamPtr file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(file.get());
    SmartObject<ParserGzip> parser = makeObject<ParserGzip>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> parsed = parser->parse(String(path.c_str()));
    // Only the first member is inflated; a file made by makeGzip has just one.
    GzipMember* member = parser->m_result ? parser->m_result->getMember(0) : nullptr;
    if (!member) return -1;
    InputStreamPtr source = openMemoryStream(member->m_data, member->m_size);
    SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(source.get());
    decoder->startRaw();
    // Static, so its pages are touched once and later rounds reuse them.
    static unsigned char buffer[32768];
    int64_t total = 0;
    // Zero or a negative count ends the loop, so total is what had been inflated up to then.
    for (int n; (n = decoder->read(buffer, 0, sizeof buffer)) > 0;) total += n;
    return total;
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs, const char* peer) {
    // The ratio is the peer's median over ours: 900 ms against 600 ms prints 1.50, and above 1 we
    // are faster.
    double a = median(ours), b = median(theirs);
    std::printf("%-34s ours %8.1f ms   %-22s %8.1f ms   ratio (peer time / ours) %.2f\n", what, a, peer, b, b / a);
}

// One piece of our work as a whole process: "gzip" or "tar" and the file.
int runPiece(const std::string& piece, const std::string& path) {
    // The results are exit codes: 0 for success, 1 for failed work, 2 for an unknown piece. A tar
    // that lists no files counts as failed.
    if (piece == "gzip") return ourDecompress(path) >= 0 ? 0 : 1;
    if (piece == "tar") return bench::ourTarList(path) > 0 ? 0 : 1;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // In a restarted copy the arguments mean something else, and it returns before these two
    // numbers are used.
    int megabytes = argc > 1 ? std::atoi(argv[1]) : 200;
    int members = argc > 2 ? std::atoi(argv[2]) : 100000;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerGzipClasses();
    registerTarClasses();
    // Must follow the registrations, as the restarted copy does the same parsing. argv[2] is the
    // piece and argv[3] the file.
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 ? runPiece(argv[2], argv[3]) : 2;
    // The size is part of the name, so another size makes a new file and the same size reuses the
    // old one. After a change to makeGzip or makeTar, delete the old files or they are measured
    // again.
    std::string gz = "gzip-bench-" + std::to_string(megabytes) + ".gz";
    std::string tar = "tar-bench-" + std::to_string(members) + ".tar";
    if (access(gz.c_str(), R_OK) != 0) makeGzip(gz, megabytes);
    if (access(tar.c_str(), R_OK) != 0) makeTar(tar, members);
    std::vector<double> ourGzip, theirGzip, ourTar, theirTar, ourInflate, ourGzipProcess, ourTarProcess;
    int64_t inflated = 0;
    int listed = 0;
    for (int i = 0; i < kRuns; ++i) {
        Clock::time_point start = Clock::now();
        inflated = ourDecompress(gz);
        ourGzip.push_back(millisSince(start));
        start = Clock::now();
        runPeer({"gzip", "-dc", gz});
        theirGzip.push_back(millisSince(start));
        start = Clock::now();
        ourInflateOnly(gz);
        ourInflate.push_back(millisSince(start));
        start = Clock::now();
        listed = bench::ourTarList(tar);
        ourTar.push_back(millisSince(start));
        start = Clock::now();
        runPeer({"tar", "-tf", tar});
        theirTar.push_back(millisSince(start));
        // These two start this program again, so start-up and registration are part of their time.
        ourGzipProcess.push_back(bench::ownProcessMillis("gzip", {gz}));
        ourTarProcess.push_back(bench::ownProcessMillis("tar", {tar}));
    }
    std::printf("gzip: %s, %lld bytes inflated; tar: %s, %d files\n", gz.c_str(), static_cast<long long>(inflated), tar.c_str(), listed);
    report("decompress the gzip file", ourGzip, theirGzip, "gzip -dc > /dev/null");
    // Set against the same gzip times as the line above, so the gap between the two shows what
    // holding the result costs.
    report("inflate only, no result kept", ourInflate, theirGzip, "gzip -dc > /dev/null");
    report("parse the tar into its tree", ourTar, theirTar, "tar -tf > /dev/null");
    // The peers' times serve a second time here, because gzip and tar ran as whole processes from
    // the start.
    bench::reportWholeProcesses("decompress the gzip file", ourGzipProcess, theirGzip, "gzip -dc");
    bench::reportWholeProcesses("parse the tar into its tree", ourTarProcess, theirTar, "tar -tf");
    return 0;
}
