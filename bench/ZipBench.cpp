// Listing and extracting every member of a large archive, side by side with
// unzip in the same run: `unzip -l` against parsing the archive into its
// tree, `unzip -p > /dev/null` against reading every file of the tree.
// Ours is timed in this process and as a whole process (this program
// started as "ZipBench list|extract ARCHIVE", start-up included); the peak
// memory of each whole process (from /usr/bin/time) is printed beside its
// time. The archive
// (10,000 members, about 500 MB, deflated by Python's zipfile) is made once
// next to the program. Median of three alternating runs.
//   build/bench/ZipBench [members] [bytes-per-member]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "containers/Zip.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"

#include "ArchiveListing.h"
#include "BenchRatio.h"

namespace {

constexpr int kRuns = 3;
using bench::Clock;
using bench::median;
using bench::millisSince;
using bench::runPeer;

void makeArchive(const std::string& path, int members, int size) {
    std::string script =
        "import random,sys,zipfile\n"
        "n,size=int(sys.argv[2]),int(sys.argv[3])\nrandom.seed(7)\n"
        "words=[bytes(random.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2,9))) for _ in range(4000)]\n"
        "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
        "  for i in range(n):\n"
        "    b=b' '.join(random.choice(words) for _ in range(size//5))[:size]\n"
        "    z.writestr('d%03d/file%05d.txt'%(i%100,i),b)\n";
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (runPeer({python, "-c", script, path, std::to_string(members), std::to_string(size)}) != 0)
        std::fprintf(stderr, "could not make %s\n", path.c_str());
}

struct Opened {
    InputStreamPtr file;
    SmartObject<ParserZip> parser;
    SmartObject<Object> archive;
};

Opened open(const std::string& path) {
    Opened opened;
    opened.file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(opened.file.get());
    opened.parser = makeObject<ParserZip>();
    opened.parser->setByteArray(bytes.get());
    opened.archive = opened.parser->parse(String(path.c_str()));
    return opened;
}

int64_t readFiles(FileSet* set) {
    int64_t total = 0;
    static unsigned char buffer[1 << 16];
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            InputStreamPtr stream = static_cast<DataFile*>(files->getNext(pos))->getInputStream();
            for (int n; stream && (n = stream->read(buffer, 0, sizeof buffer)) > 0;) total += n;
        }
    }
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) total += readFiles(static_cast<FileSet*>(sets->getNext(pos)));
    return total;
}

struct Process {
    double millis = 0;
    long peakKb = 0;
};

// A whole process, its output thrown away: wall time and peak memory. The
// peak comes from /usr/bin/time around it: a child spawned straight from
// this process would count this process's own memory in its peak.
Process timeProcess(const std::vector<std::string>& command) {
    const std::string peakFile = "zip-bench-peak.txt";
    std::vector<std::string> arguments{"/usr/bin/time", "-f", "%M", "-o", peakFile};
    arguments.insert(arguments.end(), command.begin(), command.end());
    Process result;
    Clock::time_point start = Clock::now();
    runPeer(arguments);
    result.millis = millisSince(start);
    if (FILE* file = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(file, "%ld", &result.peakKb) != 1) result.peakKb = 0;
        std::fclose(file);
    }
    ::unlink(peakFile.c_str());
    return result;
}

void registerAll() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerZipParser();
}

// "list ARCHIVE" or "extract ARCHIVE": one job as a whole process.
int runJob(const std::string& job, const std::string& path) {
    registerAll();
    Opened opened = open(path);
    if (job == "list") std::printf("%d files\n", bench::countFiles(opened.parser->m_root));
    else std::printf("%lld bytes\n", static_cast<long long>(readFiles(opened.parser->m_root)));
    return 0;
}

double medianOf(const std::vector<Process>& runs) {
    std::vector<double> times;
    for (const Process& run : runs) times.push_back(run.millis);
    return median(times);
}

long peakOf(const std::vector<Process>& runs) {
    long peak = 0;
    for (const Process& run : runs) peak = std::max(peak, run.peakKb);
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::string(argv[1]) == "list" || std::string(argv[1]) == "extract")) return runJob(argv[1], argv[2]);
    int members = argc > 1 ? std::atoi(argv[1]) : 10000;
    int size = argc > 2 ? std::atoi(argv[2]) : 50000;
    registerAll();
    std::string path = "zip-bench-" + std::to_string(members) + "-" + std::to_string(size) + ".zip";
    if (access(path.c_str(), R_OK) != 0) makeArchive(path, members, size);
    std::vector<double> ourList, theirList, ourExtract, theirExtract;
    std::vector<Process> wholeList, wholeTheirList, wholeExtract, wholeTheirExtract;
    const std::string self = bench::ownProgram();
    int listed = 0;
    int64_t extracted = 0;
    for (int run = 0; run < kRuns; ++run) {
        Clock::time_point start = Clock::now();
        runPeer({"unzip", "-l", path});
        theirList.push_back(millisSince(start));
        start = Clock::now();
        {
            Opened opened = open(path);
            listed = bench::countFiles(opened.parser->m_root);
        }
        ourList.push_back(millisSince(start));
        start = Clock::now();
        runPeer({"unzip", "-p", path});
        theirExtract.push_back(millisSince(start));
        start = Clock::now();
        {
            Opened opened = open(path);
            extracted = readFiles(opened.parser->m_root);
        }
        ourExtract.push_back(millisSince(start));
        wholeTheirList.push_back(timeProcess({"unzip", "-l", path}));
        wholeList.push_back(timeProcess({self, "list", path}));
        wholeTheirExtract.push_back(timeProcess({"unzip", "-p", path}));
        wholeExtract.push_back(timeProcess({self, "extract", path}));
    }
    std::printf("archive %s: %d files, %lld bytes\n", path.c_str(), listed, static_cast<long long>(extracted));
    std::printf("ratio = unzip's time / ours\n");
    std::printf("list:    ours %8.1f ms   unzip -l %8.1f ms   ratio %.2f\n", median(ourList), median(theirList),
                median(theirList) / median(ourList));
    std::printf("extract: ours %8.1f ms   unzip -p %8.1f ms   ratio %.2f\n", median(ourExtract), median(theirExtract),
                median(theirExtract) / median(ourExtract));
    std::printf("list, whole processes:    ours %8.1f ms %7ld KB peak   unzip -l %8.1f ms %7ld KB peak   ratio %.2f\n",
                medianOf(wholeList), peakOf(wholeList), medianOf(wholeTheirList), peakOf(wholeTheirList),
                medianOf(wholeTheirList) / medianOf(wholeList));
    std::printf("extract, whole processes: ours %8.1f ms %7ld KB peak   unzip -p %8.1f ms %7ld KB peak   ratio %.2f\n",
                medianOf(wholeExtract), peakOf(wholeExtract), medianOf(wholeTheirExtract), peakOf(wholeTheirExtract),
                medianOf(wholeTheirExtract) / medianOf(wholeExtract));
    return 0;
}
