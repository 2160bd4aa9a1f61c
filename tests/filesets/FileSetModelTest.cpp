// The file-set model on its own: child order and uniqueness, renames, file
// counts, walks by path, and the archive form. The trees' roots name no
// folder that exists, so the plain driver finds every file missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FileSetTestSupport.h"
#include "MessageCapture.h"
#include "archive/Archive.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"

namespace FileSetModelTestLocal {

namespace {

// Every tree from modelRoot() bears this name. If such a folder existed, files added to the model
// could turn out present, and the folder tests could write into it.
const char* kNowhere = "/no-such-folder-of-the-model-tests";

SmartObject<RootFileSet> modelRoot() { return makeObject<RootFileSet>(String(kNowhere), nullptr); }

// Returns a raw pointer that is good only while the tree holds the set. When the parent refuses
// the name, the local SmartObject is the last holder, so the new set dies on return and null is
// given in its place.
FileSet* addSet(FileSet* parent, const char* name) {
    SmartObject<FileSet> set = makeObject<FileSet>(String(name));
    return parent->addFileSet(set) ? set.get() : nullptr;
}

// The same contract as addSet(): null tells a refused name, and a non-null pointer is kept alive
// by the parent's list, not by the caller.
DataFile* addFile(FileSet* parent, const char* name) {
    SmartObject<DataFile> file = makeObject<DataFile>(String(name));
    return parent->addFile(file) ? file.get() : nullptr;
}

std::vector<std::string> names(LinkedListObject* list) {
    std::vector<std::string> out;
    // getNext() returns the entry at pos and also moves pos on, so the loop header has no step of
    // its own. A null list gives an empty vector.
    for (__Position* pos = list ? list->getFirstEntry() : nullptr; pos;)
        out.push_back(text(list->getNext(pos)->toString()));
    return out;
}

// Names that differ only in case are two children ("xt_CONNMARK.h" and
// "xt_connmark.h"), shown in order ignoring case.
TEST(FileSetModelTest, ChildrenAreSortedIgnoringCaseAndUniqueWithCase) {
    SmartObject<RootFileSet> root = modelRoot();
    // Each name goes in once as a file and once as a set, which shows that the two lists do not
    // compete for names.
    for (const char* name : {"b", "C", "a", "B", "A", "xt_connmark.h", "xt_CONNMARK.h"}) {
        ASSERT_NE(addFile(root, name), nullptr) << name;
        ASSERT_NE(addSet(root, name), nullptr) << name;
    }
    // Names equal when case is ignored are ordered by their bytes: 'A' (65) comes before 'a' (97),
    // and "xt_CONNMARK.h" before "xt_connmark.h" because 'C' is below 'c'.
    const std::vector<std::string> order{"A", "a", "B", "b", "C", "xt_CONNMARK.h", "xt_connmark.h"};
    EXPECT_EQ(names(root->m_lstFiles), order);
    EXPECT_EQ(names(root->m_lstFileSets), order);
    EXPECT_EQ(addFile(root, "b"), nullptr);
    EXPECT_EQ(addSet(root, "A"), nullptr);
    // Seven files went in and the second "b" was refused. The seven sets do not count as files.
    EXPECT_EQ(root->getFileCount(), 7);
    // findFile() wants the exact case, so "c" finds nothing although "C" is there. Only the
    // look-ups by path further down fall back to ignoring case.
    EXPECT_EQ(root->findFile(String("c")), nullptr);
    EXPECT_EQ(root->findFile(String("C"))->toString().c_str(), std::string("C"));
    EXPECT_EQ(root->findFile(String("xt_connmark.h"))->toString().c_str(), std::string("xt_connmark.h"));
    EXPECT_EQ(root->findFileSet(String("z")), nullptr);
    // A path typed by a user finds its own child, else one that matches
    // ignoring case.
    EXPECT_EQ(root->findFileByPath(String("/b")), root->findFile(String("b")));
    EXPECT_EQ(root->findFileByPath(String("/c")), root->findFile(String("C")));
    EXPECT_EQ(root->findFileSetByPath(String("/XT_CONNMARK.H")), root->findFileSet(String("xt_CONNMARK.h")));
}

// A folder of many entries in no order: every entry is kept once, found by
// its name and listed in order; removing half leaves the other half found.
TEST(FileSetModelTest, AFolderOfTwentyThousandEntriesStaysSortedAndFound) {
    SmartObject<RootFileSet> root = modelRoot();
    std::vector<std::string> made;
    for (uint32_t i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps, which scatters the keys: i = 1 gives 2654435761 and so
        // "Entry35761", i = 2 wraps to 1013904226 and so "entry4226". The keys must stay distinct
        // for the assertion below to hold, since addFile() refuses a repeated name; check that
        // when changing either constant or the loop's length.
        uint32_t key = (i * 2654435761u) % 100000u;
        std::string name = (i % 2 ? "Entry" : "entry") + std::to_string(key);
        made.push_back(name);
        ASSERT_NE(addFile(root, name.c_str()), nullptr) << name;
    }
    EXPECT_EQ(root->getFileCount(), 20000);
    std::vector<std::string> listed = names(root->m_lstFiles);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](const std::string& a, const std::string& b) {
        return compareNodeNames(String(a.c_str()), String(b.c_str())) < 0;
    }));
    // Takes out the names made at even i, in the scattered order of their making rather than list
    // order, so removals hit all parts of the list. The loop after this expects just the odd ones
    // to be found.
    for (size_t i = 0; i < made.size(); i += 2) {
        DataFile* file = root->findFile(String(made[i].c_str()));
        ASSERT_NE(file, nullptr) << made[i];
        EXPECT_TRUE(root->removeFile(file));
    }
    EXPECT_EQ(root->getFileCount(), 10000);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(root->findFile(String(made[i].c_str())) != nullptr, i % 2 == 1) << made[i];
}

// The display order worked out apart from the model: ASCII letters lowered,
// then byte by byte.
bool shownBefore(const std::string& a, const std::string& b) {
    // Adding 32 turns 'A' to 'Z' into 'a' to 'z' and leaves other bytes alone. Lowering rather
    // than raising matters for '[' and '_', which lie between the two ranges: they sort before the
    // letters here, but would sort after them if the names were raised.
    auto lowered = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    };
    const std::string la = lowered(a), lb = lowered(b);
    // The untouched names decide only between names that are equal once lowered: "Zed" comes
    // before "zed". Without this tie-break the two would count as equal and std::sort could leave
    // them in either order.
    return la != lb ? la < lb : a < b;
}

// Each list is filled by a run of names: in order (as a disk folder or most
// archives give them), with a name before the last one in the middle, with
// the last name again, and with removals and renames between. Whatever the
// run, the list shows every name once in display order, each name finds
// its own child, and names between them find none.
TEST(FileSetModelTest, ChildListsStaySortedWhetherNamesComeInOrderOrNot) {
    std::vector<std::string> inOrder;
    // The numbers run from 10000 to 18997, all of five digits, so text order is number order.
    // Steps of three leave gaps, such as 10001 and 10002, for names added or looked up later.
    for (int i = 0; i < 3000; ++i) inOrder.push_back("file" + std::to_string(10000 + i * 3) + ".txt");
    struct Step {
        // newName is read for a rename only; the other kinds leave it empty.
        enum Kind { add, remove, rename } kind;
        std::string name;
        std::string newName;
    };
    struct Run {
        const char* what;
        std::vector<Step> steps;
    };
    std::vector<Run> runs;
    auto adds = [](const std::vector<std::string>& names) {
        std::vector<Step> steps;
        for (const std::string& name : names) steps.push_back({Step::add, name, ""});
        return steps;
    };
    runs.push_back({"in order", adds(inOrder)});
    std::vector<Step> steps = adds(inOrder);
    // By now the list ends near file14497.txt, and this name belongs right after its first entry,
    // file10000.txt.
    steps.insert(steps.begin() + 1500, {Step::add, "file10001.txt", ""});
    // Lowered to "a-first", this goes before all the "file" names. The offset counts the step
    // inserted just above as well.
    steps.insert(steps.begin() + 1700, {Step::add, "A-first", ""});
    runs.push_back({"two names out of order in the middle", steps});
    steps = adds(inOrder);
    // Ten names, inOrder[0] to inOrder[9], have been added at this point, so this repeats the one
    // at the end of the list. The next insertion repeats one from the middle, and both must be
    // refused.
    steps.insert(steps.begin() + 10, {Step::add, inOrder[9], ""});
    steps.insert(steps.begin() + 20, {Step::add, inOrder[3], ""});
    // Differs from inOrder[1], "file10003.txt", only by case, so it is accepted and stands
    // directly before it.
    steps.insert(steps.begin() + 30, {Step::add, "FILE10003.TXT", ""});
    runs.push_back({"names again and one only by case", steps});
    steps = adds(inOrder);
    // Each removal or rename must come after the step that adds its name, since the replay below
    // uses the found child without a null check. Here inOrder[50] was added long before step 100.
    steps.insert(steps.begin() + 100, {Step::remove, inOrder[50], ""});
    // "zz-last" becomes the end of the list, so the "file" names that follow, though still in
    // order among themselves, must now go in before it.
    steps.insert(steps.begin() + 200, {Step::rename, inOrder[60], "zz-last"});
    steps.insert(steps.begin() + 300, {Step::rename, inOrder[70], "a-first"});
    steps.push_back({Step::remove, inOrder.back(), ""});
    // Sorts after "zz-last", because '-' is below 'z', and so lands at the very end again, after a
    // removal just before that end.
    steps.push_back({Step::add, "zzz", ""});
    runs.push_back({"removals and renames between", steps});
    std::vector<std::string> reversed(inOrder.rbegin(), inOrder.rend());
    runs.push_back({"backwards", adds(reversed)});
    // The expected order is "[", "_x", "A", "a", "a-b", "a.b", "ab", "B", "b", "Zed", "zed", "~".
    runs.push_back({"case and punctuation", adds({"B", "_x", "a", "[", "Zed", "zed", "~", "b", "A", "a.b", "a-b", "ab"})});

    for (const Run& run : runs) {
        SmartObject<RootFileSet> root = modelRoot();
        // A plain record of the names the list should hold, in the order they came. It is sorted
        // only after the last step, so the steps need not care about positions.
        std::vector<std::string> expected;
        for (const Step& step : run.steps) {
            // The search is by exact bytes, so "FILE10003.TXT" does not count as a repeat of
            // "file10003.txt". For a removal or rename the iterator must point at a name, as it is
            // then erased or overwritten.
            auto at = std::find(expected.begin(), expected.end(), step.name);
            if (step.kind == Step::add) {
                DataFile* added = addFile(root, step.name.c_str());
                // The model must accept an add exactly when the record lacks the name; a wrong
                // refusal fails here as well as a wrong acceptance.
                ASSERT_EQ(added != nullptr, at == expected.end()) << run.what << ": " << step.name;
                if (added) expected.push_back(step.name);
            } else if (step.kind == Step::remove) {
                ASSERT_TRUE(root->removeFile(root->findFile(str(step.name)))) << run.what << ": " << step.name;
                expected.erase(at);
            } else {
                root->findFile(str(step.name))->setName(str(step.newName));
                *at = step.newName;
            }
        }
        // Sorting with shownBefore() instead of compareNodeNames() keeps the check independent: a
        // mistake in the model's own order would otherwise go into both sides and pass.
        std::sort(expected.begin(), expected.end(), shownBefore);
        EXPECT_EQ(names(root->m_lstFiles), expected) << run.what;
        EXPECT_EQ(root->getFileCount(), static_cast<int>(expected.size())) << run.what;
        for (const std::string& name : expected) {
            DataFile* found = root->findFile(str(name));
            ASSERT_NE(found, nullptr) << run.what << ": " << name;
            EXPECT_EQ(text(found->toString()), name) << run.what;
        }
        // The misses are a name cut short, a number in a gap, a number past the last one, and
        // names that sort before or near the end of the lists. No run adds any of them.
        for (const char* absent : {"file10000.tx", "file10002.txt", "file99999.txt", "", "0", "zzzz"})
            EXPECT_EQ(root->findFile(String(absent)), nullptr) << run.what << ": " << absent;
        if (!expected.empty()) {
            EXPECT_EQ(root->findFileByPath(str("/" + expected.front())), root->findFile(str(expected.front())));
        }
    }
}

TEST(FileSetModelTest, AChildMovesFromItsOldParentAndNeverIntoItself) {
    SmartObject<RootFileSet> root = modelRoot();
    FileSet* src = addSet(root, "src");
    FileSet* lib = addSet(src, "lib");
    DataFile* file = addFile(src, "a.c");
    // The file already sits in src, so adding it to root must also take it out of src: src then
    // counts no files and the parent link names root.
    ASSERT_NE(root->addFile(file), nullptr);
    EXPECT_EQ(src->getFileCount(), 0);
    EXPECT_EQ(file->getParent(), root.get());
    // lib lies inside src, so accepting this would close a ring of parents. The refusal must also
    // leave src where it was, which the check of its parent confirms.
    EXPECT_EQ(lib->addFileSet(src), nullptr);  // would hold itself
    EXPECT_EQ(src->addFileSet(src), nullptr);
    EXPECT_EQ(src->getParent(), root.get());
    EXPECT_TRUE(root->removeFile(file) == true);
    EXPECT_FALSE(root->removeFile(file));
}

TEST(FileSetModelTest, RenamesKeepTheListsSorted) {
    SmartObject<RootFileSet> root = modelRoot();
    for (const char* name : {"a", "m"}) {
        addFile(root, name);
        addSet(root, name);
    }
    // Fills the cached counts first, so that the check after the rename means something: had the
    // rename dropped the cache, it would read -1 instead of 2.
    root->countAllFiles();
    DataFile* a = root->findFile(String("a"));
    a->setName(String("A"));
    EXPECT_EQ(names(root->m_lstFiles), (std::vector<std::string>{"A", "m"}));
    EXPECT_EQ(root->getCachedFileCount(), 2);  // no notification
    a->setName(String("z"));
    EXPECT_EQ(names(root->m_lstFiles), (std::vector<std::string>{"m", "z"}));
    a->setName(String("m"));  // the sibling's name: refused
    EXPECT_EQ(names(root->m_lstFiles), (std::vector<std::string>{"m", "z"}));
    a->setName(String("M"));  // another name, if only by case
    EXPECT_EQ(names(root->m_lstFiles), (std::vector<std::string>{"M", "m"}));
    EXPECT_EQ(root->findFile(String("M")), a);
    FileSet* set = root->findFileSet(String("a"));
    set->setName(String("z"));
    EXPECT_EQ(names(root->m_lstFileSets), (std::vector<std::string>{"m", "z"}));
}

TEST(FileSetModelTest, FileCountsFollowChangesUpToTheRoot) {
    SmartObject<RootFileSet> root = modelRoot();
    FileSet* src = addSet(root, "src");
    FileSet* lib = addSet(src, "lib");
    // A cached count of -1 means not counted yet. Adding files to such a set leaves it at -1
    // instead of starting a count from a partial sum.
    EXPECT_EQ(lib->getCachedFileCount(), -1);
    addFile(lib, "x.c");
    addFile(lib, "y.c");
    EXPECT_EQ(lib->getCachedFileCount(), -1);
    // Counting from the root also fills the caches of the sets below it. From here on, adding or
    // removing a file adjusts the known counts by one in lib, src and root alike.
    EXPECT_EQ(root->countAllFiles(), 2);
    EXPECT_EQ(src->getCachedFileCount(), 2);
    addFile(lib, "z.c");
    EXPECT_EQ(lib->getCachedFileCount(), 3);
    EXPECT_EQ(src->getCachedFileCount(), 3);
    EXPECT_EQ(root->getCachedFileCount(), 3);
    lib->removeFile(lib->findFile(String("x.c")));
    EXPECT_EQ(root->getCachedFileCount(), 2);
    // A new child set, even an empty one, is not treated like a file: it puts the counts of its
    // parent and of the sets above back to -1, to be counted afresh.
    addSet(lib, "deeper");
    EXPECT_EQ(lib->getCachedFileCount(), -1);
    EXPECT_EQ(src->getCachedFileCount(), -1);
    EXPECT_EQ(root->getCachedFileCount(), -1);
}

TEST(FileSetModelTest, PathsJoinFromTheRootsName) {
    SmartObject<RootFileSet> drive = makeObject<RootFileSet>(String("/"), nullptr);
    FileSet* usr = addSet(drive, "usr");
    FileSet* include = addSet(usr, "include");
    DataFile* file = addFile(include, "stdio.h");
    DataFile* top = addFile(drive, "vmlinuz");
    EXPECT_EQ(text(drive->getPath()), "/");
    EXPECT_EQ(text(usr->getPath()), "/usr");
    EXPECT_EQ(text(file->getPath()), "/usr/include/stdio.h");
    EXPECT_EQ(text(top->getPath()), "/vmlinuz");
    EXPECT_EQ(text(file->getRootRelativePath()), "/usr/include/stdio.h");
    // The root's own name is no part of a root-relative path, so the root gives an empty string,
    // and any node below it gives a path that begins with '/'.
    EXPECT_EQ(text(drive->getRootRelativePath()), "");
    EXPECT_EQ(file->getRoot(), drive.get());
    // With no parent there is nothing to join, so the path is the bare name and there is no root
    // to report.
    SmartObject<DataFile> loose = makeObject<DataFile>(String("loose.c"));
    EXPECT_EQ(text(loose->getPath()), "loose.c");
    EXPECT_EQ(loose->getRoot(), nullptr);
}

// One separator between a parent and a name, whichever side brings it; a
// decompressed copy is named after its file's whole path.
TEST(FileSetModelTest, JoiningAPathNeverDoublesItsSeparator) {
    // A separator at the parent's end is kept and one at the start of the name dropped, so "$/"
    // and "\src" give "$/src". With none on either side a '/' is put in, even after a parent
    // written with backslashes. An empty name leaves the parent as it is.
    struct Case {
        const char* parent;
        const char* name;
        const char* joined;
    } cases[] = {
        {"Memory", "/tmp/a.txt", "Memory/tmp/a.txt"},
        {"Memory", "a.txt", "Memory/a.txt"},
        {"/", "usr", "/usr"},
        {"/", "/usr", "/usr"},
        {"$/", "\\src", "$/src"},
        {"C:\\src", "a.c", "C:\\src/a.c"},
        {"C:\\src\\", "a.c", "C:\\src\\a.c"},
        {"/work", "", "/work"},
        {"", "a.c", "/a.c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(joinNodePath(String(c.parent), String(c.name))), c.joined) << c.parent << " + " << c.name;
    SmartObject<RootMemFileSet> memory = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    SmartObject<MemDataFile> copy = makeObject<MemDataFile>(String("/tmp/notes.txt"));
    // Only the parent link is set and the copy is put in no list: getPath() works upwards and does
    // not need the parent to know the child.
    copy->m_pParent = memory.get();
    EXPECT_EQ(text(copy->getPath()), "Memory/tmp/notes.txt");
}

TEST(FileSetModelTest, WalksByRelativeAndFullPaths) {
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String("C:"), nullptr);
    FileSet* src = addSet(root, "src");
    FileSet* lib = addSet(src, "lib");
    FileSet* x = addSet(src, "x");
    // Three files share one name in three folders, so a look-up that stops in the wrong folder
    // returns a different pointer and fails, rather than matching by luck.
    DataFile* top = addFile(root, "a.c");
    DataFile* inSrc = addFile(src, "a.c");
    DataFile* inX = addFile(x, "a.c");
    EXPECT_EQ(src->findFileSetByPath(String("lib\\")), lib);
    EXPECT_EQ(root->findFileSetByPath(String("src\\lib\\")), lib);
    EXPECT_EQ(root->findFileSetByPath(String("/src")), src);
    // A leading separator does not take the look-up back to the root: it stays below src, which
    // has no child "src".
    EXPECT_EQ(src->findFileSetByPath(String("/src")), nullptr);
    EXPECT_EQ(root->findFileSetByPath(String("src/nothing/lib")), nullptr);
    EXPECT_EQ(root->findFileByPath(String("/a.c")), top);
    EXPECT_EQ(root->findFileByPath(String("/src/a.c")), inSrc);
    EXPECT_EQ(root->findFileByPath(String("\\SRC\\x\\A.C")), inX);
    EXPECT_EQ(root->findFileByPath(String("/missing/a.c")), nullptr);
    // The path names the set itself and no file in it, so there is nothing to return.
    EXPECT_EQ(src->findFileByFullPath(String("C:/src"), false), nullptr);
    EXPECT_EQ(src->findFileByFullPath(String("C:\\src\\a.c"), false), inSrc);
    EXPECT_EQ(src->findFileByFullPath(String("C:/SRC/a.c"), false), nullptr);  // another folder
    // With false only the set's own files are looked at; with true the search also goes down into
    // x.
    EXPECT_EQ(src->findFileByFullPath(String("C:/src/x/a.c"), false), nullptr);
    EXPECT_EQ(src->findFileByFullPath(String("C:/src/x/a.c"), true), inX);
}

// The plain driver tries to make each new set's folder; below a root that
// does not exist the disk refuses, which the driver shows and goes on.
TEST(FileSetModelTest, CreatingByPathMakesTheMissingSets) {
    MessageCapture messages;
    SmartObject<RootFileSet> root = modelRoot();
    // A path that ends in a separator has no file name. It is refused before any set is made, as
    // the count of 0 shows.
    EXPECT_EQ(root->getOrCreateFileByPath(String("dir/")), nullptr);
    EXPECT_EQ(root->getFileSetCount(), 0);
    DataFile* file = root->getOrCreateFileByPath(String("a/b/c.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(text(file->getRootRelativePath()), "/a/b/c.txt");
    EXPECT_EQ(root->getOrCreateFileByPath(String("a\\b\\c.txt")), file);
    // Creating matches exact case, unlike findFileByPath(), so this makes a second chain of sets,
    // A and B, beside a and b.
    EXPECT_NE(root->getOrCreateFileByPath(String("A\\B\\C.TXT")), file);  // names differ by case
    // Names from outside never become "", "." or "..".
    for (const char* path : {"a//d.txt", "a/../e.txt", "a/./f.txt", "a/b/.."})
        EXPECT_EQ(root->getOrCreateFileByPath(String(path)), nullptr) << path;
    // The set a still holds b alone, so the refused paths left no half-made sets behind. The root
    // holds two sets, a and A.
    EXPECT_EQ(root->findFileSet(String("a"))->getFileSetCount(), 1);
    EXPECT_EQ(root->getFileSetCount(), 2);
    EXPECT_FALSE(messages.shown().empty());
    EXPECT_FALSE(onDisk(kNowhere));
}

TEST(FileSetModelTest, AMissingFileKeepsItsDateAndCountsAsMissing) {
    SmartObject<RootFileSet> root = modelRoot();
    DataFile* file = addFile(root, "gone.c");
    EXPECT_EQ(file->m_status, DataFile::kStatusMissing);
    SmartObject<Date> before = file->getLastModified();
    file->updateStatus();
    EXPECT_EQ(file->getLastModified()->getTime(), before->getTime());
    EXPECT_FALSE(file->exists());
    // A missing file has length -1, which keeps it apart from an empty file of length 0.
    EXPECT_EQ(file->getLength(), -1);
    EXPECT_FALSE(file->isReadOnly());
    EXPECT_TRUE(root->getFiles() == root->m_lstFiles);
}

// ---------------------------------------------------------------------------
// The archive form

std::vector<uint8_t> store(Object* object) {
    OutputStreamPtr out = newByteArrayStream();
    {
        // The inner block ends the archive's life before the bytes are taken, so the stream is
        // complete when it is read.
        Archive ar(out.get(), String("tree"), 0);
        ar.writeObject(object);
    }
    ByteArrayPtr bytes(out.get());
    // Copies the bytes out, so the result stays valid after the stream is released on return.
    return std::vector<uint8_t>(bytes->getData(), bytes->getData() + bytes->getLength());
}

// The bytes are written to a new stream, which is then queried for its input side and read by a
// loading archive. The expected class may be a base: the tests pass FileSet and get a RootFileSet
// back.
SmartObject<Object> load(const std::vector<uint8_t>& bytes, IClass* expected) {
    InputStreamPtr in;
    OutputStreamPtr out = newByteArrayStream();
    out->write(bytes.data(), static_cast<int>(bytes.size()));
    in.query(out.get());
    Archive ar(in.get(), String("tree"), Archive::kLoading);
    return SmartObject<Object>::adopt(ar.readObject(expected));
}

SmartObject<RootFileSet> sampleTree() {
    SmartObject<RootFileSet> root = modelRoot();
    FileSet* src = addSet(root, "src");
    addSet(src, "lib");
    addSet(root, "Docs");
    addFile(root, "README");
    DataFile* a = addFile(src, "a.c");
    // No such file exists, so looking at the disk would say missing. A copy that reads as present,
    // with this date, can have got both only from the archive.
    a->m_status = DataFile::kStatusPresent;
    a->m_lastModified->setTime(1700000000000LL);
    // Gives the sets known counts before storing, so that expectLinked() finding -1 in the copy
    // shows that the counts are not carried over.
    root->countAllFiles();
    return root;
}

// Goes down the whole tree and checks that each child's parent link names the very set that lists
// it, not another copy of that set.
void expectLinked(FileSet* set) {
    EXPECT_EQ(set->getCachedFileCount(), -1) << text(set->getPath());
    for (__Position* pos = set->m_lstFiles ? set->m_lstFiles->getFirstEntry() : nullptr; pos;)
        EXPECT_EQ(static_cast<DataFile*>(set->m_lstFiles->getNext(pos))->getParent(), set);
    for (__Position* pos = set->m_lstFileSets ? set->m_lstFileSets->getFirstEntry() : nullptr; pos;) {
        FileSet* child = static_cast<FileSet*>(set->m_lstFileSets->getNext(pos));
        EXPECT_EQ(child->getParent(), set);
        expectLinked(child);
    }
}

TEST(FileSetModelTest, ATreeArchivesAndReadsBackEqual) {
    SmartObject<RootFileSet> root = sampleTree();
    SmartObject<Object> read = load(store(root), &FileSet::s_class);
    ASSERT_TRUE(read && RootFileSet::s_class.isKindOf(read.get()));
    RootFileSet* copy = static_cast<RootFileSet*>(read.get());
    // Equality is asked both ways round, since a comparison that looked only for its own children
    // in the other tree would miss extra ones there.
    EXPECT_TRUE(copy->equals(root));
    EXPECT_TRUE(root->equals(copy));
    expectLinked(copy);
    EXPECT_EQ(copy->getParent(), nullptr);
    DataFile* a = copy->findFileByPath(String("/src/a.c"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_status, DataFile::kStatusPresent);
    EXPECT_EQ(a->m_lastModified->getTime(), 1700000000000LL);
    EXPECT_EQ(copy->findFile(String("README"))->m_status, DataFile::kStatusMissing);
    EXPECT_NE(copy->m_type, nullptr);  // a plain driver of its own
    EXPECT_NE(copy->m_type, root->m_type);
    // A changed name makes them differ.
    copy->findFileSet(String("Docs"))->setName(String("Doc"));
    EXPECT_FALSE(copy->equals(root));
}

// A subtree stored alone carries its ancestors (its parent link); reading it
// gives the subtree linked under the read parent, or unlinked once nobody
// holds that parent.
TEST(FileSetModelTest, ASubtreeReadsBackWithSafeParentLinks) {
    SmartObject<RootFileSet> root = sampleTree();
    FileSet* src = root->findFileSet(String("src"));
    SmartObject<Object> read = load(store(src), &FileSet::s_class);
    ASSERT_TRUE(read);
    FileSet* copy = static_cast<FileSet*>(read.get());
    EXPECT_EQ(text(copy->toString()), "src");
    // The parent read along with src has no holder once load() returns, so the link must be null
    // rather than point at a dead set. The path checked below is then just "src", without the
    // root's name.
    EXPECT_EQ(copy->getParent(), nullptr);
    expectLinked(copy);
    EXPECT_EQ(text(copy->getPath()), "src");
}

// A list of child sets stored as holding itself: the tree reads back with
// its child, and once the tree is gone no set of it is left alive.
TEST(FileSetModelTest, AChildListHoldingItselfLeavesNothingAlive) {
    SmartObject<RootFileSet> root = modelRoot();
    addSet(root, "src");
    LinkedListObject* sets = root->getLoadedFileSets();
    // The list now holds a reference to itself, which would keep it alive for good. It must be
    // taken out again once the bytes are stored, or the test's own tree would never be freed.
    sets->addLast(static_cast<Object*>(sets));
    auto bytes = store(root);
    sets->removeLast();
    // Taken while the original tree is still alive, so only the difference counts: the sets made
    // by reading must all be gone when the block below ends.
    int before = FileSet::s_class.getObjectCount() + RootFileSet::s_class.getObjectCount();
    {
        SmartObject<Object> read = load(bytes, &FileSet::s_class);
        ASSERT_TRUE(read);
        // Names the one real child: the entry for the list itself must not come back as a second
        // element.
        EXPECT_EQ(names(static_cast<FileSet*>(read.get())->getLoadedFileSets()), std::vector<std::string>{"src"});
    }
    EXPECT_EQ(FileSet::s_class.getObjectCount() + RootFileSet::s_class.getObjectCount(), before);
}

}  // namespace

}  // namespace FileSetModelTestLocal
