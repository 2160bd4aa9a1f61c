// Listing and extracting every member of a large archive, side by side with
// unzip in the same run: `unzip -l` against parsing the archive into its
// tree, `unzip -p > /dev/null` against reading every file of the tree.
// The archive (10,000 members, about 500 MB, deflated by Python's zipfile)
// is made once next to the program. Median of three alternating runs.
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

int countFiles(FileSet* set) {
    int count = set->getFileCount();
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) count += countFiles(static_cast<FileSet*>(sets->getNext(pos)));
    return count;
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

// One piece of our work as a whole process: "list" or "extract" and the archive.
int runPiece(const std::string& piece, const std::string& path) {
    Opened opened = open(path);
    if (!opened.parser->m_root) return 1;
    if (piece == "list") return countFiles(opened.parser->m_root) > 0 ? 0 : 1;
    if (piece == "extract") return readFiles(opened.parser->m_root) > 0 ? 0 : 1;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int members = argc > 1 ? std::atoi(argv[1]) : 10000;
    int size = argc > 2 ? std::atoi(argv[2]) : 50000;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerZipParser();
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 ? runPiece(argv[2], argv[3]) : 2;
    std::string path = "zip-bench-" + std::to_string(members) + "-" + std::to_string(size) + ".zip";
    if (access(path.c_str(), R_OK) != 0) makeArchive(path, members, size);
    std::vector<double> ourList, theirList, ourExtract, theirExtract, ourListProcess, ourExtractProcess;
    int listed = 0;
    int64_t extracted = 0;
    for (int run = 0; run < kRuns; ++run) {
        Clock::time_point start = Clock::now();
        runPeer({"unzip", "-l", path});
        theirList.push_back(millisSince(start));
        start = Clock::now();
        {
            Opened opened = open(path);
            listed = countFiles(opened.parser->m_root);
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
        ourListProcess.push_back(bench::ownProcessMillis("list", {path}));
        ourExtractProcess.push_back(bench::ownProcessMillis("extract", {path}));
    }
    std::printf("archive %s: %d files, %lld bytes\n", path.c_str(), listed, static_cast<long long>(extracted));
    std::printf("list:    ours %8.1f ms   unzip -l %8.1f ms   ratio %.2f\n", median(ourList), median(theirList),
                median(ourList) / median(theirList));
    std::printf("extract: ours %8.1f ms   unzip -p %8.1f ms   ratio %.2f\n", median(ourExtract), median(theirExtract),
                median(ourExtract) / median(theirExtract));
    bench::reportWholeProcesses("list", ourListProcess, theirList, "unzip -l");
    bench::reportWholeProcesses("extract", ourExtractProcess, theirExtract, "unzip -p");
    return 0;
}
