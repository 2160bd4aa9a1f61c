// Checking in a growing history: 1,000 check-ins (or the count given) of a
// 5,000-line text, 10 lines changed in each, every one keeping the lock (as
// "ci -l" does). The peer is GNU RCS, "ci -l -q" on a working file beside
// its own archive. Ours runs two ways in the same run:
// - in this process: each check-in opens the archive file, checks the text
//   in, takes the lock on the new revision and commits, one write;
// - as whole processes: this program started once per check-in
//   ("RevisionCheckInBench ci WORK ARCHIVE"), start-up and library loading
//   included, as a user waits for it.
// Each side makes its archive from scratch. The program checks that every
// archive's head rebuilds to the last text and that ours equals GNU's byte
// for byte once the dates are made equal, then prints the whole times, the
// time of one check-in near the start and near the end (a check-in should
// not slow as the archive grows), and the ratios (peer time over ours).
//   build/bench/RevisionCheckInBench [check-ins]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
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
constexpr int kChangedLines = 10;
// Check-ins timed apart at each end of the history.
constexpr int kEndRounds = 20;

using bench::Clock;
using bench::millisSince;

std::vector<std::string> makeTexts(int checkIns) {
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
    for (int revision = 1; revision <= checkIns; ++revision) {
        for (int n = 0; n < kChangedLines; ++n)
            lines[random() % kLines] = "check-in " + std::to_string(revision) + " changed this line";
        all.push_back(join());
    }
    return all;
}

std::string folder() {
    static std::string s_folder = [] {
        char templ[] = "/tmp/revision-checkin-XXXXXX";
        return std::string(mkdtemp(templ));
    }();
    return s_folder;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& text) {
    ::chmod(path.c_str(), 0644);
    std::ofstream(path, std::ios::binary) << text;
}

InputStreamPtr streamOf(const std::string& text) {
    OutputStreamPtr out = newByteArrayStream();
    out->write(reinterpret_cast<const unsigned char*>(text.data()), 0, static_cast<int>(text.size()));
    InputStreamPtr in(static_cast<IUnknown*>(out.get()));
    in->reset();
    return in;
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

// "ci -l": the first text makes the archive; later ones are checked in
// over the user's lock, which the new revision then takes.
void checkInKeepingLock(const std::string& archive, const std::string& text, bool first) {
    const String path(archive.c_str());
    const String user("ann");
    InputStreamPtr in = streamOf(text);
    withStorage(path, first ? 3 : 2, [&](RevisionStorage* storage) {
        SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
        Delta* made = first ? tree->initNew(user, storage, String(), String(), in.get())
                            : tree->checkIn(user, storage, String(), String(), in.get());
        made->m_strLog = String(first ? "first" : "next");
        if (first) {
            tree->m_strDescription = String("first\n");
            tree->m_strComment = String("# ");
            tree->m_nStrictLocks = 1;
        }
        tree->addLock(made, user);
        storage->lockChanged(made);
    });
}

struct History {
    double total = 0;
    double early = 0;  // one check-in near the start
    double late = 0;   // one near the end
    std::string archive;
};

template <class CheckIn>
History timeHistory(const std::vector<std::string>& texts, const std::string& archive, CheckIn&& checkIn) {
    ::unlink(archive.c_str());
    History history;
    history.archive = archive;
    const int last = static_cast<int>(texts.size()) - 1;
    Clock::time_point begin = Clock::now();
    for (int revision = 0; revision <= last; ++revision) {
        Clock::time_point start = Clock::now();
        checkIn(revision);
        const double took = millisSince(start);
        if (revision >= 1 && revision <= kEndRounds) history.early += took / kEndRounds;
        if (revision > last - kEndRounds) history.late += took / kEndRounds;
    }
    history.total = millisSince(begin);
    return history;
}

std::string headText(const std::string& archive) {
    const std::string out = folder() + "/head.txt";
    bench::runPeer({"co", "-q", "-p", archive}, {.output = out.c_str(), .discardErrors = true});
    return readFile(out);
}

// Archives differ in their dates only.
std::string withoutDates(const std::string& archive) {
    static const std::regex s_date("date\t[0-9.]+;");
    return std::regex_replace(readFile(archive), s_date, "date\tD;");
}

void report(const char* name, const History& ours, const History& peer) {
    std::printf("%-28s %9.0f ms  one check-in: %6.2f ms at the start, %6.2f ms at the end;  ci -l %9.0f ms (%5.2f / "
                "%5.2f ms);  ratio %.2f\n",
                name, ours.total, ours.early, ours.late, peer.total, peer.early, peer.late, peer.total / ours.total);
}

int oneCheckIn(const char* work, const char* archive) {
    try {
        checkInKeepingLock(archive, readFile(work), ::access(archive, F_OK) != 0);
    } catch (Throwable* e) {
        std::fprintf(stderr, "%s\n", e->getMessage().c_str());
        Throwable::Delete(e);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    registerRcsExceptionClasses();
    registerRevisionTreeClasses();
    ::setenv("LOGNAME", "ann", 1);
    if (argc == 4 && std::string(argv[1]) == "ci") return oneCheckIn(argv[2], argv[3]);
    const int checkIns = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::vector<std::string> texts = makeTexts(checkIns);
    const std::string work = folder() + "/f.txt";
    const std::string self = bench::ownProgram();

    History peer = timeHistory(texts, folder() + "/f.txt,v", [&](int revision) {
        writeFile(work, texts[revision]);
        std::vector<std::string> args{"ci", "-l", "-q", "-mnext"};
        if (revision == 0) args = {"ci", "-l", "-q", "-mfirst", "-t-first"};
        args.push_back(work);
        if (bench::runPeer(args, {.discardErrors = true}) != 0) std::fprintf(stderr, "ci failed at %d\n", revision);
    });
    const std::string peerArchive = folder() + "/gnu.txt,v";
    ::rename(peer.archive.c_str(), peerArchive.c_str());
    peer.archive = peerArchive;

    History inProcess = timeHistory(texts, folder() + "/ours.txt,v", [&](int revision) {
        checkInKeepingLock(folder() + "/ours.txt,v", texts[revision], revision == 0);
    });
    History whole = timeHistory(texts, folder() + "/whole.txt,v", [&](int revision) {
        writeFile(work, texts[revision]);
        if (bench::runPeer({self, "ci", work, folder() + "/whole.txt,v"}) != 0)
            std::fprintf(stderr, "our ci failed at %d\n", revision);
    });

    std::printf("%d check-ins of a %d-line text, %d lines changed in each, the lock kept\n", checkIns, kLines,
                kChangedLines);
    for (const History* history : {&peer, &inProcess, &whole})
        std::printf("  %-40s head %s, %lld bytes, %s\n", history->archive.c_str(),
                    headText(history->archive) == texts.back() ? "right" : "WRONG",
                    static_cast<long long>(readFile(history->archive).size()),
                    withoutDates(history->archive) == withoutDates(peer.archive) ? "same bytes as GNU's but the dates"
                                                                                 : "DIFFERS from GNU's");
    report("ours in this process", inProcess, peer);
    report("ours as whole processes", whole, peer);
    if (std::getenv("KEEP_ARCHIVES")) return 0;
    for (const char* name : {"f.txt", "f.txt,v", "gnu.txt,v", "ours.txt,v", "whole.txt,v", "head.txt"})
        ::unlink((folder() + "/" + name).c_str());
    ::rmdir(folder().c_str());
    return 0;
}
