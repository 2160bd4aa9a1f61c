// Extracting every member of a large MSZIP cabinet side by side with
// `cabextract -p > /dev/null` in the same run. The cabinet (2,000 files,
// 50 MB, made by gcab -z) is made once next to the program. Median of three
// alternating runs, then ours as a whole process (this program started
// again) beside the same cabextract runs.
//   build/bench/CabBench [files] [megabytes]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "containers/Cab.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"

#include "BenchRatio.h"

namespace {

// Times how long the cabinet parser takes to extract every member against the cabextract command
// on the same cabinet. main registers the classes, makes the cabinet when no readable one is
// there, then runs the two sides in turn kRuns times and prints medians. The same program started
// again through ownProcessMillis leaves main early and extracts once.
constexpr int kRuns = 3;
using bench::Clock;
using bench::median;
using bench::millisSince;
using bench::runPeer;

// Files of words from a fixed vocabulary in a few folders, packed by gcab.
void makeCabinet(const std::string& path, int files, int megabytes) {
    std::string words[4000];
    uint32_t seed = 11;
    // A linear congruential generator modulo 2^32 with a fixed seed, so every run makes the same
    // text. Callers shift right by 16 because the low bits of such a generator repeat after short
    // periods.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (std::string& word : words)
        for (int n = 2 + (next() >> 16) % 8; n > 0; --n) word += static_cast<char>('a' + (next() >> 16) % 26);
    std::string folder = path + ".in";
    ::mkdir(folder.c_str(), 0755);
    // gcab runs inside the input folder, so the cabinet is named one level up. That works only
    // while path is a bare file name, as main passes it.
    std::vector<std::string> arguments = {"gcab", "-c", "-z", "../" + path};
    // Widened before the shift so that 2048 megabytes or more do not overflow an int. With the
    // defaults, 52,428,800 / 2000 gives 26,214 bytes a file. files must not be zero.
    int64_t each = (int64_t(megabytes) << 20) / files;
    for (int i = 0; i < files; ++i) {
        std::string sub = "d" + std::to_string(i % 20);
        ::mkdir((folder + "/" + sub).c_str(), 0755);
        std::string name = sub + "/file" + std::to_string(i) + ".txt";
        std::ofstream out(folder + "/" + name, std::ios::binary);
        std::string line;
        // Only whole lines are written, so a file ends up to one line longer than its share.
        for (int64_t written = 0; written < each; written += static_cast<int64_t>(line.size())) {
            line.clear();
            for (int w = 0; w < 12; ++w) line += words[(next() >> 16) % 4000] + ' ';
            line += '\n';
            out << line;
        }
        arguments.push_back(name);
    }
    if (runPeer(arguments, {.folder = folder.c_str()}) != 0) std::fprintf(stderr, "could not make %s\n", path.c_str());
    runPeer({"rm", "-rf", folder});
}

// Depth first: a set's own files come before those of the sets inside it. The vector holds plain
// pointers and keeps nothing alive, so the tree must outlive it.
void collect(FileSet* set, std::vector<DataFile*>& files) {
    if (LinkedListObject* list = set->getFiles())
        for (__Position* pos = list->getFirstEntry(); pos;) files.push_back(static_cast<DataFile*>(list->getNext(pos)));
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) collect(static_cast<FileSet*>(sets->getNext(pos)), files);
}

// Every member extracted, in the order of the cabinet's file records.
int64_t ourExtractAll(const std::string& path, int& count) {
    InputStreamPtr file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(file.get());
    SmartObject<ParserCab> parser = makeObject<ParserCab>();
    parser->setByteArray(bytes.get());
    // Held to the end of the function, like the parser, because the members below are plain
    // pointers.
    SmartObject<Object> cab = parser->parse(String(path.c_str()));
    std::vector<DataFile*> files;
    collect(parser->m_root, files);
    // collect goes set by set, which need not be the order of the records. The casts require every
    // file in the tree to be a CabDataFile.
    std::sort(files.begin(), files.end(),
              [](DataFile* a, DataFile* b) { return static_cast<CabDataFile*>(a)->m_entryIndex < static_cast<CabDataFile*>(b)->m_entryIndex; });
    int64_t total = 0;
    count = 0;
    for (DataFile* member : files) {
        InputStreamPtr stream = member->getInputStream();
        ByteArrayPtr data(stream.get());
        // A member that gives no data is left out of the count as well as the total.
        if (data) total += data->getLength(), ++count;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    int megabytes = argc > 2 ? std::atoi(argv[2]) : 50;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerCabParser();
    int count = 0;
    // Checked after the registrations because parsing needs them in this process too. argv[3] is
    // the cabinet, and an extraction of no bytes counts as failure.
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 && ourExtractAll(argv[3], count) > 0 ? 0 : 1;
    std::string cab = "cab-bench-" + std::to_string(files) + "-" + std::to_string(megabytes) + ".cab";
    // The name carries both sizes, as in cab-bench-2000-50.cab, so an existing cabinet is used
    // again and other sizes get their own.
    if (access(cab.c_str(), R_OK) != 0) makeCabinet(cab, files, megabytes);
    std::vector<double> ours, theirs, ourProcess;
    int64_t extracted = 0;
    for (int i = 0; i < kRuns; ++i) {
        Clock::time_point start = Clock::now();
        extracted = ourExtractAll(cab, count);
        ours.push_back(millisSince(start));
        start = Clock::now();
        runPeer({"cabextract", "-q", "-p", cab});
        theirs.push_back(millisSince(start));
        ourProcess.push_back(bench::ownProcessMillis("extract", {cab}));
    }
    double a = median(ours), b = median(theirs);
    std::printf("%s: %d members, %lld bytes extracted\n", cab.c_str(), count, static_cast<long long>(extracted));
    // Above 1 means ours is faster: 200 ms for cabextract against 100 ms for ours prints 2.00.
    std::printf("%-34s ours %8.1f ms   %-26s %8.1f ms   ratio (peer time / ours) %.2f\n", "extract every member", a, "cabextract -p > /dev/null", b, b / a);
    bench::reportWholeProcesses("extract every member", ourProcess, theirs, "cabextract -p");
    return 0;
}
