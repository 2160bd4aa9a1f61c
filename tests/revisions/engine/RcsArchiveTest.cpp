// The ",v" text form against GNU RCS: archives that ci and rcs make here
// read back with every revision equal to "co -q -p -ko -rX"; an archive we
// rewrite is read by rlog and co alike; syntax faults give their errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MemoryRevisionText.h"
#include "RcsLockOf.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "io/FileStream.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsTextStorage.h"
#include "util/LinkedList.h"

namespace RcsArchiveTestLocal {

using rcs::Branch;

namespace {

// Checks reading, changing and writing of archives by running ci, rcs, co and rlog as child
// processes and comparing their output with ours. The fixture builds f.txt,v in a temporary
// directory; load() parses it into a DeltaArchive, ours() rebuilds one revision from it, and co()
// supplies the expected bytes. Tests that write open a storage, load or change the tree, then
// commit or discard, and release the storage last. The function below lists a branch newest first
// and puts the side branches of a delta right after that delta, an order the tests compare
// literally.
std::vector<std::string> allNumbers(Branch* branch) {
    std::vector<std::string> numbers;
    LinkedListObject* deltas = branch->getDeltas();
    for (__Position* pos = deltas->getFirstEntry(); pos;) {
        Delta* delta = static_cast<Delta*>(deltas->getNext(pos));
        numbers.push_back(delta->toString().c_str());
        // The list may be null for a delta without side branches, which then adds just its own
        // number.
        if (LinkedListObject* branches = delta->getBranches())
            for (__Position* at = branches->getFirstEntry(); at;)
                for (const std::string& n : allNumbers(static_cast<Branch*>(branches->getNext(at)))) numbers.push_back(n);
    }
    return numbers;
}

class RcsArchiveTest : public testing::Test {
protected:
    // Registered once before the first test of the fixture. The plain TEST cases further down do
    // not use the fixture and therefore register what they need themselves.
    static void SetUpTestSuite() {
        registerRcsExceptionClasses();
        registerRevisionTreeClasses();
    }

    std::string path(const char* name) const { return m_dir.path() + "/" + name; }
    // The fixed environment makes ann the author and lock owner and keeps the dates in UTC. A
    // failed assertion here leaves only this helper; the calling test goes on.
    void run(const std::vector<std::string>& args) {
        ProgramResult result = runProgram(args, ProgramErrors::merged, {"LOGNAME=ann", "USER=ann", "TZ=UTC"});
        ASSERT_EQ(result.status, 0) << args[0] << ": " << result.output;
    }
    // Puts the text into the working file and hands it to ci with the archive path spelled out.
    // With -l the new revision stays locked by ann, which the next check-in on the same branch
    // needs under strict locking. Without it ci removes the working file, and the chmod at the end
    // fails without effect.
    void checkIn(const std::string& text, const std::vector<std::string>& options) {
        TempDir::write(path("f.txt"), text);
        std::vector<std::string> args{"ci", "-q"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path("f.txt"));
        args.push_back(path("f.txt,v"));
        run(args);
        ::chmod(path("f.txt").c_str(), 0644);
    }
    std::string co(const std::string& archive, const std::string& revision) {
        // The option -ko leaves keywords as stored. Error output is dropped and the status is not
        // looked at, so a revision that co cannot find shows up as an empty or short text in the
        // comparison.
        return runProgram({"co", "-q", "-p", "-ko", "-r" + revision, archive}, ProgramErrors::discarded,
                          {"LOGNAME=ann", "TZ=UTC"})
            .output;
    }

    SmartObject<DeltaArchive> load(const std::string& archive) {
        SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
        RevisionStorage* storage = openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 0);
        // A null storage means the file was not taken for an archive. The empty pointer passes
        // that on, and callers assert on it before they use the tree.
        if (!storage) return SmartObject<DeltaArchive>();
        storage->load(tree.get());
        storage->Release();
        return tree;
    }
    // The text of one revision, read through a storage of its own.
    std::string ours(const std::string& archive, DeltaArchive* tree, const std::string& revision) {
        RevisionStorage* storage = openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 0);
        // The caller's tree is loaded again through this storage before the texts are opened, so
        // the deltas looked up below come from this load.
        storage->load(tree);
        RevisionText* text = storage->openRevisionText();
        SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
        DotNo number{String(revision.c_str())};
        Delta* target = tree->getTree()->getRevisionList(&number, chain.get());
        SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        RcsExpand expand;
        // The final 0 leaves keywords unexpanded, to match the -ko given to co.
        expand.buildRevision(text, chain.get(), target, out.get(), 0);
        text->Release();
        storage->Release();
        // Built from pointer and length, so a zero byte in the text would not cut the result
        // short.
        return std::string(reinterpret_cast<char*>(out->getData()), static_cast<size_t>(out->getLength()));
    }
    void expectEveryRevisionAsCo(const std::string& archive) {
        SmartObject<DeltaArchive> tree = load(archive);
        ASSERT_TRUE(tree);
        // The numbers are copied out before the loop starts. ours() loads the same tree on each
        // turn, so a walk over the live delta lists could lose its position.
        for (const std::string& revision : allNumbers(tree->getTree()))
            EXPECT_EQ(ours(archive, tree.get(), revision), co(archive, revision)) << revision;
    }

    // gtest makes a new fixture object for each test, so all of them can use the name f.txt,v
    // without meeting each other's archive.
    TempDir m_dir;
};

TEST_F(RcsArchiveTest, EveryRevisionOfAGnuArchiveReadsAsCo) {
    // The @ signs in the description, a log and a text matter because RCS delimits strings with @
    // and doubles it inside them. The check-ins that follow add a text without a final newline and
    // an empty one.
    checkIn("first\n", {"-l", "-t-a description @ here", "-mone"});
    checkIn("first\nsecond @ line\n$Id$\n", {"-l", "-mtwo @ log"});
    checkIn("first\nsecond @ line\n$Id$\nno newline", {"-l", "-mthree"});
    checkIn("", {"-l", "-mempty"});
    checkIn("last\n", {"-l", "-mfive"});
    // Starts a branch at 1.2, whose first revision becomes 1.2.1.1. A new branch needs no lock on
    // the revision it starts from.
    checkIn("on branch\n", {"-r1.2.1", "-mbranch"});
    ::chmod(path("f.txt,v").c_str(), 0644);
    run({"rcs", "-q", "-l1.2.1.1", path("f.txt,v")});
    checkIn("on branch\nagain\n", {"-r1.2.1", "-mbranch two"});
    checkIn("second branch\n", {"-r1.2.2", "-mbranch three"});
    run({"rcs", "-q", "-nREL:1.2", "-nBR:1.2.1", "-aann,bob", "-kkv", path("f.txt,v")});
    run({"rcs", "-q", "-l1.3", path("f.txt,v")});

    const std::string archive = path("f.txt,v");
    SmartObject<DeltaArchive> tree = load(archive);
    ASSERT_TRUE(tree);
    // The trunk runs from the head downwards, and both branches of 1.2 stand between 1.2 and 1.1.
    EXPECT_EQ(allNumbers(tree->getTree()),
              (std::vector<std::string>{"1.5", "1.4", "1.3", "1.2", "1.2.1.2", "1.2.1.1", "1.2.2.1", "1.1"}));
    EXPECT_STREQ(tree->getSymbols()->get(String("REL")).c_str(), "1.2");
    EXPECT_STREQ(tree->getSymbols()->get(String("BR")).c_str(), "1.2.1");
    EXPECT_EQ(tree->getAccessList()->size(), 2);
    // The doubled @ is read back as one. The final newline is part of the stored description
    // although the -t option was given none.
    EXPECT_STREQ(tree->m_strDescription.c_str(), "a description @ here\n");
    EXPECT_EQ(tree->m_nStrictLocks, 1);
    // Mode 0 stands for the kv set above; other tests here find 1 for kvl and 5 for b.
    EXPECT_EQ(tree->m_nExpand, 0);
    DotNo locked{String("1.3")};
    // The file keeps locks in its header, and loading also puts the owner on the locked delta.
    EXPECT_STREQ(tree->getTree()->findDelta(&locked)->m_strLockedBy.c_str(), "ann");
    Delta* head = tree->getTree()->getHeadDelta();
    EXPECT_STREQ(head->m_strAuthor.c_str(), "ann");
    EXPECT_STREQ(head->m_strState.c_str(), "Exp");
    expectEveryRevisionAsCo(archive);
}

// A number that names a branch (1.1.1, a symbol bound to one, or on the
// trunk a first field alone) gives the branch's newest revision, as "co -r"
// takes it; one that names no branch fails as co fails, with its words.
TEST_F(RcsArchiveTest, ABranchNumberGivesItsNewestRevisionAsCo) {
    checkIn("one\n", {"-l", "-t-d", "-mfirst"});
    checkIn("one\ntwo\n", {"-l", "-msecond"});
    checkIn("one\ntwo\nthree\n", {"-l", "-mthird"});
    checkIn("one\nb1\n", {"-r1.1.1", "-mside"});
    ::chmod(path("f.txt,v").c_str(), 0644);
    run({"rcs", "-q", "-l1.1.1.1", path("f.txt,v")});
    checkIn("one\nb1\nb2\n", {"-r1.1.1", "-mside two"});
    checkIn("one\ntwo\nc1\n", {"-r1.2.1", "-mother side"});
    // Continues the trunk from 1.3, which has been locked since the third check-in. The newest
    // revision for 1 is therefore still 1.3, while 2 gives 2.1 and 3 names nothing.
    checkIn("one\ntwo\nthree\nfour\n", {"-r2.1", "-mnext release"});
    run({"rcs", "-q", "-nBR:1.1.1", "-nREL:1.2", path("f.txt,v")});
    const std::string archive = path("f.txt,v");

    SmartObject<DeltaArchive> tree = load(archive);
    ASSERT_TRUE(tree);
    // Hides the fixture's method of the same name. It goes through DeltaArchive::get, which
    // resolves the number itself, and returns either the revision found with its text or the
    // message of the error.
    auto ours = [&](const std::string& revision) {
        RevisionStorage* storage = openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 0);
        SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        std::string shown;
        try {
            Delta* found = tree->get(storage, String(revision.c_str()), out.get());
            shown = std::string(found->toString().c_str()) + ": " +
                    std::string(reinterpret_cast<char*>(out->getData()), static_cast<size_t>(out->getLength()));
        } catch (Throwable* e) {
            shown = e->getMessage().c_str();
            // Errors are thrown as pointers, so the handler has to dispose of them. Since it
            // swallows the error, the Release below runs on both paths.
            Throwable::Delete(e);
        }
        storage->Release();
        return shown;
    };
    // co's answer in the same form: the revision and its text, or its error.
    auto gnu = [&](const std::string& revision) {
        // Without -q co also reports which revision it took. Merging the error output puts that
        // report, or the failure message, in the same string as the text.
        ProgramResult result = runProgram({"co", "-p", "-ko", "-r" + revision, archive}, ProgramErrors::merged,
                                          {"LOGNAME=ann", "TZ=UTC"});
        std::string out = result.output;
        const std::string failed = "co: " + archive + ": ";
        if (size_t at = out.find(failed); at != std::string::npos) {
            std::string error = out.substr(at + failed.size());
            // Only the first line of the error is kept, without the program and archive names,
            // because our message carries neither.
            return error.substr(0, error.find('\n'));
        }
        size_t header = out.find("revision ");
        // Output in neither form is returned whole, so that a failed comparison shows it.
        if (header == std::string::npos) return out;
        size_t end = out.find('\n', header);
        // The 9 is the length of "revision " with its blank. A header line "revision 1.3" followed
        // by the text thus becomes "1.3: " and the text, the form our side builds.
        return out.substr(header + 9, end - header - 9) + ": " + out.substr(end + 1);
    };
    for (const char* revision : {"1.1.1", "BR", "1.1.1.", "1.2.1", "1", "2", "3", "1.1.2", "1.3.1", "REL", "1.1.1.1"}) {
        SCOPED_TRACE(revision);
        const std::string expected = gnu(revision);
        // An empty answer would mean that co gave nothing to compare with.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ours(revision), expected);
    }
}

TEST_F(RcsArchiveTest, LogsAreReadWithoutTheirFinalLineEnd) {
    checkIn("a\n", {"-t-d", "-mfirst @ log"});
    const std::string archive = path("f.txt,v");
    SmartObject<DeltaArchive> tree = load(archive);
    RevisionStorage* storage = openRcsArchiveFile(String("f"), String(archive.c_str()), 0);
    storage->load(tree.get());
    RevisionText* text = storage->openRevisionText();
    // In an RCS file the log stands beside the revision's text, after the description, and not in
    // the node with date and author. The text is therefore requested before the log is checked.
    LineInputStream* body = text->nextText();
    ASSERT_TRUE(body);
    EXPECT_STREQ(tree->getTree()->getHeadDelta()->m_strLog.c_str(), "first @ log");
    body->Release();
    // The archive has one revision, so the second request finds the end of the texts.
    EXPECT_EQ(text->nextText(), nullptr);
    text->Release();
    storage->Release();
}

TEST_F(RcsArchiveTest, CrLfArchivesReadAsLf) {
    checkIn("one\ntwo\n", {"-l", "-t-d", "-mfirst"});
    checkIn("one\n2\n", {"-l", "-msecond"});
    const std::string lf = TempDir::read(path("f.txt,v"));
    std::string crlf;
    // Every line end is doubled up, including those inside the stored texts and edit scripts, not
    // just those in the header.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    TempDir::write(path("g.txt,v"), crlf);
    SmartObject<DeltaArchive> tree = load(path("g.txt,v"));
    ASSERT_TRUE(tree);
    // Revision 1.1 comes from an edit script applied to 1.2, so the script's command lines must be
    // understood with the longer line ends too. The head in the next check is stored as full text.
    EXPECT_EQ(ours(path("g.txt,v"), tree.get(), "1.1"), "one\ntwo\n");
    EXPECT_EQ(ours(path("g.txt,v"), tree.get(), "1.2"), "one\n2\n");
}

TEST_F(RcsArchiveTest, ALockOnlyRewriteChangesOnlyTheLock) {
    checkIn("one\n@two\n", {"-l", "-t-d", "-mfirst"});
    checkIn("one\n@two\nthree", {"-l", "-msecond"});
    checkIn("new branch\n", {"-r1.1.1", "-mside"});
    run({"rcs", "-q", "-nREL:1.1", "-kkvl", path("f.txt,v")});
    const std::string archive = path("f.txt,v");
    auto rlog = [&] {
        return runProgram({"rlog", archive}, ProgramErrors::merged, {"TZ=UTC"}).output;
    };
    // Log and texts are recorded before the rewrite, so the old state as GNU RCS shows it is the
    // reference.
    const std::string before = rlog();
    std::vector<std::string> texts;
    for (const char* revision : {"1.1", "1.2", "1.1.1.1"}) texts.push_back(co(archive, revision));

    SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    // Mode 2 opens the archive for writing and creates the lock file at once, as the stat below
    // shows before anything has been loaded.
    RevisionStorage* storage = openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 2);
    ASSERT_TRUE(storage);
    struct stat info;
    EXPECT_EQ(::stat(lockOf(archive).c_str(), &info), 0);
    storage->load(tree.get());
    Delta* head = tree->getTree()->getHeadDelta();
    // A lock is recorded twice, in the tree's table and on the delta. Both are emptied before the
    // storage is told of the change.
    tree->getLocks()->clear();
    head->m_strLockedBy = String();
    storage->lockChanged(head);
    storage->commit();
    storage->Release();
    // After commit and release the lock file must be gone, and the archive is left read-only for
    // everyone.
    EXPECT_NE(::stat(lockOf(archive).c_str(), &info), 0);
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);

    std::string expected = before;
    const std::string lockLine = "\n\tann: 1.2";
    // Cuts the lock out of the old log, so any other difference in the new one fails the test. If
    // the line were absent, find would give npos and erase would throw rather than let the check
    // pass.
    expected.erase(expected.find(lockLine), lockLine.size());
    expected.replace(expected.find("revision 1.2\tlocked by: ann;"), std::string("revision 1.2\tlocked by: ann;").size(),
                     "revision 1.2");
    EXPECT_EQ(rlog(), expected);
    int i = 0;
    // The index follows the same order of revisions in which the texts were collected above.
    for (const char* revision : {"1.1", "1.2", "1.1.1.1"}) EXPECT_EQ(co(archive, revision), texts[i++]) << revision;
    SmartObject<DeltaArchive> again = load(archive);
    // The kvl mode has to survive a rewrite that changed just the lock.
    EXPECT_EQ(again->m_nExpand, 1);
    EXPECT_FALSE(again->hasLocks());
}

// Over the caller's own streams, a log the check-in command sets after the
// texts were written still reaches the new archive, as GNU rlog reads it.
TEST_F(RcsArchiveTest, ALogSetAfterCheckInReachesTheCallersStream) {
    // The -l matters: the check-in below is made as ann and needs her lock on 1.1.
    checkIn("one\n", {"-l", "-t-d", "-mfirst"});
    const std::string renewed = path("g.txt,v");
    SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    SmartObject<FileInputStream> in =
        SmartObject<FileInputStream>::adopt(new FileInputStream(String(path("f.txt,v").c_str())));
    SmartObject<FileOutputStream> out =
        SmartObject<FileOutputStream>::adopt(new FileOutputStream(String(renewed.c_str()), false));
    RevisionStorage* storage = openRcsArchiveFile(String("f.txt,v"), String(path("f.txt").c_str()),
                                                  static_cast<InputStream*>(in.get()), static_cast<OutputStream*>(out.get()));
    InputStreamPtr text = MemoryRevisionText::streamOf("one\ntwo\n");
    Delta* made = tree->checkIn(String("ann"), storage, String(), String(), text.get());
    ASSERT_TRUE(made);
    // The check-in was given an empty log, and its text has already gone to the storage. Commit
    // must therefore take the log from the delta as it stands now.
    made->m_strLog = String("second, told afterwards");
    storage->commit();
    storage->Release();

    const std::string log = runProgram({"rlog", renewed}, ProgramErrors::merged, {"TZ=UTC"}).output;
    EXPECT_NE(log.find("revision 1.2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nsecond, told afterwards\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nfirst\n"), std::string::npos) << log;
    EXPECT_EQ(co(renewed, "1.2"), "one\ntwo\n");
    // Revision 1.1 was the full text in the input. With 1.2 as the new head it has to be rebuilt
    // from an edit script.
    EXPECT_EQ(co(renewed, "1.1"), "one\n");
}

// Over the caller's own streams the new archive goes out on commit. A
// change the file cannot hold (a lock, symbol or access name that is no
// identifier) is refused there, and the caller's stream receives nothing,
// neither then nor when the storage is released; a discarded change
// writes nothing either. A good one gives the archive GNU rlog reads.
TEST_F(RcsArchiveTest, ACommitOverTheCallersStreamsWritesAllOrNothing) {
    // Checked in without -l, so 1.1 is free and a check-out can lock it.
    checkIn("one\n", {"-t-d", "-mfirst"});
    using Change = void (*)(DeltaArchive*, RevisionStorage*);
    struct Case {
        const char* name;
        Change change;
        bool refused;
    };
    // The check-out cases pass an empty tree and rely on checkOut to read the archive through the
    // storage. The others load first, change the tree directly, and then report a change with
    // lockChanged so that commit has one to deal with.
    const Case cases[] = {
        {"lock by a user with a blank",
         [](DeltaArchive* tree, RevisionStorage* s) { tree->checkOut(String("bad user"), s, String(), nullptr); }, true},
        {"symbol with a blank",
         [](DeltaArchive* tree, RevisionStorage* s) {
             s->load(tree);
             tree->getSymbols()->put(String("bad name"), String("1.1"));
             s->lockChanged(tree->getTree()->getHeadDelta());
         },
         true},
        {"access name with a semicolon",
         [](DeltaArchive* tree, RevisionStorage* s) {
             s->load(tree);
             SmartObject<LinkedListString> access = SmartObject<LinkedListString>::adopt(new LinkedListString());
             access->addLast(String("ann;bob"));
             tree->setAccessList(access.get());
             s->lockChanged(tree->getTree()->getHeadDelta());
         },
         true},
        {"lock by ann", [](DeltaArchive* tree, RevisionStorage* s) { tree->checkOut(String("ann"), s, String(), nullptr); },
         false},
    };
    const std::string renewed = path("renewed,v");
    auto written = [&] {
        struct stat info {};
        // A missing file gives -1 and an empty one 0. The cases that write nothing expect 0,
        // because opening the output stream has already created the file.
        return ::stat(renewed.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1L;
    };
    for (const Case& c : cases) {
        for (const bool discarded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (discarded ? ", discarded" : ", committed"));
            SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
            SmartObject<FileInputStream> in =
                SmartObject<FileInputStream>::adopt(new FileInputStream(String(path("f.txt,v").c_str())));
            // Opening the file again empties it. The discarded run of "lock by ann" depends on
            // that, since the committed run just before it left a whole archive there.
            SmartObject<FileOutputStream> out =
                SmartObject<FileOutputStream>::adopt(new FileOutputStream(String(renewed.c_str()), false));
            RevisionStorage* storage =
                openRcsArchiveFile(String("f.txt,v"), String(path("f.txt").c_str()), static_cast<InputStream*>(in.get()),
                                   static_cast<OutputStream*>(out.get()));
            c.change(tree.get(), storage);
            std::string error;
            if (discarded) {
                // Discard is called outside the try block: it must not throw even when the pending
                // change holds a name that commit would refuse.
                storage->discard();
            } else {
                try {
                    storage->commit();
                } catch (ERcsArchive* e) {
                    error = e->getMessage().c_str();
                    Throwable::Delete(e);
                }
            }
            storage->Release();
            // Gives up the test's hold on the stream before the file size is read, so output
            // written as late as its closing would be counted.
            out = SmartObject<FileOutputStream>();
            if (discarded || c.refused) {
                EXPECT_EQ(written(), 0);
                // A discarded change must give no message and a refused commit must give one;
                // comparing the two flags covers both.
                EXPECT_EQ(error.empty(), discarded) << error;
                continue;
            }
            EXPECT_EQ(error, "");
            const std::string log = runProgram({"rlog", renewed}, ProgramErrors::merged, {"TZ=UTC"}).output;
            EXPECT_NE(log.find("\tann: 1.1\n"), std::string::npos) << log;
            EXPECT_EQ(co(renewed, "1.1"), "one\n");
        }
    }
}

TEST_F(RcsArchiveTest, AnExistingLockFileIsNotTruncated) {
    checkIn("a\n", {"-t-d", "-mfirst"});
    const std::string archive = path("f.txt,v");
    TempDir::write(lockOf(archive), "someone else's\n");
    try {
        openRcsArchiveFile(String("f"), String(archive.c_str()), 2);
        // Reached only if the open succeeded in spite of the existing lock file.
        FAIL();
    } catch (ERcsArchive* e) {
        EXPECT_NE(std::string(e->getMessage().c_str()).find(lockOf(archive)), std::string::npos);
        Throwable::Delete(e);
    }
    // The failed open must neither empty nor remove a lock file that it did not create.
    EXPECT_EQ(TempDir::read(lockOf(archive)), "someone else's\n");
    TempDir::write(path("plain"), "not an archive");
    // A file that does not look like an archive gives null, not an exception.
    EXPECT_EQ(openRcsArchiveFile(String("p"), String(path("plain").c_str()), 0), nullptr);
    // Replaces the four letters of the leading head keyword. Opening accepts capitals there;
    // nothing beyond the open is tried.
    TempDir::write(path("caps"), TempDir::read(archive).replace(0, 4, "HEAD"));
    RevisionStorage* caps = openRcsArchiveFile(String("p"), String(path("caps").c_str()), 0);
    EXPECT_NE(caps, nullptr);
    if (caps) caps->Release();
}

// Parses an archive held in a string and returns "loaded" or the message of the error. The output
// stream is null because nothing is written.
std::string loadError(const std::string& text) {
    SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    InputStreamPtr in = MemoryRevisionText::streamOf(text);
    RevisionStorage* storage = openRcsArchiveFile(String("x"), String("x"), in.get(), nullptr);
    std::string message = "loaded";
    try {
        storage->load(tree.get());
    } catch (ERcs* e) {
        message = e->getMessage().c_str();
        Throwable::Delete(e);
    }
    storage->Release();
    return message;
}

TEST(RcsArchiveSyntaxTest, Errors) {
    const std::string admin = "head\t1.1;\naccess;\nsymbols;\nlocks; strict;\n";
    const std::string node = "\n1.1\ndate\t2005.01.03.10.20.30;\tauthor ann;\tstate Exp;\nbranches;\nnext\t;\n";
    const std::string desc = "\n\ndesc\n@@\n";
    registerRcsExceptionClasses();
    registerRevisionTreeClasses();
    // The three pieces form an archive that ends after the description, with no log or text for
    // 1.1. It still loads, so load does not go as far as the texts.
    EXPECT_EQ(loadError(admin + node + desc), "loaded");
    // An archive without any revision has an empty head and is accepted.
    EXPECT_EQ(loadError("head\t;\naccess;\nsymbols;\nlocks;\n\n\ndesc\n@d@\n"), "loaded");
    // Mode names are matched by case: kvl is a known mode, KVL is not.
    EXPECT_EQ(loadError(admin + "expand @KVL@;\n" + node + desc), "Unknown expand mode KVL");
    EXPECT_EQ(loadError("head\t1.1;\naccess;\nsymbols;\nlocks ann 1.1;\n" + node + desc), "Missing ':' in lock");
    EXPECT_EQ(loadError("head\t1.1;\naccess;\nsymbols REL;\nlocks;\n" + node + desc),
              "Missing ':' in symbolic name definition");
    EXPECT_EQ(loadError("head\t1.1;\n$access;\n"), "Unknown character `$'");
    EXPECT_EQ(loadError("head\t1.1;\naccess;\nsymbols;\nlocks;\n\n1.1\ndate\t2005.01.03.10.20.30;\tauthor 123;"),
              "Missing author' keyword");
    // A revision number has an even count of fields, as in 1.1; a single field names a place on
    // the trunk, not a delta.
    EXPECT_EQ(loadError("head\t1;\n"), "1 isn't a delta number");
    EXPECT_EQ(loadError(admin + node), "Unexpected end of file");
    // Forty characters reach into the author's name, up to "an", so the input ends in the middle
    // of a word.
    EXPECT_EQ(loadError(admin + node.substr(0, 40)), "Unexpected end of file");
    // Revision 1.1 names itself as the next one and is then described a second time. The load must
    // report that instead of following the loop.
    EXPECT_EQ(loadError(admin + "\n1.1\ndate\t2005.01.03.10.20.30;\tauthor ann;\tstate Exp;\nbranches;\nnext\t1.1;\n" +
                        "\n1.1\ndate\t2005.01.03.10.20.30;\tauthor ann;\tstate Exp;\nbranches;\nnext\t;\n" + desc),
              "Delta number corrupted");
    // Unknown phrases are kept and an "expand @b@" is read.
    SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    InputStreamPtr in = MemoryRevisionText::streamOf(admin + "expand\t@b@;\ncommitid x1;\n" + node + "commitid abc;\n" + desc);
    RevisionStorage* storage = openRcsArchiveFile(String("x"), String("x"), in.get(), nullptr);
    storage->load(tree.get());
    EXPECT_EQ(tree->m_nExpand, 5);
    // The phrase is kept as text, with its semicolon and newline. One from the header goes to the
    // archive, and one after a node's next field goes to that delta.
    EXPECT_STREQ(tree->m_strIgnored.c_str(), "commitid x1;\n");
    EXPECT_STREQ(tree->getTree()->getHeadDelta()->m_strIgnored.c_str(), "commitid abc;\n");
    storage->Release();
}

}  // namespace

namespace {

// An archive written whole by us: trunk, a branch, symbols, a lock and an
// expansion mode; GNU rlog and co read it with the same texts.
TEST_F(RcsArchiveTest, AnArchiveWeWriteIsReadByGnuRcs) {
    // The texts cover the awkward cases: an @ at the start of a line, a keyword, a missing final
    // newline and an empty revision.
    const std::map<std::string, std::string> texts = {
        {"1.1", "one\n"},
        {"1.2", "one\n@two\n$Id$\n"},
        {"1.3", "one\n@two\n$Id$\nno newline"},
        {"1.2.1.1", "one\nbranch\n"},
        {"1.2.1.2", ""},
    };
    SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    std::map<std::string, Delta*> made;
    auto make = [&](const char* number) {
        Delta* delta = MainBranch::newDelta(String(number));
        delta->m_strAuthor = String("ann");
        delta->m_strLog = String(("log of " + std::string(number) + " @").c_str());
        // The map holds the test's own reference to each delta, which is given back in the last
        // loop of the test.
        made[number] = delta;
        return delta;
    };
    // Each addHead puts its delta in front, so the oldest goes in first and 1.3 ends up as the
    // head.
    for (const char* number : {"1.1", "1.2", "1.3"}) tree->getTree()->addHead(make(number));
    SmartObject<Branch> side = SmartObject<Branch>::adopt(new Branch());
    side->addHead(make("1.2.1.1"));
    side->addHead(make("1.2.1.2"));
    made["1.2"]->addBranch(side.get());
    tree->getSymbols()->put(String("REL"), String("1.2"));
    tree->getLocks()->put(made["1.3"], String("ann"));
    tree->updateLockedBy();
    tree->m_nExpand = 1;
    tree->m_strDescription = String("about @ it\n");

    auto script = [&](const std::string& from, const std::string& to) {
        TempDir::write(path("a"), texts.at(from));
        TempDir::write(path("b"), texts.at(to));
        return RcsExpand::runDiff(String(path("a").c_str()), String(path("b").c_str()));
    };
    const std::string archive = path("f.txt,v");
    SmartObject<FileOutputStream> out =
        SmartObject<FileOutputStream>::adopt(new FileOutputStream(String(archive.c_str()), false));
    // The input stream is null because there is no earlier archive; everything comes from the tree
    // and the texts written below.
    RevisionStorage* storage = openRcsArchiveFile(String("f.txt,v"), String(path("f.txt").c_str()), nullptr,
                                                  static_cast<OutputStream*>(out.get()));
    storage->revisionAdded(made["1.3"]);
    RevisionText* text = storage->openRevisionText();
    InputStreamPtr head = MemoryRevisionText::streamOf(texts.at("1.3"));
    // The last argument is 0 for a full text and 1 for an edit script. Only the head is whole: the
    // trunk scripts lead backwards from 1.3 to 1.1, while those of the branch lead forwards from
    // 1.2.
    text->writeText(made["1.3"], head.get(), 0);
    text->writeText(made["1.2"], script("1.3", "1.2").get(), 1);
    text->writeText(made["1.1"], script("1.2", "1.1").get(), 1);
    text->writeText(made["1.2.1.1"], script("1.2", "1.2.1.1").get(), 1);
    text->writeText(made["1.2.1.2"], script("1.2.1.1", "1.2.1.2").get(), 1);
    text->Release();
    storage->commit();
    storage->Release();

    for (const auto& [number, expected] : texts) EXPECT_EQ(co(archive, number), expected) << number;
    const std::string log = runProgram({"rlog", archive}, ProgramErrors::merged, {"TZ=UTC"}).output;
    EXPECT_NE(log.find("\tREL: 1.2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tann: 1.3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("keyword substitution: kvl"), std::string::npos) << log;
    EXPECT_NE(log.find("total revisions: 5"), std::string::npos) << log;
    EXPECT_NE(log.find("log of 1.2.1.1 @\n"), std::string::npos) << log;
    EXPECT_NE(log.find("about @ it"), std::string::npos) << log;

    // And it reads back into the same tree.
    SmartObject<DeltaArchive> back = load(archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(allNumbers(back->getTree()), allNumbers(tree->getTree()));
    for (const auto& [number, expected] : texts) EXPECT_EQ(ours(archive, back.get(), number), expected) << number;
    // Released at the very end, since the comparisons above still walk the tree that contains
    // these deltas.
    for (auto& [number, delta] : made) delta->Release();
}

TEST(RcsIdentifierTest, NamesThatWouldCorruptTheFileAreRefused) {
    registerRcsExceptionClasses();
    // Blanks, newlines and the marks ; : , $ @ have a meaning of their own in the file, and 123
    // would be read back as a number rather than a name.
    for (const char* bad : {"", "a b", "a;b", "a@b", "a$b", "a,b", "a:b", "123", "a\nb"}) {
        bool refused = false;
        try {
            checkRcsIdentifier(String(bad));
        } catch (ERcsArchive* e) {
            refused = true;
            Throwable::Delete(e);
        }
        EXPECT_TRUE(refused) << bad;
    }
    // Digits, dots, underscores and hyphens are accepted in a name that also has letters.
    EXPECT_NO_THROW(checkRcsIdentifier(String("REL_1.2-x")));
}

}  // namespace

// A storage released without commit or discard writes nothing: not after a
// read that failed (an archive cut to 100 bytes, or without its
// "branches" keyword), nor after a refused
// check-in, nor after a check-out nobody kept. The stream form hands the
// caller's stream nothing; the file form leaves the archive as it was and
// removes its lock file, so the next writer, GNU ci or ours, goes on.
TEST_F(RcsArchiveTest, AStorageReleasedUnfinishedWritesNothingAndLeavesNoLock) {
    checkIn("one\n", {"-t-d", "-mfirst"});
    const std::string archive = path("f.txt,v");
    // The good archive is kept in memory, since each case overwrites the file and the end of each
    // turn needs it whole again.
    const std::string whole = TempDir::read(archive);
    using Operation = void (*)(DeltaArchive*, RevisionStorage*);
    struct Case {
        const char* name;
        std::string bytes;  // the archive
        Operation operation;
        std::string error;  // how the operation fails; empty when it does not
    };
    // Both damaged archives are made from copies, so the original string stays intact. The 9 is
    // the length of "branches;" with its semicolon. The check-in by bob fails because ci ran
    // without -l and left 1.1 unlocked.
    const Case cases[] = {
        {"read of a cut archive", whole.substr(0, 100), [](DeltaArchive* tree, RevisionStorage* s) { s->load(tree); },
         "Unexpected end of file"},
        {"read of an archive without its branches keyword", std::string(whole).erase(whole.find("branches;"), 9),
         [](DeltaArchive* tree, RevisionStorage* s) { s->load(tree); }, "Missing branches' keyword"},
        {"check-in refused",
         whole,
         [](DeltaArchive* tree, RevisionStorage* s) {
             InputStreamPtr text = MemoryRevisionText::streamOf("two\n");
             tree->checkIn(String("bob"), s, String(), String(), text.get());
         },
         "Revision 1.1 is not locked."},
        {"check-out never committed", whole,
         [](DeltaArchive* tree, RevisionStorage* s) { tree->checkOut(String("ann"), s, String(), nullptr); }, ""},
    };
    // Runs one operation and releases the storage without commit or discard, whether or not the
    // operation threw. The tree is still alive at that moment.
    auto attempt = [](const Case& c, RevisionStorage* storage) {
        SmartObject<DeltaArchive> tree = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
        std::string error;
        try {
            c.operation(tree.get(), storage);
        } catch (Throwable* e) {
            error = e->getMessage().c_str();
            Throwable::Delete(e);
        }
        storage->Release();
        // An empty expectation is compared exactly, because searching for an empty string succeeds
        // in any message.
        if (c.error.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << "[" << error << "]";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Over the caller's streams: the output stream receives nothing.
        TempDir::write(archive, c.bytes);
        const std::string renewed = path("renewed,v");
        {
            // The inner block closes both streams before the output file is read.
            SmartObject<FileInputStream> in = SmartObject<FileInputStream>::adopt(new FileInputStream(String(archive.c_str())));
            SmartObject<FileOutputStream> out =
                SmartObject<FileOutputStream>::adopt(new FileOutputStream(String(renewed.c_str()), false));
            attempt(c, openRcsArchiveFile(String("f.txt,v"), String(path("f.txt").c_str()), static_cast<InputStream*>(in.get()),
                                          static_cast<OutputStream*>(out.get())));
        }
        EXPECT_EQ(TempDir::read(renewed), "");
        // Over the file: the archive as it was, no lock file beside it.
        attempt(c, openRcsArchiveFile(String("f.txt,v"), String(archive.c_str()), 2));
        // The file form is held to the bytes of this case, damaged ones included: the archive is
        // neither repaired nor emptied.
        EXPECT_EQ(TempDir::read(archive), c.bytes);
        struct stat info {};
        EXPECT_NE(::stat(lockOf(archive).c_str(), &info), 0) << lockOf(archive) << " left behind";
        // Whole again, the archive takes GNU's next check-in, and rlog reads it.
        TempDir::write(archive, whole);
        // Locks 1.1 and writes a working file that the next line may overwrite. The run helper
        // reports a failure of either program.
        run({"co", "-q", "-l", path("f.txt"), archive});
        TempDir::write(path("f.txt"), "one\ntwo\n");
        run({"ci", "-q", "-msecond", path("f.txt"), archive});
        const std::string log = runProgram({"rlog", archive}, ProgramErrors::merged, {"TZ=UTC"}).output;
        // One old and one new revision: the abandoned operation has added none of its own.
        EXPECT_NE(log.find("total revisions: 2"), std::string::npos) << log;
        EXPECT_EQ(co(archive, "1.2"), "one\ntwo\n");
    }
}

}  // namespace RcsArchiveTestLocal
