// Reading every stream of a large compound file, side by side with Python's
// olefile in the same run: opening the file as its folder tree and reading
// every file through it, against olefile listing and reading every stream.
// The file (2,000 streams of 25,000 bytes, about 50 MB, made by libgsf's
// gsf createole) is made once next to the program. Median of three
// alternating runs, then ours as a whole process (this program started
// again) beside the same olefile runs.
//   build/bench/StgBench [streams] [bytes-per-stream]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "containers/StgParsers.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"

#include "BenchRatio.h"

namespace {

constexpr int kRuns = 3;
using bench::Clock;
using bench::median;
using bench::millisSince;
using bench::runPeer;

void makeFile(const std::string& path, int streams, int size) {
    std::string folder = path + ".d";
    runPeer({"mkdir", "-p", folder});
    std::vector<std::string> arguments{"gsf", "createole", path};
    uint32_t seed = 7;
    for (int i = 0; i < streams; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/s%05d.bin", i);
        std::ofstream out(folder + name, std::ios::binary);
        for (int b = 0; b < size; ++b) out.put(static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26));
        arguments.push_back(folder + name);
    }
    if (runPeer(arguments) != 0) std::fprintf(stderr, "could not make %s\n", path.c_str());
    runPeer({"rm", "-rf", folder});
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

int64_t ourRead(const std::string& path) {
    InputStreamPtr file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(file.get());
    SmartObject<ParserStg> parser = makeObject<ParserStg>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> parsed = parser->parse(String(path.c_str()));
    RootStgFileSet* root = rootFileSetOf(dynamic_cast<ObjectStg*>(parsed.get()));
    return root ? readFiles(root) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int streams = argc > 1 ? std::atoi(argv[1]) : 2000;
    int size = argc > 2 ? std::atoi(argv[2]) : 25000;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerStgEngineClasses();
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 && ourRead(argv[3]) > 0 ? 0 : 1;
    std::string path = "stg-bench-" + std::to_string(streams) + "-" + std::to_string(size) + ".ole";
    if (access(path.c_str(), R_OK) != 0) makeFile(path, streams, size);
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string script = "import sys,olefile\nsys.setrecursionlimit(100000)\no=olefile.OleFileIO(sys.argv[1])\nprint(sum(len(o.openstream(e).read()) for e in o.listdir()))";
    // gsf links the 2,000 siblings as one long chain, deeper than olefile's
    // recursive walk may go by default.
    std::vector<double> ours, theirs, ourProcess;
    int64_t total = 0;
    for (int i = 0; i < kRuns; ++i) {
        Clock::time_point start = Clock::now();
        total = ourRead(path);
        ours.push_back(millisSince(start));
        start = Clock::now();
        runPeer({python, "-c", script, path});
        theirs.push_back(millisSince(start));
        ourProcess.push_back(bench::ownProcessMillis("read", {path}));
    }
    double a = median(ours), b = median(theirs);
    std::printf("%s: %lld bytes read\nread every stream   ours %8.1f ms   olefile %8.1f ms   ratio (peer time / ours) %.2f\n",
                path.c_str(), static_cast<long long>(total), a, b, b / a);
    bench::reportWholeProcesses("read every stream", ourProcess, theirs, "olefile");
    return 0;
}
