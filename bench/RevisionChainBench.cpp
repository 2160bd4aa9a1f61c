// Rebuilding the oldest revision of a long history: 2,000 reverse edit
// scripts of a 5,000-line text, 10 lines changed in each, applied from the
// head down to 1.1. Ours applies them from memory; the peer is GNU RCS,
// "co -q -p -r1.1" over a ",v" file that holds the same history, written
// from the same scripts. A second pair loads that ",v" file through our
// text storage and rebuilds 1.1 from it, beside co again; rlog over the
// file is timed as well, and the second pair again with ours as a whole
// process (this program started again on the file). The program checks that
// every side gives the same text, then prints the times and the ratios
// (peer time over ours).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "MemoryRevisionText.h"
#include "io/MemoryFile.h"
#include "revisions/engine/RcsExpand.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/engine/RevisionTree.h"
#include "util/LinkedList.h"

extern char** environ;

namespace {

constexpr int kLines = 5000;
constexpr int kRevisions = 2001;
constexpr int kChangedLines = 10;

struct History {
    std::string oldest;                 // the text of 1.1
    std::string head;                   // the text of the newest revision
    std::vector<std::string> scripts;   // scripts[k]: from revision k+2 back to k+1
    std::string archivePath;
};

// Each revision changes ten distinct lines of the one before; the reverse
// script replaces them back ("dL 1", "aL 1" and the old line).
History makeHistory(const std::string& folder) {
    History history;
    std::mt19937 random(73);
    std::vector<std::string> text;
    for (int i = 0; i < kLines; ++i) text.push_back("line " + std::to_string(i) + " of the first revision, $ and text");
    auto join = [](const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    };
    history.oldest = join(text);
    for (int revision = 2; revision <= kRevisions; ++revision) {
        std::map<int, std::string> changed;
        while (static_cast<int>(changed.size()) < kChangedLines) {
            const int line = static_cast<int>(random() % kLines);
            changed.emplace(line, text[line]);
        }
        std::string script;
        for (const auto& [line, old] : changed) {
            text[line] = "revision " + std::to_string(revision) + " changed line " + std::to_string(line);
            script += "d" + std::to_string(line + 1) + " 1\na" + std::to_string(line + 1) + " 1\n" + old + "\n";
        }
        history.scripts.push_back(script);
    }
    history.head = join(text);

    history.archivePath = folder + "/chain.txt,v";
    std::ofstream v(history.archivePath, std::ios::binary);
    auto number = [](int revision) { return "1." + std::to_string(revision); };
    v << "head\t" << number(kRevisions) << ";\naccess;\nsymbols;\nlocks; strict;\n\n";
    for (int revision = kRevisions; revision >= 1; --revision)
        v << "\n" << number(revision) << "\ndate\t2005.01.03.10.20.30;\tauthor ann;\tstate Exp;\nbranches;\nnext\t"
          << (revision > 1 ? number(revision - 1) : "") << ";\n";
    v << "\n\ndesc\n@@\n";
    for (int revision = kRevisions; revision >= 1; --revision) {
        const std::string& body = revision == kRevisions ? history.head : history.scripts[revision - 1];
        v << "\n\n" << number(revision) << "\nlog\n@r@\ntext\n@" << body << "@\n";
    }
    return history;
}

History& history() {
    static std::string folder = [] {
        char templ[] = "/tmp/revision-chain-XXXXXX";
        return std::string(mkdtemp(templ));
    }();
    static History s_history = makeHistory(folder);
    return s_history;
}

std::string runPeer(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe(ends) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string output;
    char block[65536];
    for (ssize_t n; !failed && (n = ::read(ends[0], block, sizeof block)) > 0;) output.append(block, static_cast<size_t>(n));
    ::close(ends[0]);
    if (!failed) ::waitpid(pid, nullptr, 0);
    return output;
}

std::string runCo(const std::string& archive) { return runPeer({"co", "-q", "-p", "-r1.1", archive.c_str()}); }

struct OurChain {
    MemoryRevisionText* texts = new MemoryRevisionText();
    SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    std::vector<Delta*> deltas;
    OurChain() {
        History& h = history();
        for (int revision = kRevisions; revision >= 1; --revision) {
            Delta* delta = MainBranch::newDelta(String(("1." + std::to_string(revision)).c_str()));
            texts->put(delta, revision == kRevisions ? h.head : h.scripts[revision - 1]);
            chain->addLast(delta);
            deltas.push_back(delta);
        }
    }
    std::string build() {
        RcsExpand expand;
        SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        expand.buildRevision(texts, chain.get(), deltas.back(), out.get(), 0);
        return std::string(reinterpret_cast<char*>(out->getData()), static_cast<size_t>(out->getLength()));
    }
};

void BM_Ours(benchmark::State& state) {
    static OurChain s_chain;
    if (s_chain.build() != history().oldest) {
        state.SkipWithError("our text of 1.1 differs");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(s_chain.build());
}

void BM_Peer(benchmark::State& state) {
    if (runCo(history().archivePath) != history().oldest) {
        state.SkipWithError("co's text of 1.1 differs");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(runCo(history().archivePath));
}

// Opens the ",v" file, loads its tree and rebuilds 1.1 from its texts.
std::string buildFromArchive(const std::string& archivePath) {
    SmartObject<DeltaArchive> archive = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    const String path(archivePath.c_str());
    RevisionStorage* storage = openRcsArchiveFile(path, path, 0);
    storage->load(archive.get());
    RevisionText* text = storage->openRevisionText();
    SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    DotNo oldest{String("1.1")};
    Delta* target = archive->getTree()->getRevisionList(&oldest, chain.get());
    SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    RcsExpand expand;
    expand.buildRevision(text, chain.get(), target, out.get(), 0);
    text->Release();
    storage->Release();
    return std::string(reinterpret_cast<char*>(out->getData()), static_cast<size_t>(out->getLength()));
}

void BM_OursArchive(benchmark::State& state) {
    if (buildFromArchive(history().archivePath) != history().oldest) {
        state.SkipWithError("our text of 1.1 from the archive differs");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(buildFromArchive(history().archivePath));
}

// The same as a whole process: this program started again on the archive.
void BM_OursArchiveProcess(benchmark::State& state) {
    for (auto _ : state)
        if (bench::ownProcessMillis("archive", {history().archivePath}) < 0) state.SkipWithError("the process failed");
}

void BM_PeerArchive(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(runCo(history().archivePath));
}

void BM_PeerRlog(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(runPeer({"rlog", history().archivePath.c_str()}));
}

BENCHMARK(BM_OursArchive)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OursArchiveProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PeerArchive)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PeerRlog)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Peer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 && !buildFromArchive(argv[3]).empty() ? 0 : 1;
    return bench::runWithRatios(argc, argv,
                                {{"BM_Ours", "BM_Peer"},
                                 {"BM_OursArchive", "BM_PeerArchive"},
                                 {"BM_OursArchive", "BM_PeerRlog"},
                                 {"BM_OursArchiveProcess", "BM_PeerArchive"}});
}
