// Listing a tar archive against `tar -tf > /dev/null` in the same run, on two
// shapes: a source-like tree of 45,221 entries (2,021 folders and 43,200
// files, each folder's entry before its contents, as tar writes a tree) and
// one folder of 18,000 files. Ours parses the archive into its tree and counts the files,
// in this process and as a whole process (this program started as
// "TarListBench list ARCHIVE", start-up included). The archives (Python's
// tarfile, GNU format) are made once next to the program. Median of three
// alternating runs; ratio = tar's time / ours.
//   build/bench/TarListBench
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ArchiveListing.h"
#include "BenchRatio.h"
#include "containers/Tar.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"

namespace {

constexpr int kRuns = 3;
using bench::Clock;
using bench::median;
using bench::millisSince;
using bench::runPeer;

const char kTreeScript[] =
    "import io,sys,tarfile\n"
    "with tarfile.open(sys.argv[1],'w',format=tarfile.GNU_FORMAT) as t:\n"
    "  def add(name,data=None):\n"
    "    m=tarfile.TarInfo(name)\n"
    "    if data is None: m.type=tarfile.DIRTYPE\n"
    "    else: m.size=len(data)\n"
    "    t.addfile(m,None if data is None else io.BytesIO(data))\n"
    "  if sys.argv[2]=='tree':\n"
    "    add('src')\n"
    "    for a in range(20):\n"
    "      add('src/module%02d'%a)\n"
    "      for b in range(10):\n"
    "        add('src/module%02d/part%02d'%(a,b))\n"
    "        for c in range(9):\n"
    "          d='src/module%02d/part%02d/unit%d'%(a,b,c)\n"
    "          add(d)\n"
    "          for f in range(24):\n"
    "            add(d+'/source_file_%02d.cpp'%f,b'int x;\\n'*(f%5))\n"
    "  else:\n"
    "    add('folder')\n"
    "    for i in range(18000): add('folder/file%05d.txt'%i,b'text\\n'*(i%3))\n";

void registerAll() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerTarClasses();
}

void compare(const std::string& path, const char* shape) {
    const std::string self = bench::ownProgram();
    std::vector<double> ours, whole, theirs;
    int listed = 0;
    for (int run = 0; run < kRuns; ++run) {
        Clock::time_point start = Clock::now();
        runPeer({"tar", "-tf", path});
        theirs.push_back(millisSince(start));
        start = Clock::now();
        listed = bench::ourTarList(path);
        ours.push_back(millisSince(start));
        start = Clock::now();
        runPeer({self, "list", path});
        whole.push_back(millisSince(start));
    }
    const double peer = median(theirs);
    std::printf("%s (%s, %d files):\n", shape, path.c_str(), listed);
    std::printf("  in this process  ours %8.1f ms   tar -tf %8.1f ms   ratio %.2f\n", median(ours), peer,
                peer / median(ours));
    std::printf("  whole process    ours %8.1f ms   tar -tf %8.1f ms   ratio %.2f\n", median(whole), peer,
                peer / median(whole));
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    if (argc == 3 && std::string(argv[1]) == "list") {
        std::printf("%d files\n", bench::ourTarList(argv[2]));
        return 0;
    }
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    for (const char* shape : {"tree", "folder"}) {
        const std::string path = std::string("tar-list-") + shape + ".tar";
        if (access(path.c_str(), R_OK) != 0 && runPeer({python, "-c", kTreeScript, path, shape}) != 0)
            std::fprintf(stderr, "could not make %s\n", path.c_str());
        compare(path, shape);
    }
    return 0;
}
