// Writers of one ",v" archive that meet: two processes changing it at once,
// GNU ci and co -l changing it beside ours, a writer killed half-way, an
// archive kept read-only with its own mode, and an archive reached through
// a symbolic link. GNU co and rlog judge the archives that result.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "MemoryRevisionText.h"
#include "RcsLockOf.h"
#include "BackgroundProgram.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "io/MemoryFile.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsTextStorage.h"

namespace RcsWritersTestLocal {

namespace {

constexpr int kRoundsEach = 40;

bool isLockedArchive(ERcsArchive* e) {
    return std::string(e->getMessage().c_str()).rfind("Archive is locked: ", 0) == 0;
}

class RcsWritersTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerRcsExceptionClasses();
        registerRevisionTreeClasses();
    }

    std::string path(const std::string& name) const { return m_dir / name; }
    void gnuCheckIn(const std::string& archive, const std::string& text) {
        const std::string work = archive.substr(0, archive.size() - 2);
        TempDir::write(work, text);
        ProgramResult result = runProgram({"ci", "-q", "-t-d", "-mfirst", work, archive}, ProgramErrors::merged,
                                          {"LOGNAME=ann", "TZ=UTC"});
        ::unlink(work.c_str());
        ASSERT_EQ(result.status, 0) << result.output;
    }
    std::string co(const std::string& archive, const std::string& revision) {
        return runProgram({"co", "-q", "-p", "-ko", "-r" + revision, archive}, ProgramErrors::discarded, {"TZ=UTC"})
            .output;
    }

    // One change over a storage of its own; false when another writer holds
    // the archive's lock file.
    template <class F>
    static bool change(const std::string& archive, F&& operation) {
        RevisionStorage* storage = nullptr;
        try {
            storage = openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 2);
        } catch (ERcsArchive* e) {
            if (!isLockedArchive(e)) throw;
            Throwable::Delete(e);
            return false;
        }
        try {
            operation(storage);
            storage->commit();
        } catch (...) {
            storage->discard();
            storage->Release();
            throw;
        }
        storage->Release();
        return true;
    }
    static SmartObject<DeltaArchive> fresh() { return SmartObject<DeltaArchive>::adopt(new DeltaArchive()); }
    static std::string textOf(StreamByteArray* bytes) {
        return std::string(reinterpret_cast<const char*>(bytes->getData()), static_cast<size_t>(bytes->getLength()));
    }

    // A writer's rounds: check the head out with its lock, add one line,
    // check it in; waits its turn while the other holds the file or the
    // revision. Answers what went wrong, or nothing.
    static std::string writerRounds(const std::string& archive, const std::string& user) {
        try {
            for (int round = 0; round < kRoundsEach; ++round) {
                SmartObject<StreamByteArray> working = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
                bool out = false;
                for (int tries = 0; !out; ++tries) {
                    if (tries > 200000) return "no turn to check out";
                    try {
                        out = change(archive, [&](RevisionStorage* s) {
                            working = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
                            fresh()->checkOut(String(user.c_str()), s, String(), working.get());
                        });
                    } catch (ERcsArchive* e) {
                        if (e->getErrorCode() != 4) throw;
                        Throwable::Delete(e);
                    }
                    if (!out) ::usleep(100);
                }
                const std::string next = textOf(working.get()) + user + " " + std::to_string(round) + "\n";
                for (int tries = 0;; ++tries) {
                    if (tries > 200000) return "no turn to check in";
                    InputStreamPtr in = MemoryRevisionText::streamOf(next);
                    if (change(archive, [&](RevisionStorage* s) {
                            fresh()->checkIn(String(user.c_str()), s, String(), String(), in.get())->m_strLog =
                                String("by ") + String(user.c_str());
                        }))
                        break;
                    ::usleep(100);
                }
            }
        } catch (Throwable* e) {
            std::string message = e->getMessage().c_str();
            Throwable::Delete(e);
            return message.empty() ? "failed" : message;
        }
        return std::string();
    }

    // GNU RCS as the user "gnu".
    static ProgramResult gnu(const std::vector<std::string>& arguments) {
        return runProgram(arguments, ProgramErrors::merged, {"LOGNAME=gnu", "TZ=UTC"});
    }
    static bool inUse(const ProgramResult& result) { return result.output.find(" is in use") != std::string::npos; }
    // GNU RCS gives up at once while another writer has the lock file; it
    // is asked again until the file is free.
    static ProgramResult gnuWhenFree(const std::vector<std::string>& arguments) {
        ProgramResult result;
        for (int tries = 0; tries < 200000; ++tries) {
            result = gnu(arguments);
            if (!inUse(result)) break;
            ::usleep(200);
        }
        return result;
    }

    // An archive whose trunk GNU RCS works on (1.1, unlocked) and whose
    // branch 1.1.1 is ours (1.1.1.1, unlocked).
    void makeSharedArchive(const std::string& archive) {
        const std::string work = path("f.txt");
        gnuCheckIn(archive, "start\n");
        ASSERT_TRUE(gnu({"co", "-q", "-l", work, archive}).ok());
        TempDir::write(work, "start\nbranch\n");
        ProgramResult branch = gnu({"ci", "-q", "-r1.1.1", "-mbranch", work, archive});
        ASSERT_TRUE(branch.ok()) << branch.output;
    }

    // The error of opening the archive for writing, or nothing.
    static std::string openingError(const std::string& archive) {
        try {
            openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 2)->Release();
        } catch (ERcsArchive* e) {
            std::string message = e->getMessage().c_str();
            Throwable::Delete(e);
            return message;
        }
        return std::string();
    }

    // Our rounds on the branch 1.1.1: check its tip out with the lock, add
    // a line, check it in; then keep a lock on the new tip. Answers what
    // went wrong, or nothing.
    static std::string branchRounds(const std::string& archive, int rounds) {
        const String user("ann");
        const String branch("1.1.1.");  // the tip of the branch
        auto retried = [&](auto&& operation) {
            for (int tries = 0; tries < 200000; ++tries)
                if (change(archive, operation)) return true;
            return false;
        };
        try {
            for (int round = 0; round < rounds; ++round) {
                SmartObject<StreamByteArray> working = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
                if (!retried([&](RevisionStorage* s) {
                        working = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
                        fresh()->checkOut(user, s, branch, working.get());
                    }))
                    return "no turn to check out";
                const std::string next = textOf(working.get()) + "ours " + std::to_string(round) + "\n";
                InputStreamPtr in = MemoryRevisionText::streamOf(next);
                if (!retried([&](RevisionStorage* s) {
                        in = MemoryRevisionText::streamOf(next);
                        fresh()->checkIn(user, s, branch, String(), in.get())->m_strLog =
                            String(("ours " + std::to_string(round)).c_str());
                    }))
                    return "no turn to check in";
            }
            if (!retried([&](RevisionStorage* s) { fresh()->checkOut(user, s, branch, nullptr); }))
                return "no turn to keep the lock";
        } catch (Throwable* e) {
            std::string message = e->getMessage().c_str();
            Throwable::Delete(e);
            return message.empty() ? "failed" : message;
        }
        return std::string();
    }

    TempDir m_dir;
};

TEST_F(RcsWritersTest, TwoProcessesChangingOneArchiveLoseNothing) {
    const std::string archive = path("f.txt,v");
    gnuCheckIn(archive, "start\n");
    std::vector<pid_t> writers;
    for (const char* user : {"ann", "bob"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string failed = writerRounds(archive, user);
            if (!failed.empty()) std::fprintf(stderr, "%s: %s\n", user, failed.c_str());
            ::_exit(failed.empty() ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    const std::string head = "1." + std::to_string(1 + 2 * kRoundsEach);
    const std::string log = runProgram({"rlog", archive}, ProgramErrors::merged, {"TZ=UTC"}).output;
    EXPECT_NE(log.find("head: " + head + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("total revisions: " + std::to_string(1 + 2 * kRoundsEach) + ";"), std::string::npos) << log;
    EXPECT_NE(log.find("locks: strict\naccess"), std::string::npos) << log;
    const std::string last = co(archive, head);
    for (const char* user : {"ann", "bob"})
        for (int round = 0; round < kRoundsEach; ++round)
            EXPECT_NE(last.find(std::string(user) + " " + std::to_string(round) + "\n"), std::string::npos)
                << user << " " << round;
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1 + 2 * kRoundsEach);
    struct stat info {};
    EXPECT_NE(::stat(lockOf(archive).c_str(), &info), 0);
}

// GNU ci and co -l on the trunk and our writer on a branch change one
// archive at once, each round a check-out with the lock and a check-in;
// each side asks again only when the other has the lock file. Every
// check-in and every lock is in the archive rlog reads at the end.
TEST_F(RcsWritersTest, GnuRcsAndOurWriterShareOneArchiveWithoutLoss) {
    constexpr int kRounds = 40;
    const std::string archive = path("f.txt,v");
    const std::string work = path("f.txt");
    makeSharedArchive(archive);
    const pid_t ours = ::fork();
    ASSERT_GE(ours, 0);
    if (ours == 0) {
        const std::string failed = branchRounds(archive, kRounds);
        if (!failed.empty()) std::fprintf(stderr, "ours: %s\n", failed.c_str());
        ::_exit(failed.empty() ? 0 : 1);
    }
    struct Reaper {
        pid_t pid;
        int status = -1;
        int wait() {
            if (pid > 0 && ::waitpid(pid, &status, 0) == pid) pid = 0;
            return status;
        }
        ~Reaper() {
            if (pid > 0) ::kill(pid, SIGKILL);
            wait();
        }
    } reaper{ours};
    for (int round = 0; round < kRounds; ++round) {
        ProgramResult out = gnuWhenFree({"co", "-q", "-f", "-l", work, archive});
        ASSERT_TRUE(out.ok()) << round << ": " << out.output;
        TempDir::write(work, TempDir::read(work) + "gnu " + std::to_string(round) + "\n");
        ProgramResult in = gnuWhenFree({"ci", "-q", "-mgnu " + std::to_string(round), work, archive});
        ASSERT_TRUE(in.ok()) << round << ": " << in.output;
    }
    ProgramResult kept = gnuWhenFree({"co", "-q", "-f", "-l", work, archive});
    ASSERT_TRUE(kept.ok()) << kept.output;
    const int status = reaper.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string head = "1." + std::to_string(1 + kRounds);
    const std::string tip = "1.1.1." + std::to_string(1 + kRounds);
    const std::string log = runProgram({"rlog", archive}, ProgramErrors::merged, {"TZ=UTC"}).output;
    EXPECT_NE(log.find("head: " + head + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("total revisions: " + std::to_string(2 + 2 * kRounds) + ";"), std::string::npos) << log;
    EXPECT_NE(log.find("\tgnu: " + head + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tann: " + tip + "\n"), std::string::npos) << log;
    const std::string trunkText = co(archive, head);
    const std::string branchText = co(archive, tip);
    EXPECT_EQ(trunkText.rfind("start\n", 0), 0u) << trunkText;
    EXPECT_EQ(branchText.rfind("start\nbranch\n", 0), 0u) << branchText;
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_NE(trunkText.find("gnu " + std::to_string(round) + "\n"), std::string::npos) << round;
        EXPECT_NE(branchText.find("ours " + std::to_string(round) + "\n"), std::string::npos) << round;
        EXPECT_NE(log.find("\ngnu " + std::to_string(round) + "\n"), std::string::npos) << round;
        EXPECT_NE(log.find("\nours " + std::to_string(round) + "\n"), std::string::npos) << round;
    }
    EXPECT_EQ(std::count(trunkText.begin(), trunkText.end(), '\n'), 1 + kRounds);
    EXPECT_EQ(std::count(branchText.begin(), branchText.end(), '\n'), 2 + kRounds);
    struct stat info {};
    EXPECT_NE(::stat(lockOf(archive).c_str(), &info), 0);
}

// GNU ci waiting for its log message holds its lock file (empty, without
// write bits): our writer waits for it, never takes it over and never
// writes meanwhile, and says what holds the archive when the file stays.
// Once ci has finished, our change goes on top of GNU's.
TEST_F(RcsWritersTest, OurWriterWaitsForTheLockFileGnuCiHolds) {
    const std::string archive = path("f.txt,v");
    const std::string work = path("f.txt");
    const std::string lock = lockOf(archive);
    makeSharedArchive(archive);
    ASSERT_TRUE(gnu({"co", "-q", "-l", work, archive}).ok());
    TempDir::write(work, "start\nfrom gnu\n");
    const std::string logPipe = path("log");
    ASSERT_EQ(::mkfifo(logPipe.c_str(), 0600), 0);
    BackgroundProgram ci({"ci", "-q", work, archive}, path("ci.out"), logPipe, {"LOGNAME=gnu", "TZ=UTC"});
    ASSERT_TRUE(ci.started());
    struct stat info {};
    // ci holds the lock file while it waits for its log message on the pipe;
    // a ci that failed ends instead.
    waitUntil([&] { return ::stat(lock.c_str(), &info) == 0 || !ci.running(); }, std::chrono::milliseconds(1));
    ASSERT_EQ(::stat(lock.c_str(), &info), 0) << TempDir::read(path("ci.out"));
    const std::string before = TempDir::read(archive);

    const std::string held = openingError(archive);
    EXPECT_EQ(held.rfind("Archive is locked: " + lock, 0), 0u) << held;
    EXPECT_NE(held.find("delete that file"), std::string::npos) << held;
    EXPECT_EQ(TempDir::read(archive), before);
    ASSERT_EQ(::stat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);

    {
        const int pipe = ::open(logPipe.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(pipe, 0);
        const std::string message = "told by gnu\n.\n";
        EXPECT_EQ(::write(pipe, message.data(), message.size()), static_cast<ssize_t>(message.size()));
        ::close(pipe);
    }
    EXPECT_EQ(ci.wait(), 0) << TempDir::read(path("ci.out"));
    InputStreamPtr in = MemoryRevisionText::streamOf("start\nbranch\nours\n");
    ASSERT_TRUE(change(archive, [&](RevisionStorage* s) {
        fresh()->checkOut(String("ann"), s, String("1.1.1."), nullptr);
    }));
    ASSERT_TRUE(change(archive, [&](RevisionStorage* s) {
        fresh()->checkIn(String("ann"), s, String("1.1.1."), String(), in.get())->m_strLog = String("after gnu");
    }));
    const std::string log = runProgram({"rlog", archive}, ProgramErrors::merged, {"TZ=UTC"}).output;
    EXPECT_NE(log.find("head: 1.2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\ntold by gnu\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nafter gnu\n"), std::string::npos) << log;
    EXPECT_EQ(co(archive, "1.2"), "start\nfrom gnu\n");
    EXPECT_EQ(co(archive, "1.1.1.2"), "start\nbranch\nours\n");
    EXPECT_NE(::stat(lock.c_str(), &info), 0);
}

// While our writer holds the archive, GNU RCS finds its lock file and
// gives up ("is in use") without changing anything; once ours is
// committed, GNU's commands go through and our lock is in the archive.
TEST_F(RcsWritersTest, GnuRcsFindsTheArchiveInUseWhileOurWriterHoldsIt) {
    const std::string archive = path("f.txt,v");
    const std::string work = path("f.txt");
    makeSharedArchive(archive);
    const std::vector<std::vector<std::string>> commands = {
        {"co", "-q", "-f", "-l", work, archive},
        {"rcs", "-q", "-nREL:1.1", archive},
        {"rcs", "-q", "-l1.1", archive},
    };
    RevisionStorage* storage = openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 2);
    ASSERT_TRUE(storage);
    fresh()->checkOut(String("ann"), storage, String("1.1.1."), nullptr);
    const std::string before = TempDir::read(archive);
    for (const std::vector<std::string>& command : commands) {
        ProgramResult refused = gnu(command);
        EXPECT_NE(refused.status, 0) << command[0] << " " << command[2];
        EXPECT_TRUE(inUse(refused)) << refused.output;
        EXPECT_EQ(TempDir::read(archive), before) << command[0] << " " << command[2];
    }
    storage->commit();
    storage->Release();
    for (const std::vector<std::string>& command : commands) {
        ProgramResult done = gnu(command);
        EXPECT_TRUE(done.ok()) << done.output;
    }
    const std::string log = runProgram({"rlog", archive}, ProgramErrors::merged, {"TZ=UTC"}).output;
    EXPECT_NE(log.find("\tann: 1.1.1.1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tgnu: 1.1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tREL: 1.1\n"), std::string::npos) << log;
}

// A live writer's lock file is refused with its name; once the writer is
// killed the empty file it left is taken over by the next writer. A lock
// file with something in it stays, and the error says how to clear it.
TEST_F(RcsWritersTest, AKilledWritersLockIsTakenOverAndALiveOneIsNamed) {
    const std::string archive = path("f.txt,v");
    const std::string lock = lockOf(archive);
    gnuCheckIn(archive, "one\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    struct Killer {
        pid_t pid;
        void kill() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = 0;
        }
        ~Killer() { kill(); }
    } killer{writer};
    if (writer == 0) {
        RevisionStorage* held = openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 2);
        (void)held;
        ::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    std::string busy;
    try {
        openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 2)->Release();
    } catch (ERcsArchive* e) {
        busy = e->getMessage().c_str();
        Throwable::Delete(e);
    }
    EXPECT_NE(busy.find(lock), std::string::npos) << busy;
    EXPECT_NE(busy.find("try again"), std::string::npos) << busy;

    killer.kill();
    EXPECT_EQ(TempDir::read(lock), "");
    InputStreamPtr in = MemoryRevisionText::streamOf("one\ntwo\n");
    ASSERT_TRUE(change(archive, [&](RevisionStorage* s) {
        fresh()->checkOut(String("ann"), s, String(), nullptr);
    }));
    ASSERT_TRUE(change(archive, [&](RevisionStorage* s) {
        fresh()->checkIn(String("ann"), s, String(), String(), in.get())->m_strLog = String("after the kill");
    }));
    struct stat info {};
    EXPECT_NE(::stat(lock.c_str(), &info), 0);
    EXPECT_EQ(co(archive, "1.2"), "one\ntwo\n");
    EXPECT_EQ(co(archive, "1.1"), "one\n");

    TempDir::write(lock, "half a new archive");
    std::string left;
    try {
        openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 2)->Release();
    } catch (ERcsArchive* e) {
        left = e->getMessage().c_str();
        Throwable::Delete(e);
    }
    EXPECT_NE(left.find(lock), std::string::npos) << left;
    EXPECT_NE(left.find("delete that file"), std::string::npos) << left;
    EXPECT_EQ(TempDir::read(lock), "half a new archive");
}

// Check-ins that keep the lock, as "ci -l" makes them, give GNU's archive
// byte for byte but the dates: one write per check-in, the lock in its
// head, and no blank line gathering where the new texts meet the old ones.
TEST_F(RcsWritersTest, CheckInsKeepingTheLockWriteTheArchiveGnuCiWrites) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) lines.push_back("line " + std::to_string(i) + " @ $Id$");
    auto textOfLines = [&] {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    };
    ASSERT_EQ(::mkdir(path("gnu").c_str(), 0755), 0);
    const std::string gnu = path("gnu/f.txt,v");
    const std::string ours = path("f.txt,v");
    const String user("ann");
    for (int revision = 0; revision < 6; ++revision) {
        if (revision > 0) lines[revision * 37 % lines.size()] = "changed by check-in " + std::to_string(revision);
        const std::string text = textOfLines();
        TempDir::write(path("gnu/f.txt"), text);
        std::vector<std::string> ci{"ci", "-l", "-q", revision ? "-mnext" : "-mfirst"};
        if (revision == 0) ci.push_back("-t-first");
        ci.push_back(path("gnu/f.txt"));
        ASSERT_EQ(runProgram(ci, ProgramErrors::merged, {"LOGNAME=ann", "TZ=UTC"}).status, 0);
        ::chmod(path("gnu/f.txt").c_str(), 0644);

        InputStreamPtr in = MemoryRevisionText::streamOf(text);
        RevisionStorage* storage =
            openRcsArchiveFile(String("f.txt,v"), String(ours.c_str()), revision ? 2 : 3);
        SmartObject<DeltaArchive> tree = fresh();
        Delta* made = revision ? tree->checkIn(user, storage, String(), String(), in.get())
                               : tree->initNew(user, storage, String(), String(), in.get());
        made->m_strLog = String(revision ? "next" : "first");
        if (revision == 0) {
            tree->m_strDescription = String("first\n");
            tree->m_strComment = String("# ");
            tree->m_nStrictLocks = 1;
        }
        tree->addLock(made, user);
        storage->lockChanged(made);
        storage->commit();
        storage->Release();
    }
    static const std::regex s_date("date\t[0-9.]+;");
    const std::string theirs = std::regex_replace(TempDir::read(gnu), s_date, "date\tD;");
    EXPECT_EQ(std::regex_replace(TempDir::read(ours), s_date, "date\tD;"), theirs);
    EXPECT_NE(theirs.find("\tann:1.6;"), std::string::npos) << theirs;
    EXPECT_EQ(co(ours, "1.3"), co(gnu, "1.3"));
}

// A shared archive reached through a link keeps getting revisions: the
// link stays a link and the file behind it is replaced, its mode kept.
TEST_F(RcsWritersTest, AnArchiveBehindALinkKeepsItsLinkAndItsMode) {
    ASSERT_EQ(::mkdir(path("shared").c_str(), 0755), 0);
    const std::string shared = path("shared/f.txt,v");
    gnuCheckIn(shared, "one\n");
    ASSERT_EQ(::chmod(shared.c_str(), 0440), 0);
    const std::string link = path("f.txt,v");
    ASSERT_EQ(::symlink(shared.c_str(), link.c_str()), 0);

    InputStreamPtr in = MemoryRevisionText::streamOf("one\ntwo\n");
    ASSERT_TRUE(change(link, [&](RevisionStorage* s) { fresh()->checkOut(String("ann"), s, String(), nullptr); }));
    ASSERT_TRUE(change(link, [&](RevisionStorage* s) {
        fresh()->checkIn(String("ann"), s, String(), String(), in.get())->m_strLog = String("through the link");
    }));

    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0440u);
    EXPECT_EQ(co(shared, "1.2"), "one\ntwo\n");
    EXPECT_EQ(TempDir::listNames(path("shared")), std::vector<std::string>{"f.txt,v"});
    EXPECT_EQ(TempDir::listNames(m_dir.path()), (std::vector<std::string>{"f.txt,v", "shared"}));
}

}  // namespace

}  // namespace RcsWritersTestLocal
