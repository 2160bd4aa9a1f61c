// Checking in a growing history: 200 check-ins of a 5,000-line text, 10
// lines changed in each, every one keeping the lock (as "ci -l" does). Ours
// checks each text in through a ",v" archive file and checks the new head
// out again with its lock; the peer is GNU RCS, "ci -l -q" on a working
// file beside its own archive. Both sides make the archive from scratch in
// each round; the program checks that both heads rebuild to the last text,
// then prints the times and the ratio (peer time over ours), also with ours
// as a whole process (this program started again to make the history).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "io/MemoryFile.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/engine/RevisionTree.h"

namespace {

constexpr int kLines = 5000;
constexpr int kCheckIns = 200;
constexpr int kChangedLines = 10;

std::vector<std::string>& texts() {
    static std::vector<std::string> s_texts = [] {
        std::mt19937 random(75);
        std::vector<std::string> lines;
        for (int i = 0; i < kLines; ++i) lines.push_back("line " + std::to_string(i) + " of the first text, $ and @");
        std::vector<std::string> all;
        auto join = [&] {
            std::string text;
            for (const std::string& line : lines) text += line + "\n";
            return text;
        };
        all.push_back(join());
        for (int revision = 1; revision <= kCheckIns; ++revision) {
            for (int n = 0; n < kChangedLines; ++n)
                lines[random() % kLines] = "check-in " + std::to_string(revision) + " changed this line";
            all.push_back(join());
        }
        return all;
    }();
    return s_texts;
}

std::string folder() {
    static std::string s_folder = [] {
        char templ[] = "/tmp/revision-checkin-XXXXXX";
        return std::string(mkdtemp(templ));
    }();
    return s_folder;
}

InputStreamPtr streamOf(const std::string& text) {
    OutputStreamPtr out = newByteArrayStream();
    out->write(reinterpret_cast<const unsigned char*>(text.data()), 0, static_cast<int>(text.size()));
    InputStreamPtr in(static_cast<IUnknown*>(out.get()));
    in->reset();
    return in;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One operation over a storage of its own, committed.
template <class F>
void withStorage(const String& path, int mode, F&& operation) {
    RevisionStorage* storage = openRcsArchiveFile(path, path, mode);
    try {
        operation(storage);
        storage->commit();
    } catch (...) {
        storage->discard();
        storage->Release();
        throw;
    }
    storage->Release();
}

// The whole history through our engine; answers the head's text.
std::string ourHistory() {
    const std::string path = folder() + "/ours.txt,v";
    ::unlink(path.c_str());
    const String archive(path.c_str());
    const String user("ann");
    withStorage(archive, 3, [&](RevisionStorage* storage) {
        SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
        InputStreamPtr in = streamOf(texts()[0]);
        tree->initNew(user, storage, String(), String(), in.get())->m_strLog = String("first");
    });
    SmartObject<StreamByteArray> working = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    withStorage(archive, 2, [&](RevisionStorage* storage) {
        SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
        tree->checkOut(user, storage, String(), working.get());
    });
    for (int revision = 1; revision <= kCheckIns; ++revision) {
        withStorage(archive, 2, [&](RevisionStorage* storage) {
            SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
            InputStreamPtr in = streamOf(texts()[revision]);
            tree->checkIn(user, storage, String(), String(), in.get())->m_strLog = String("next");
        });
        working = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        withStorage(archive, 2, [&](RevisionStorage* storage) {
            SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
            tree->checkOut(user, storage, String(), working.get());
        });
    }
    return std::string(reinterpret_cast<char*>(working->getData()), static_cast<size_t>(working->getLength()));
}

// The same history through GNU ci -l; answers the working file's text.
std::string peerHistory() {
    const std::string work = folder() + "/peer.txt";
    const std::string archive = work + ",v";
    ::unlink(archive.c_str());
    for (int revision = 0; revision <= kCheckIns; ++revision) {
        ::chmod(work.c_str(), 0644);
        std::ofstream(work, std::ios::binary) << texts()[revision];
        std::vector<std::string> args{"ci", "-l", "-q", "-mnext"};
        if (revision == 0) args.push_back("-t-first");
        args.push_back(work);
        args.push_back(archive);
        if (bench::runPeer(args, {.discardErrors = true}) != 0) return std::string();
    }
    return readFile(work);
}

void BM_Ours(benchmark::State& state) {
    if (ourHistory() != texts().back()) {
        state.SkipWithError("our head differs from the last text");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ourHistory());
}

void BM_Peer(benchmark::State& state) {
    if (peerHistory() != texts().back()) {
        state.SkipWithError("ci's head differs from the last text");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(peerHistory());
}

// Ours as a whole process: this program started again to make the history.
void BM_OursProcess(benchmark::State& state) {
    for (auto _ : state)
        if (bench::ownProcessMillis("history") < 0) state.SkipWithError("the history process failed");
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_OursProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Peer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    registerRcsExceptionClasses();
    registerRevisionTreeClasses();
    if (bench::isOwnProcessRun(argc, argv)) return ourHistory() == texts().back() ? 0 : 1;
    return bench::runWithRatios(argc, argv, {{"BM_Ours", "BM_Peer"}, {"BM_OursProcess", "BM_Peer"}});
}
