// Checking texts in and out of archive files with locks, branches and
// symbolic names, in both storage forms, against GNU RCS: what our engine
// checks in, co and rlog read; what ci checks in, our engine reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "RcsLockOf.h"
#include "RunProgram.h"
#include "archive/Archive.h"
#include "TempDir.h"
#include "containers/StgParsers.h"
#include "filesets/FileSet.h"
#include "io/MemoryFile.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/engine/StgArchiveStorage.h"
#include "util/LinkedList.h"

namespace ArchiveOperationsTestLocal {

using rcs::Branch;

namespace {

// The same memory stream is written through one interface and read through another. reset puts the
// position back to the start, so the first read gives the first byte. An empty text skips the
// write and leaves a stream that ends at once.
InputStreamPtr streamOf(const std::string& text) {
    OutputStreamPtr out = newByteArrayStream();
    if (!text.empty()) out->write(reinterpret_cast<const unsigned char*>(text.data()), 0, static_cast<int>(text.size()));
    InputStreamPtr in(static_cast<IUnknown*>(out.get()));
    in->reset();
    return in;
}

// The length is passed along, so a text with zero bytes in it comes back whole; the binary
// archives below depend on that.
std::string bytesOf(StreamByteArray* out) {
    return std::string(reinterpret_cast<char*>(out->getData()), static_cast<size_t>(out->getLength()));
}

std::vector<std::string> allNumbers(DeltaArchive* archive) {
    SmartObject<LinkedListObject> list = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    archive->collectDeltas(list.get());
    std::vector<std::string> numbers;
    // pos is a cursor: getNext hands out the entry it stands on and moves it forward, and a null
    // cursor ends the loop. An empty list gives null at once and so an empty vector.
    for (__Position* pos = list->getFirstEntry(); pos;) numbers.push_back(list->getNext(pos)->toString().c_str());
    return numbers;
}

// The message of the ERcs the step raises, or "" when it raises none.
template <class F>
std::string errorOf(F&& step) {
    try {
        step();
    } catch (ERcs* e) {
        // The engine throws its exceptions as pointers. The message is copied first because Delete
        // ends the object it belongs to. Exceptions of other kinds are not caught here and fail
        // the test.
        std::string message = e->getMessage().c_str();
        Throwable::Delete(e);
        return message;
    }
    return std::string();
}

// Each test gets an empty directory of its own and a root file set over it. The helpers below make
// a new tree for each operation, so nothing passes from one step to the next except through the
// archive file, as it would between separate runs. m_dir is declared before m_root and so outlives
// it.
class ArchiveOperationsTest : public testing::Test {
protected:
    // Runs once per suite before its first test. BothFormsTest inherits it and is a suite of its
    // own, so the registrations have to bear being called again in the same process.
    static void SetUpTestSuite() {
        registerRcsExceptionClasses();
        registerRevisionTreeClasses();
        registerFileSetClasses();
        registerStgEngineClasses();
    }

    ArchiveOperationsTest() {
        m_root = SmartObject<RootFileSet>::adopt(new RootFileSet(String(m_dir.path().c_str()), nullptr));
    }

    std::string path(const std::string& name) const { return m_dir / name; }
    // One DataFile per name: a second request finds the one added before. The bare pointer stays
    // valid after made lets go of its reference because the root holds the file by then.
    DataFile* file(const std::string& name) {
        if (DataFile* found = m_root->findFile(String(name.c_str()))) return found;
        SmartObject<DataFile> made = SmartObject<DataFile>::adopt(new DataFile(String(name.c_str())));
        m_root->addFile(made.get());
        return made.get();
    }

    // RCS takes the user from LOGNAME or USER, so its locks and authors are "ann" whoever runs the
    // tests, the same name our check-ins pass. TZ keeps the dates in UTC.
    static std::vector<std::string> env() { return {"LOGNAME=ann", "USER=ann", "TZ=UTC"}; }
    void run(const std::vector<std::string>& args) {
        ProgramResult result = runProgram(args, ProgramErrors::merged, env());
        // A failed ASSERT in a helper leaves the helper, not the test that called it, so the test
        // goes on after the failure is recorded.
        ASSERT_EQ(result.status, 0) << args[0] << ": " << result.output;
    }
    std::string co(const std::string& archive, const std::string& revision) {
        // -p sends the text to standard output and -ko leaves keyword values as they are stored,
        // so the result compares byte for byte. Error output is dropped to keep it out of the
        // text; when the command fails, the message runs it once more with the errors merged in.
        ProgramResult result = runProgram({"co", "-q", "-p", "-ko", "-r" + revision, path(archive)}, ProgramErrors::discarded, env());
        EXPECT_EQ(result.status, 0) << revision << ": "
                                    << runProgram({"co", "-q", "-p", "-ko", "-r" + revision, path(archive)}, ProgramErrors::merged, env()).output;
        return result.output;
    }
    std::string rlog(const std::string& archive) {
        return runProgram({"rlog", path(archive)}, ProgramErrors::merged, env()).output;
    }
    // Writes the text as the working file and checks it in with GNU ci. Both files are named, so
    // ci does not have to look for the archive. The working file is rewritten on each call, so
    // keywords that an earlier ci filled in do not get into the next text.
    void gnuCheckIn(const std::string& text, const std::vector<std::string>& options) {
        TempDir::write(path("f.txt"), text);
        std::vector<std::string> args{"ci", "-q"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path("f.txt"));
        args.push_back(path("f.txt,v"));
        // ci removes the working file unless told to keep it, with -l for instance. The chmod
        // after it then finds no file, and its result is ignored for that reason.
        run(args);
        ::chmod(path("f.txt").c_str(), 0644);
    }

    // One operation over a storage opened for it; writing modes commit.
    template <class F>
    Delta* withStorage(const std::string& archive, int mode, F&& operation) {
        // Mode 0 reads, 2 changes an existing archive and 3 makes a new one. The storage is
        // released on each way out.
        RevisionStorage* storage = openArchiveFile(String(archive.c_str()), file(archive), mode);
        Delta* result = nullptr;
        try {
            result = operation(storage);
            // The commit stands inside the try, so a commit that raises is discarded like an
            // operation that does. Callers can rely on changes they make in the operation, such as
            // setting a log, being in place before it.
            if (mode != 0) storage->commit();
        } catch (ERcs* e) {
            // A help for tracing: with DEBUG_RCS set an ERcs is also recorded as a failure, even
            // in tests that expect it.
            if (getenv("DEBUG_RCS")) ADD_FAILURE() << e->getMessage().c_str();
            storage->discard();
            storage->Release();
            // Throws the same pointer on without deleting it; whoever catches it last, such as
            // errorOf, frees it.
            throw;
        } catch (...) {
            storage->discard();
            storage->Release();
            throw;
        }
        storage->Release();
        return result;
    }
    SmartObject<DeltaArchive> fresh() { return SmartObject<DeltaArchive>::adopt(new DeltaArchive()); }

    // Our text of a revision, keywords as the archive keeps them.
    std::string get(const std::string& archive, const std::string& revision) {
        SmartObject<DeltaArchive> tree = fresh();
        SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        // get is handed an empty tree and loads it from the storage itself. Keywords follow the
        // mode of the archive: $Id$ comes out filled in by default and untouched in a -kb archive.
        withStorage(archive, 0, [&](RevisionStorage* s) { return tree->get(s, String(revision.c_str()), out.get()); });
        return bytesOf(out.get());
    }
    // The stored text of a revision, keywords left as they stand.
    std::string stored(const std::string& archive, const std::string& revision) {
        SmartObject<DeltaArchive> tree = fresh();
        SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        withStorage(archive, 0, [&](RevisionStorage* s) {
            // Takes the steps one by one instead of calling get: load the tree, find the target,
            // list the revisions leading to it and build the text from theirs.
            s->load(tree.get());
            Delta* target = tree->findDelta(String(revision.c_str()));
            SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
            tree->getTree()->getRevisionList(target->getDotNo(), chain.get());
            // texts and expand end with the lambda, before withStorage releases the storage they
            // work on.
            Held<RevisionText> texts(s->openRevisionText());
            RcsExpand expand(s->getName(), tree.get(), 0);
            expand.buildRevision(texts.get(), chain.get(), target, out.get(), 0);
            return target;
        });
        return bytesOf(out.get());
    }
    void undoCheckOut(const std::string& archive, const std::string& user, const std::string& revision) {
        SmartObject<DeltaArchive> tree = fresh();
        withStorage(archive, 2, [&](RevisionStorage* s) {
            return tree->undoCheckOut(String(user.c_str()), s, String(revision.c_str()));
        });
    }
    Delta* checkOut(const std::string& archive, const std::string& user, const std::string& revision) {
        SmartObject<DeltaArchive> tree = fresh();
        // Mode 2 commits, so the lock is in the archive file when this returns and the next
        // operation, with a new tree, finds it there.
        return withStorage(archive, 2, [&](RevisionStorage* s) {
            return tree->checkOut(String(user.c_str()), s, String(revision.c_str()), nullptr);
        });
    }
    std::string checkIn(const std::string& archive, const std::string& user, const std::string& revision,
                        const std::string& text, const std::string& symbol = std::string()) {
        SmartObject<DeltaArchive> tree = fresh();
        std::string number;
        withStorage(archive, 2, [&](RevisionStorage* s) {
            InputStreamPtr in = streamOf(text);
            Delta* made = tree->checkIn(String(user.c_str()), s, String(revision.c_str()), String(symbol.c_str()), in.get());
            // The log is set after checkIn, when the new number is known, and before withStorage
            // commits, so it is written with the revision. Revision 1.4 gets "log 1.4", which
            // later tests look for in the output of rlog.
            made->m_strLog = String(("log " + std::string(made->toString().c_str())).c_str());
            // The number is copied out as a string because the tree and its revisions go away when
            // this function returns.
            number = made->toString().c_str();
            return made;
        });
        return number;
    }
    void initNew(const std::string& archive, const std::string& text, int mode = 3) {
        SmartObject<DeltaArchive> tree = fresh();
        tree->m_strDescription = String("made here\n");
        // A new archive has no bytes yet to show its form, so the name decides here: without ",v"
        // it is made as an object graph, otherwise as RCS text. Later openings through
        // openArchiveFile tell the form from the content.
        RevisionStorage* storage = mode == 3 && archive.find(",v") == std::string::npos
                                       ? openStgArchiveFile(String(archive.c_str()), file(archive), 3)
                                       : openArchiveFile(String(archive.c_str()), file(archive), mode);
        InputStreamPtr in = streamOf(text);
        // Both strings after the storage are empty, and the first revision becomes 1.1. The
        // description set above and the log set below have to be there before the commit.
        Delta* first = tree->initNew(String("ann"), storage, String(), String(), in.get());
        first->m_strLog = String("first");
        storage->commit();
        storage->Release();
    }
    SmartObject<DeltaArchive> load(const std::string& archive) {
        SmartObject<DeltaArchive> tree = fresh();
        withStorage(archive, 0, [&](RevisionStorage* s) {
            s->load(tree.get());
            return nullptr;
        });
        return tree;
    }

    // A history of five trunk revisions, a branch of two at 1.2 and a
    // second branch there, built by our engine; the texts by number.
    std::map<std::string, std::string> buildHistory(const std::string& archive) {
        std::map<std::string, std::string> texts{{"1.1", "one\ntwo\nthree\n"}};
        initNew(archive, texts["1.1"]);
        std::string text = texts["1.1"];
        for (int i = 2; i <= 5; ++i) {
            // Checking in needs a lock on the revision it builds on, so each round takes one
            // first. The empty number means the tip of the trunk.
            checkOut(archive, "ann", "");
            // The @ is the mark that encloses texts in a ",v" file and is doubled inside them, and
            // $Id$ is a keyword that must be stored as written. Both would show up in the
            // comparisons if they were handled wrongly.
            text += "line " + std::to_string(i) + " @ $Id$\n";
            EXPECT_EQ(checkIn(archive, "ann", "", text), "1." + std::to_string(i));
            texts["1." + std::to_string(i)] = text;
        }
        // 1.2 already has 1.3 after it, so a check-in on it cannot extend the trunk and opens the
        // branch 1.2.1.
        checkOut(archive, "ann", "1.2");
        texts["1.2.1.1"] = "one\nbranch\nthree\n";
        EXPECT_EQ(checkIn(archive, "ann", "1.2", texts["1.2.1.1"], "BR"), "1.2.1.1");
        checkOut(archive, "ann", "1.2.1.1");
        // The last line has no newline, an edge case for line-based differences: the text has to
        // come back without one.
        texts["1.2.1.2"] = "one\nbranch\nthree\nno newline";
        EXPECT_EQ(checkIn(archive, "ann", "1.2.1.1", texts["1.2.1.2"]), "1.2.1.2");
        checkOut(archive, "ann", "1.2");
        // An empty text, so the difference deletes each line. 1.2 has a branch by now, so this
        // check-in opens the next one, 1.2.2.
        texts["1.2.2.1"] = "";
        EXPECT_EQ(checkIn(archive, "ann", "1.2", texts["1.2.2.1"]), "1.2.2.1");
        checkOut(archive, "bob", "1.5");
        return texts;
    }

    TempDir m_dir;
    SmartObject<RootFileSet> m_root;
};

// ---------------------------------------------------------------------------
// Numbering, locks and names on the model

TEST_F(ArchiveOperationsTest, NumbersOfNewRevisions) {
    SmartObject<DeltaArchive> tree = fresh();
    // Without a number the first revision of an empty tree is 1.1.
    EXPECT_STREQ(tree->initHead(nullptr)->toString().c_str(), "1.1");
    SmartObject<DeltaArchive> second = fresh();
    // A single part is completed with .1, so 2 gives 2.1. Three parts name a branch, and an empty
    // tree has no revision 1.2 for it to start from.
    DotNo two(String("2"));
    EXPECT_STREQ(second->initHead(&two)->toString().c_str(), "2.1");
    DotNo branch(String("1.2.1"));
    EXPECT_EQ(errorOf([&] { fresh()->initHead(&branch); }), "Branch point doesn't exist for 1.2.1.");

    MainBranch* trunk = tree->getTree();
    // newDelta numbers by position: after the last revision of a line it counts on, giving 1.2 and
    // 1.3 here. After one that already has a successor it opens the next free branch there.
    Delta* d12 = trunk->newDelta(trunk->getHeadDelta());
    Delta* d13 = trunk->newDelta(d12);
    EXPECT_STREQ(d13->toString().c_str(), "1.3");
    Delta* b1 = trunk->newDelta(d12);
    EXPECT_STREQ(b1->toString().c_str(), "1.2.1.1");
    EXPECT_STREQ(trunk->newDelta(d12)->toString().c_str(), "1.2.2.1");
    EXPECT_STREQ(trunk->newDelta(b1)->toString().c_str(), "1.2.1.2");
    EXPECT_STREQ(trunk->newDelta(b1)->toString().c_str(), "1.2.1.1.1.1");
    EXPECT_STREQ(trunk->newDelta(d13)->toString().c_str(), "1.4");
    // The parts are counted as whole numbers, not as a decimal fraction: 1.9 is followed by 1.10,
    // not 2.0.
    DotNo ten(String("1.9"));
    SmartObject<DeltaArchive> nine = fresh();
    EXPECT_STREQ(nine->getTree()->newDelta(nine->initHead(&ten))->toString().c_str(), "1.10");
}

TEST_F(ArchiveOperationsTest, LocksAndTheirErrors) {
    SmartObject<DeltaArchive> tree = fresh();
    Delta* d11 = tree->initHead(nullptr);
    Delta* d12 = tree->getTree()->newDelta(d11);
    Delta* d13 = tree->getTree()->newDelta(d12);
    EXPECT_EQ(errorOf([&] { tree->removeLock(d13, String("ann")); }), "Revision 1.3 is not locked.");
    // addLock answers 1 for a new lock and 0 when the same user has it already. A lock held by
    // somebody else raises instead, and isLocked answers -1 for it.
    EXPECT_EQ(tree->addLock(d13, String("bob")), 1);
    EXPECT_EQ(tree->addLock(d13, String("bob")), 0);
    EXPECT_EQ(tree->isLocked(d13, String("ann")), -1);
    EXPECT_EQ(errorOf([&] { tree->removeLock(d13, String("ann")); }), "Revision 1.3 locked by bob");
    EXPECT_EQ(errorOf([&] { tree->addLock(d13, String("ann")); }), "Revision 1.3 is already locked by bob.");
    Delta* found = nullptr;
    // bob's lock on 1.3 does not count for ann, so the answer is 0. With one lock of her own it is
    // 1 and found is set; with two the choice would be a guess, so it raises.
    EXPECT_EQ(tree->findLock(&found, String("ann")), 0);
    tree->addLock(d11, String("ann"));
    EXPECT_EQ(tree->findLock(&found, String("ann")), 1);
    EXPECT_EQ(found, d11);
    tree->addLock(d12, String("ann"));
    EXPECT_EQ(errorOf([&] { tree->findLock(&found, String("ann")); }),
              "multiple revisions locked by ann; please specify one");
    tree->removeLock(d13, String("bob"));
    EXPECT_TRUE(d13->m_strLockedBy.isEmpty());

    SmartObject<LinkedListString> access = SmartObject<LinkedListString>::adopt(new LinkedListString());
    access->addLast(String("ann"));
    tree->setAccessList(access.get());
    // root passes without being listed. For bob, who is not on the list, the last argument
    // decides: with 1 he passes, with 0 the same check raises.
    EXPECT_TRUE(tree->checkAccessList(String("ann"), 0));
    EXPECT_TRUE(tree->checkAccessList(String("root"), 0));
    EXPECT_TRUE(tree->checkAccessList(String("bob"), 1));
    EXPECT_EQ(errorOf([&] { tree->checkAccessList(String("bob"), 0); }), "user bob not on the access list");
}

TEST_F(ArchiveOperationsTest, SymbolicNamesAndTheirExpansion) {
    SmartObject<DeltaArchive> tree = fresh();
    Delta* d11 = tree->initHead(nullptr);
    Delta* d12 = tree->getTree()->newDelta(d11);
    tree->getTree()->newDelta(d12);
    Delta* b1 = tree->getTree()->newDelta(d12);
    tree->getTree()->newDelta(b1);
    // A colon separates name and number in the symbol list of an RCS file, so a name that contains
    // one could not be read back.
    EXPECT_EQ(errorOf([&] { tree->addSymbol(String("1.2"), String("a:b"), 1); }), "Invalid symbol name: a:b");
    EXPECT_EQ(tree->addSymbol(String("1.2"), String("REL"), 0), 1);
    // Binding a name again to the number it has is no error and answers 0, since nothing changed.
    // Another number raises, and the name keeps its old binding, as the message and findSymbol
    // show.
    EXPECT_EQ(tree->addSymbol(String("1.2"), String("REL"), 0), 0);
    EXPECT_EQ(errorOf([&] { tree->addSymbol(String("1.3"), String("REL"), 0); }),
              "symbolic name REL already bound to 1.2");
    // BR stands for the branch 1.2.1 itself and not for a revision on it, which the cases below
    // depend on.
    EXPECT_EQ(tree->addSymbol(String("1.2.1"), String("BR"), 0), 1);
    EXPECT_STREQ(tree->findSymbol(String("1.2")).c_str(), "REL");

    // A trailing dot asks for the tip of a branch, so "BR." becomes "1.2.1." and then 1.2.1.2.
    // "BR.1" appends a part to the branch number and gives 1.2.1.1. Leading zeros are dropped, and
    // an empty text means the tip of the trunk.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "1.3"},           {"REL", "1.2"},     {"BR.", "1.2.1.2"}, {"1.2.1.", "1.2.1.2"},
        {"BR.1", "1.2.1.1"},   {"01.002", "1.2"},
    };
    for (const auto& [text, number] : cases) {
        Delta* found = tree->findDelta(String(text.c_str()));
        ASSERT_TRUE(found) << text;
        EXPECT_STREQ(found->toString().c_str(), number.c_str()) << text;
    }
    // A trailing dot needs a branch in front of it, so "1.2." and "REL." fail, since both name a
    // revision. The message repeats the text as it was given, not the expanded number.
    for (const char* bad : {"NOPE", "1..2", "1.2.", "REL.", "1,2", "1.2@"})
        EXPECT_EQ(errorOf([&] { tree->findDelta(String(bad)); }), std::string("Could not find revision ") + bad) << bad;
    EXPECT_STREQ(tree->tipRev().c_str(), "1.3");
    // With a default branch set, the tip is the last revision of that branch and no longer 1.3 on
    // the trunk.
    tree->m_strDefaultBranch = String("1.2.1");
    EXPECT_STREQ(tree->tipRev().c_str(), "1.2.1.2");
}

// ---------------------------------------------------------------------------
// Check-in and check-out on files

class BothFormsTest : public ArchiveOperationsTest, public testing::WithParamInterface<const char*> {};

TEST_P(BothFormsTest, EveryRevisionRebuildsToTheTextCheckedIn) {
    const std::string archive = GetParam();
    const std::map<std::string, std::string> texts = buildHistory(archive);
    // The trunk is listed from the head down, and the branches follow it with their revisions in
    // rising order. Other tests compare against this same order.
    EXPECT_EQ(allNumbers(load(archive).get()),
              (std::vector<std::string>{"1.5", "1.4", "1.3", "1.2", "1.1", "1.2.1.1", "1.2.1.2", "1.2.2.1"}));
    for (const auto& [number, text] : texts) EXPECT_EQ(stored(archive, number), text) << number;
    // What get hands out has its keywords expanded.
    EXPECT_EQ(get(archive, "1.2").rfind("one\ntwo\nthree\nline 2 @ $Id: f." + std::string(archive.find(",v") != std::string::npos ? "txt,v" : "stg") + " 1.2 ", 0), 0u)
        << get(archive, "1.2");
    EXPECT_EQ(get(archive, "1.2.1."), texts.at("1.2.1.2"));
    EXPECT_EQ(get(archive, "BR"), texts.at("1.2.1.1"));
    SmartObject<DeltaArchive> tree = load(archive);
    EXPECT_STREQ(tree->getSymbols()->get(String("BR")).c_str(), "1.2.1.1");
    DotNo head(String("1.5"));
    EXPECT_STREQ(tree->getTree()->findDelta(&head)->m_strLockedBy.c_str(), "bob");
    // Each check-in gave up the lock it built on, so of all those taken in buildHistory only bob's
    // is left.
    EXPECT_EQ(tree->getLocks()->size(), 1);
    DotNo side(String("1.2.1.2"));
    // Logs travel with the texts in the ",v" form and with the tree in the
    // object graph.
    if (archive.find(",v") != std::string::npos)
        EXPECT_NE(rlog(archive).find("\nlog 1.2.1.2\n"), std::string::npos);
    else
        EXPECT_STREQ(tree->getTree()->findDelta(&side)->m_strLog.c_str(), "log 1.2.1.2");
    EXPECT_STREQ(tree->getTree()->findDelta(&side)->m_strAuthor.c_str(), "ann");

    // Lock errors of check-out and check-in.
    EXPECT_EQ(errorOf([&] { checkOut(archive, "ann", "1.5"); }), "File already checked out by bob");
    // The message names the holder when it is somebody else, as for ann above, and leaves the name
    // out when the user holds the lock himself.
    EXPECT_EQ(errorOf([&] { checkOut(archive, "bob", "1.5"); }), "File already checked out");
    EXPECT_EQ(errorOf([&] { checkIn(archive, "ann", "1.5", "x\n"); }), "Revision 1.5 locked by bob");
    // 1.3 exists but nobody has it locked, which is refused just like a lock of another user.
    EXPECT_EQ(errorOf([&] { checkIn(archive, "ann", "1.3", "x\n"); }), "Revision 1.3 is not locked.");
    EXPECT_EQ(errorOf([&] { checkIn(archive, "ann", "9.9", "x\n"); }), "revision number 9.9 too low");
    EXPECT_EQ(errorOf([&] { checkIn(archive, "ann", "NOPE", "x\n"); }), "Could not find revision NOPE");

    // Undoing check-outs: one held is found without a number, two are not.
    checkOut(archive, "ann", "1.3");
    // ann now holds 1.3 and 1.1 beside bob's 1.5, so an undo without a number cannot tell which of
    // hers is meant.
    checkOut(archive, "ann", "1.1");
    SmartObject<DeltaArchive> undo = fresh();
    EXPECT_EQ(errorOf([&] {
                  withStorage(archive, 2, [&](RevisionStorage* s) { return undo->undoCheckOut(String("ann"), s, String()); });
              }),
              "multiple revisions locked by ann; please specify one");
    undo = fresh();
    withStorage(archive, 2, [&](RevisionStorage* s) { return undo->undoCheckOut(String("ann"), s, String("1.1")); });
    undo = fresh();
    // 1.1 was released by number just before, which leaves ann the single lock on 1.3, so the
    // empty number is enough now.
    Delta* released = withStorage(archive, 2, [&](RevisionStorage* s) { return undo->undoCheckOut(String("ann"), s, String()); });
    EXPECT_STREQ(released->toString().c_str(), "1.3");
    EXPECT_EQ(load(archive)->getLocks()->size(), 1);

    // The texts compare with the working text, keyword values aside.
    SmartObject<DeltaArchive> compare = fresh();
    // Differs from the stored line in the value of $Id$ alone, which must not count as a change.
    InputStreamPtr same = streamOf("one\ntwo\nthree\nline 2 @ $Id: whatever $\n");
    // withStorage passes on a revision pointer, so the yes or no of compareChanged travels as one:
    // the head for changed, null for unchanged.
    EXPECT_FALSE(withStorage(archive, 0, [&](RevisionStorage* s) {
        return compare->compareChanged(s, String("1.2"), same.get()) ? compare->getTree()->getHeadDelta() : nullptr;
    }));
    compare = fresh();
    InputStreamPtr other = streamOf("one\n");
    EXPECT_TRUE(withStorage(archive, 0, [&](RevisionStorage* s) {
        return compare->compareChanged(s, String("1.2"), other.get()) ? compare->getTree()->getHeadDelta() : nullptr;
    }));
}

// An unchanged text raises before a text is written; the tree is as it was
// and the archive file, once the caller discards, too.
TEST_P(BothFormsTest, AnUnchangedCheckInChangesNothing) {
    const std::string archive = GetParam();
    initNew(archive, "same\n$Id$\n");
    checkOut(archive, "ann", "1.1");
    const std::string before = TempDir::read(path(archive));
    SmartObject<DeltaArchive> tree = fresh();
    // Opened here and not through withStorage, which would discard the storage before the test
    // could look at the tree left by the refused check-in.
    RevisionStorage* storage = openArchiveFile(String(archive.c_str()), file(archive), 2);
    InputStreamPtr in = streamOf("same\n$Id: other value $\n");
    ERcsArchive* error = nullptr;
    try {
        // The name NEW is passed so that the checks below can show it was not bound before the
        // text was found unchanged.
        tree->checkIn(String("ann"), storage, String(), String("NEW"), in.get());
    } catch (ERcsArchive* e) {
        error = e;
    }
    ASSERT_TRUE(error);
    // Code 7 tells an unchanged text apart from the other archive errors, such as a missing lock.
    EXPECT_EQ(error->getErrorCode(), 7);
    Throwable::Delete(error);
    EXPECT_EQ(allNumbers(tree.get()), (std::vector<std::string>{"1.1"}));
    // The lock is still ann's: a refused check-in does not use it up, so she can change the text
    // and try again.
    EXPECT_STREQ(tree->getTree()->getHeadDelta()->m_strLockedBy.c_str(), "ann");
    EXPECT_FALSE(tree->getSymbols()->containsKey(String("NEW")));
    storage->discard();
    storage->Release();
    EXPECT_EQ(TempDir::read(path(archive)), before);
    struct stat info;
    // stat has to fail: the lock file that kept others from writing must be gone after discard, or
    // the archive would stay closed to the next writer.
    EXPECT_NE(::stat(lockOf(path(archive)).c_str(), &info), 0);
}

// Test names may hold letters, digits and underscores, so the file names cannot serve as suffixes
// and each form gets a word instead.
INSTANTIATE_TEST_SUITE_P(Forms, BothFormsTest, testing::Values("f.txt,v", "f.stg"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find(",v") != std::string::npos ? "Text" : "ObjectGraph";
                         });

// ---------------------------------------------------------------------------
// GNU RCS both ways

TEST_F(ArchiveOperationsTest, AHistoryWeBuildIsReadByCoAndRlog) {
    const std::map<std::string, std::string> texts = buildHistory("f.txt,v");
    // The name is bound by GNU rcs, which has to read our whole file and write it anew; the texts
    // are compared after that.
    run({"rcs", "-q", "-nREL:1.3", path("f.txt,v")});
    for (const auto& [number, text] : texts) EXPECT_EQ(co("f.txt,v", number), text) << number;
    const std::string log = rlog("f.txt,v");
    EXPECT_NE(log.find("\tBR: 1.2.1.1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tREL: 1.3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("locks: strict\n\tbob: 1.5\n"), std::string::npos) << log;
    // Five revisions on the trunk, two on the branch 1.2.1 and one on 1.2.2.
    EXPECT_NE(log.find("total revisions: 8"), std::string::npos) << log;
    EXPECT_NE(log.find("revision 1.2.1.2\ndate: "), std::string::npos) << log;
    EXPECT_NE(log.find("branches:  1.2.1;  1.2.2;"), std::string::npos) << log;
    EXPECT_NE(log.find("\nlog 1.4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nfirst\n"), std::string::npos) << log;
    EXPECT_NE(log.find("made here"), std::string::npos) << log;

    // And GNU ci goes on from where we stopped.
    undoCheckOut("f.txt,v", "bob", "1.5");
    // Locking is strict, so ci run as ann needs her lock on 1.5. It could not be taken while bob
    // held that revision, which is why his is undone first.
    checkOut("f.txt,v", "ann", "1.5");
    ::chmod(path("f.txt,v").c_str(), 0644);
    gnuCheckIn("after gnu\n", {"-mgnu"});
    EXPECT_EQ(co("f.txt,v", "1.6"), "after gnu\n");
    EXPECT_EQ(get("f.txt,v", "1.6"), "after gnu\n");
    // The branch is read once more because ci rewrote the archive when it added 1.6; a revision it
    // did not touch has to survive that.
    EXPECT_EQ(stored("f.txt,v", "1.2.1.2"), texts.at("1.2.1.2"));
}

TEST_F(ArchiveOperationsTest, AHistoryGnuCiBuildsIsReadAndContinuedByUs) {
    std::map<std::string, std::string> texts;
    std::string text;
    for (int i = 1; i <= 5; ++i) {
        text += "gnu line " + std::to_string(i) + " @\n";
        // -l keeps the new revision locked, which lets the next round build on it. -t and -m
        // supply the description and the log, so ci does not stop to ask for them.
        gnuCheckIn(text, {"-l", "-t-d", "-mrev " + std::to_string(i)});
        texts["1." + std::to_string(i)] = text;
    }
    gnuCheckIn("branch one\n", {"-r1.2.1", "-mb1"});
    ::chmod(path("f.txt,v").c_str(), 0644);
    run({"rcs", "-q", "-l1.2.1.1", "-nSYM:1.2.1", path("f.txt,v")});
    gnuCheckIn("branch one\ntwo\n", {"-r1.2.1", "-mb2"});
    texts["1.2.1.1"] = "branch one\n";
    texts["1.2.1.2"] = "branch one\ntwo\n";
    // These texts have an @ but no keywords, so the output of get can be compared with them
    // directly.
    for (const auto& [number, expected] : texts) EXPECT_EQ(get("f.txt,v", number), expected) << number;
    EXPECT_EQ(get("f.txt,v", "SYM."), texts["1.2.1.2"]);

    // ci -l left 1.5 locked by ann: we check in on top of it, and on the
    // branch tip after locking it.
    EXPECT_EQ(checkIn("f.txt,v", "ann", "", "ours\n"), "1.6");
    checkOut("f.txt,v", "ann", "SYM.");
    EXPECT_EQ(checkIn("f.txt,v", "ann", "SYM.", "branch one\ntwo\nthree\n"), "1.2.1.3");
    texts["1.6"] = "ours\n";
    texts["1.2.1.3"] = "branch one\ntwo\nthree\n";
    for (const auto& [number, expected] : texts) EXPECT_EQ(co("f.txt,v", number), expected) << number;
    const std::string log = rlog("f.txt,v");
    EXPECT_NE(log.find("\nrev 3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nrev 5\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nb2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tSYM: 1.2.1\n"), std::string::npos) << log;
    // The access list follows the word strict at once, so no lock is left: both check-ins of ours
    // gave theirs up.
    EXPECT_NE(log.find("locks: strict\naccess list:"), std::string::npos) << log;
}

// Keyword modes: archives of GNU RCS in -kb and -ko read byte for byte;
// ours in those modes read by co and rlog.
TEST_F(ArchiveOperationsTest, BinaryAndOldValueArchivesBothWays) {
    const std::string binary("bin\0\r\n@@ $Id$\xff\nend", 20);
    TempDir::write(path("f.txt"), binary);
    // The archive is made empty with -i and set to -kb before the first check-in, so ci already
    // stores the bytes in that mode and leaves $Id$ alone.
    run({"rcs", "-q", "-i", "-kb", "-t-bin", path("f.txt,v")});
    ::chmod(path("f.txt,v").c_str(), 0644);
    run({"ci", "-q", "-l", "-mfirst", path("f.txt"), path("f.txt,v")});
    EXPECT_EQ(get("f.txt,v", "1.1"), binary);
    EXPECT_EQ(load("f.txt,v")->m_nExpand, 4 + 1);

    // The length is given because the added piece starts with a zero byte, where a plain C string
    // would end.
    const std::string changed = binary + std::string("\0more", 5);
    // Builds on the lock that ci -l left on 1.1, so no check-out of ours is needed.
    EXPECT_EQ(checkIn("f.txt,v", "ann", "", changed), "1.2");
    EXPECT_EQ(co("f.txt,v", "1.2"), changed);
    EXPECT_EQ(co("f.txt,v", "1.1"), binary);
    EXPECT_NE(rlog("f.txt,v").find("keyword substitution: b"), std::string::npos);

    initNew("o.txt,v", "old $Id: kept $ value\n", 3);
    run({"rcs", "-q", "-ko", path("o.txt,v")});
    checkOut("o.txt,v", "ann", "");
    EXPECT_EQ(checkIn("o.txt,v", "ann", "", "old $Id: kept $ value\nnew $Revision$\n"), "1.2");
    EXPECT_EQ(stored("o.txt,v", "1.2"), "old $Id: kept $ value\nnew $Revision$\n");
    // Run without the -ko that the co helper adds, so the mode kept in the archive decides.
    // $Revision$ staying as it is shows that our check-in preserved that mode.
    ProgramResult expanded = runProgram({"co", "-q", "-p", "-r1.2", path("o.txt,v")}, ProgramErrors::discarded, env());
    EXPECT_EQ(expanded.output, "old $Id: kept $ value\nnew $Revision$\n");
    EXPECT_NE(rlog("o.txt,v").find("keyword substitution: o"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Removing revisions

TEST_F(ArchiveOperationsTest, RemovingARevisionRewritesWhatDependedOnIt) {
    std::map<std::string, std::string> texts = buildHistory("f.txt,v");
    // The revision is dropped from the expected texts after the storage has committed. When the
    // removal raises, the erase is not reached and texts still matches the archive.
    auto remove = [&](const std::string& revision) {
        SmartObject<DeltaArchive> tree = fresh();
        withStorage("f.txt,v", 2, [&](RevisionStorage* s) {
            tree->removeRevision(s, String(revision.c_str()));
            return nullptr;
        });
        texts.erase(revision);
        if (getenv("DEBUG_RCS")) runProgram({"cp", path("f.txt,v"), "/tmp/rcsops-after-" + revision}, ProgramErrors::merged);
    };
    // 1.2 carries two branches whose texts are built from it, and 1.5 is locked by bob; neither
    // may go.
    EXPECT_EQ(errorOf([&] { remove("1.2"); }), "can't remove branch point 1.2");
    EXPECT_EQ(errorOf([&] { remove("1.5"); }), "can't remove locked revision 1.5");
    struct stat info;
    // The refused removals opened the archive for writing, so this checks that their lock file was
    // taken away again.
    EXPECT_NE(::stat(lockOf(path("f.txt,v")).c_str(), &info), 0);
    for (const char* revision : {"1.3", "1.2.1.1", "1.1"}) {
        remove(revision);
        for (const auto& [number, text] : texts) {
            EXPECT_EQ(co("f.txt,v", number), text) << revision << " removed, " << number;
            EXPECT_EQ(stored("f.txt,v", number), text) << revision << " removed, " << number;
        }
    }
    undoCheckOut("f.txt,v", "bob", "1.5");
    // The head is the one text stored whole, so 1.4 has to be written out in full before it can
    // take that place.
    remove("1.5");
    EXPECT_EQ(co("f.txt,v", "1.4"), texts["1.4"]);
    EXPECT_EQ(stored("f.txt,v", "1.2.1.2"), texts["1.2.1.2"]);
    const std::string log = rlog("f.txt,v");
    EXPECT_NE(log.find("total revisions: 4"), std::string::npos) << log;
    EXPECT_EQ(log.find("BR:"), std::string::npos) << log;
    EXPECT_NE(log.find("head: 1.4\n"), std::string::npos) << log;
}

TEST_F(ArchiveOperationsTest, RemovingFromAnObjectGraphDropsTheRevisionsStream) {
    std::map<std::string, std::string> texts = buildHistory("f.stg");
    for (const char* revision : {"1.3", "1.2.1.1"}) {
        SmartObject<DeltaArchive> tree = fresh();
        withStorage("f.stg", 2, [&](RevisionStorage* s) {
            tree->removeRevision(s, String(revision));
            return nullptr;
        });
        texts.erase(revision);
    }
    // The texts are compared as well as the streams, since dropping a stream without rewriting its
    // neighbour would give a tidy listing and broken texts.
    for (const auto& [number, text] : texts) EXPECT_EQ(stored("f.stg", number), text) << number;
    // olefile reads the compound file independently of our code. A stream is named after its
    // revision, so the removed numbers must be missing from the list, and DeltaArchive holds the
    // tree.
    ProgramResult listed = runProgram({"/usr/bin/python3", "-c", "import sys,olefile\nprint(sorted('/'.join(e) for e in olefile.OleFileIO(sys.argv[1]).listdir()))", path("f.stg")},
                                      ProgramErrors::merged);
    EXPECT_EQ(listed.output, "['1.1', '1.2', '1.2.1.2', '1.2.2.1', '1.4', '1.5', 'DeltaArchive']\n");
}

TEST_F(ArchiveOperationsTest, TestingAnArchiveFindsTrunkTextsThatAreMissing) {
    initNew("f.txt,v", "a\n");
    checkOut("f.txt,v", "ann", "");
    checkIn("f.txt,v", "ann", "", "b\n");
    checkOut("f.txt,v", "ann", "");
    checkIn("f.txt,v", "ann", "", "c\n");
    std::string bytes = TempDir::read(path("f.txt,v"));
    // A ",v" file has two parts: first the numbers with dates and authors, then the logs and
    // texts. The pattern with "log" matches 1.1 in the second part, so the cut leaves the revision
    // listed but without its text. It comes last there, so no other text is lost.
    const size_t cut = bytes.find("\n\n1.1\nlog");
    ASSERT_NE(cut, std::string::npos);
    ::chmod(path("f.txt,v").c_str(), 0644);
    TempDir::write(path("f.txt,v"), bytes.substr(0, cut + 1));

    SmartObject<DeltaArchive> tree = fresh();
    // With 0 the first missing text raises, and the tree is left empty, as the count below shows,
    // not half loaded.
    EXPECT_EQ(errorOf([&] { withStorage("f.txt,v", 0, [&](RevisionStorage* s) {
                  tree->testArchive(s, 0);
                  return nullptr;
              }); }),
              "Can't find delta for revision 1.1");
    EXPECT_EQ(tree->getTree()->getDeltaCount(), 0);
    bool whole = true;
    withStorage("f.txt,v", 0, [&](RevisionStorage* s) {
        // With 1 the same damage does not raise: the answer is false, and the tree keeps the
        // revisions whose texts were found, here 1.3 and 1.2.
        whole = tree->testArchive(s, 1);
        return nullptr;
    });
    EXPECT_FALSE(whole);
    EXPECT_EQ(allNumbers(tree.get()), (std::vector<std::string>{"1.3", "1.2"}));
}

// ---------------------------------------------------------------------------
// Opening and the object-graph form

TEST_F(ArchiveOperationsTest, OpeningChoosesTheFormByTheBytes) {
    gnuCheckIn("a\n", {"-t-d", "-mfirst"});
    // Answers "text" or "graph" for a storage that opens and the message of the error for one that
    // does not. The storage is discarded at once, so trying mode 3 leaves no archive behind that
    // later lines depend on.
    auto kindOf = [&](const std::string& name, int mode) -> std::string {
        RevisionStorage* storage = nullptr;
        std::string error = errorOf([&] { storage = openArchiveFile(String(name.c_str()), file(name), mode); });
        if (!storage) return error;
        const bool graph = dynamic_cast<StgArchiveStorage*>(storage) != nullptr;
        storage->discard();
        storage->Release();
        return graph ? "graph" : "text";
    };
    EXPECT_EQ(kindOf("f.txt,v", 0), "text");
    struct stat info;
    // Opening for reading must leave no lock file, so stat is expected to fail.
    EXPECT_NE(::stat(lockOf(path("f.txt,v")).c_str(), &info), 0);
    // The first word of an RCS file is "head"; written in capitals it is still recognised.
    TempDir::write(path("caps,v"), TempDir::read(path("f.txt,v")).replace(0, 4, "HEAD"));
    EXPECT_EQ(kindOf("caps,v", 0), "text");
    TempDir::write(path("plain"), "plain text\n");
    EXPECT_EQ(kindOf("plain", 0), "No archive");
    EXPECT_EQ(kindOf("missing", 0), "No archive");
    EXPECT_EQ(kindOf("new,v", 3), "text");
    // Modes 3 and 1 both refuse a file that is already an archive, so an existing history is not
    // overwritten.
    EXPECT_EQ(kindOf("f.txt,v", 3), "Archive already exists: " + path("f.txt,v"));
    EXPECT_EQ(kindOf("f.txt,v", 1), "Archive already exists: " + path("f.txt,v"));

    // A compound file opens as the graph form; without the archive stream
    // loading says there is no archive.
    ASSERT_TRUE(createStgFile(String(path("empty.stg").c_str())));
    EXPECT_EQ(kindOf("empty.stg", 0), "graph");
    // The compound file is valid but has no DeltaArchive stream. Opening looks at the form alone,
    // so the lack of an archive shows up first in load.
    RevisionStorage* storage = openArchiveFile(String("empty.stg"), file("empty.stg"), 0);
    SmartObject<DeltaArchive> tree = fresh();
    EXPECT_EQ(errorOf([&] { storage->load(tree.get()); }), "No archive");
    storage->Release();
    EXPECT_EQ(errorOf([&] { openStgArchiveFile(String("x"), file("empty.stg"), 3); }),
              "Archive already exists: " + path("empty.stg"));
    // A file that is no compound file gives null here and does not raise, unlike an existing
    // archive opened in mode 3.
    EXPECT_EQ(openStgArchiveFile(String("x"), file("plain"), 0), nullptr);

    // Reading a ",v" file by its path answers whether it could.
    SmartObject<DeltaArchive> read = fresh();
    EXPECT_TRUE(read->readFile(String(path("f.txt,v").c_str())));
    EXPECT_EQ(allNumbers(read.get()), (std::vector<std::string>{"1.1"}));
    // A missing file and one that is no archive both answer false; readFile raises for neither.
    EXPECT_FALSE(fresh()->readFile(String(path("missing").c_str())));
    EXPECT_FALSE(fresh()->readFile(String(path("plain").c_str())));
}

TEST_F(ArchiveOperationsTest, AnImportedArchiveKeepsEveryRevision) {
    std::map<std::string, std::string> texts;
    std::string text;
    for (int i = 1; i <= 5; ++i) {
        text += "line " + std::to_string(i) + " $Revision$\n";
        gnuCheckIn(text, {"-l", "-t-d", "-mrev " + std::to_string(i)});
        texts["1." + std::to_string(i)] = text;
    }
    gnuCheckIn("side\n", {"-r1.3.1", "-mside"});
    ::chmod(path("f.txt,v").c_str(), 0644);
    run({"rcs", "-q", "-nREL:1.3", "-l1.3.1.1", "-kkv", path("f.txt,v")});
    texts["1.3.1.1"] = "side\n";

    RevisionStorage* graph = openStgArchiveFile(String("g.stg"), file("g.stg"), 3);
    RevisionStorage* source = openArchiveFile(String("f.txt,v"), file("f.txt,v"), 0);
    graph->import(source);
    // The source is released before the graph commits, so import must have taken over all texts by
    // the time it returns.
    source->Release();
    graph->commit();
    graph->Release();

    SmartObject<DeltaArchive> text0 = load("f.txt,v");
    SmartObject<DeltaArchive> back = load("g.stg");
    EXPECT_EQ(allNumbers(back.get()), allNumbers(text0.get()));
    EXPECT_STREQ(back->getSymbols()->get(String("REL")).c_str(), "1.3");
    EXPECT_EQ(back->getLocks()->size(), 2);
    DotNo side(String("1.3.1.1"));
    EXPECT_STREQ(back->getTree()->findDelta(&side)->m_strLockedBy.c_str(), "ann");
    // In the ",v" form the log is stored with the text, in the graph with the tree, so the import
    // has to move it from one to the other.
    EXPECT_STREQ(back->getTree()->findDelta(&side)->m_strLog.c_str(), "side");
    EXPECT_EQ(back->m_nExpand, text0->m_nExpand);
    for (const auto& [number, expected] : texts) {
        EXPECT_EQ(co("f.txt,v", number), expected);
        // Both forms can be compared after expansion because $Revision$ holds just the number.
        // $Id$ would differ, since it contains the name of the archive file.
        EXPECT_EQ(get("g.stg", number), get("f.txt,v", number)) << number;
        EXPECT_EQ(stored("g.stg", number), expected) << number;
    }
    // The compound file as olefile lists it: the archive and one stream per
    // revision.
    ProgramResult listed = runProgram({"/usr/bin/python3", "-c", "import sys,olefile\nprint(sorted('/'.join(e) for e in olefile.OleFileIO(sys.argv[1]).listdir()))", path("g.stg")},
                                      ProgramErrors::merged);
    EXPECT_EQ(listed.output, "['1.1', '1.2', '1.3', '1.3.1.1', '1.4', '1.5', 'DeltaArchive']\n");
}

// A graph whose lists hold objects of the wrong class, or revisions twice,
// raises instead of being used.
TEST_F(ArchiveOperationsTest, ADamagedObjectGraphIsRefused) {
    initNew("g.stg", "a\n");
    // Puts a tree straight into the DeltaArchive stream of the existing compound file, past the
    // engine, which would not build such trees itself. The tree is written to memory first, and
    // the inner block ends the archive before its bytes are copied.
    auto writeGraph = [&](DeltaArchive* archive) {
        OutputStreamPtr bytes = newByteArrayStream();
        {
            Archive ar(bytes.get(), String("DeltaArchive"), 0);
            archive->serialize(ar);
        }
        InputStreamPtr in(static_cast<IUnknown*>(bytes.get()));
        in->reset();
        SmartObject<ObjectStg> stg = openStgFileSet(file("g.stg"), nullptr);
        stg->setWritable(true);
        DataFile* stream = rootFileSetOf(stg)->findFile(String("DeltaArchive"));
        OutputStreamPtr out = stream->getOutputStream();
        unsigned char block[4096];
        // read answers with the number of bytes it got, and zero or less ends the copy, so the
        // last block may be short.
        for (int n; (n = in->read(block, 0, sizeof block)) > 0;) out->write(block, 0, n);
        out->close();
    };
    auto loadError = [&] {
        SmartObject<DeltaArchive> tree = fresh();
        return errorOf([&] { withStorage("g.stg", 0, [&](RevisionStorage* s) {
            s->load(tree.get());
            return nullptr;
        }); });
    };

    SmartObject<DeltaArchive> wrongClass = fresh();
    Delta* first = wrongClass->initHead(nullptr);
    // The list takes any object, so a Branch can stand among the revisions. The class has to be
    // checked when the graph is read, before the entry is used as a revision.
    SmartObject<Branch> stray = SmartObject<Branch>::adopt(new Branch());
    wrongClass->getTree()->getDeltas()->addLast(stray.get());
    writeGraph(wrongClass.get());
    EXPECT_EQ(loadError(), "Damaged archive: a revision that is no revision");

    SmartObject<DeltaArchive> twice = fresh();
    first = twice->initHead(nullptr);
    // The same object is added a second time. A stored graph can refer to one object from two
    // places, so reading alone would not notice it.
    twice->getTree()->getDeltas()->addLast(first);
    writeGraph(twice.get());
    EXPECT_EQ(loadError(), "Damaged archive: a revision listed twice");

    SmartObject<DeltaArchive> badNumber = fresh();
    // A revision's number is also the name of its stream in the compound file, so a number with
    // anything but numeric parts is refused on loading.
    DotNo odd(String("1.1/../x"));
    badNumber->getTree()->initHead(&odd);
    writeGraph(badNumber.get());
    EXPECT_EQ(loadError(), "Damaged archive: a bad revision number 1.1/../x");

    // The counterpart to the three above: a sound tree written the same way loads without an
    // error, so the refusals come from the content and not from writeGraph.
    SmartObject<DeltaArchive> good = fresh();
    good->initHead(nullptr);
    writeGraph(good.get());
    EXPECT_EQ(loadError(), "");
}

// The name depends on who runs the test, so the check is just that there is one.
TEST_F(ArchiveOperationsTest, TheUserNameComesFromTheSystem) { EXPECT_FALSE(rcsUserName().isEmpty()); }

}  // namespace

}  // namespace ArchiveOperationsTestLocal
