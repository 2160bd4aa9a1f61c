// A driver built on the read-only base refuses every change with "Read
// Only" and leaves the tree as it was; the recent and modified lists and
// data-file collections notify and collect as their users expect.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FileSetTestSupport.h"
#include "filesets/FileLists.h"
#include "filesets/ReadOnlyFileSetType.h"
#include "lang/Throwable.h"

namespace ReadOnlyAndListsTestLocal {

namespace {

// A container that lists what it was given and reads nothing.
class ContainerDriver : public ReadOnlyFileSetType {
public:
    // Both operators go to Object's, so memory taken by new on this class is given back to the
    // same place by delete.
    static void* operator new(size_t size) { return Object::operator new(size); }
    static void operator delete(void* p) { Object::operator delete(p); }
    bool acceptsFile(String) override { return true; }
    bool isFileSystemType() override { return false; }
    FileFindPtr getFileInfo(DataFile*) override { return FileFindPtr(); }
    int32_t getLength(DataFile*) override { return 0; }
    // Overriding one exists hides the base's other overloads of that name; the using declaration
    // at the end of the class makes them visible again.
    bool exists(DataFile*) override { return true; }
    SmartObject<Date> getModificationDate(DataFile*) override { return SmartObject<Date>(); }
    InputStreamPtr getInputStream(DataFile*) override { return InputStreamPtr(); }
    using ReadOnlyFileSetType::exists;
};

// The message of the Exception a call throws; empty when it throws none.
std::string refusal(const std::function<void()>& call) {
    // Throwables arrive as pointers, and the catcher deletes them. The message is copied into a
    // std::string first, because it is read from the object that is about to go. A throwable that
    // is not an Exception gives a different text and so fails the comparison in the test.
    try {
        call();
    } catch (Throwable* e) {
        std::string message = Exception::s_class.isKindOf(e) ? text(e->getMessage()) : "not an Exception";
        Throwable::Delete(e);
        return message;
    }
    return std::string();
}

TEST(ReadOnlyFileSetTest, EveryChangeIsRefusedAndNothingChanges) {
    SmartObject<ContainerDriver> driver = SmartObject<ContainerDriver>::adopt(new ContainerDriver);
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String("mail.dbx"), driver.get());
    SmartObject<FileSet> folder = makeObject<FileSet>(String("Inbox"));
    SmartObject<DataFile> message = makeObject<DataFile>(String("1.eml"));
    // addFileSet and addFile put objects into the tree in memory and are not refused, so the tree
    // can be built under a read-only driver. The calls listed below are the ones that must fail.
    root->addFileSet(folder);
    folder->addFile(message);
    // Some changes are asked of the driver directly through its interface, the others through the
    // objects of the tree. Both ways must end in the same refusal.
    IFileSetActions* actions = driver.get();
    // The lambdas hold references to the locals above and run only in the loop below, while those
    // are still alive.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"create set", [&] { root->getOrCreateFileSet(String("New")); }},
        {"create file", [&] { folder->getOrCreateFile(String("2.eml")); }},
        {"rename file", [&] { message->rename(String("renamed.eml")); }},
        {"rename set", [&] { folder->rename(String("Outbox")); }},
        {"write", [&] { message->getOutputStream(); }},
        {"delete", [&] { message->deleteFile(); }},
        {"writable", [&] { message->makeWritable(); }},
        {"read-only", [&] { message->makeReadOnly(); }},
        {"times", [&] { actions->setLastModified(message, nullptr, nullptr, nullptr); }},
        {"delete folder", [&] { actions->deleteDirectory(folder); }},
        {"move set", [&] { root->moveFileSetHere(folder); }},
        {"move file", [&] { root->moveFileHere(message); }},
        {"copy set", [&] { actions->copyFileSet(root, folder); }},
        {"copy file", [&] { actions->copyFile(root, message); }},
    };
    for (const auto& [what, call] : changes) EXPECT_EQ(refusal(call), "Read Only") << what;
    // One set and no file directly under the root: neither "New" nor a moved message has arrived,
    // and the folder still holds its single file.
    EXPECT_EQ(root->getFileSetCount(), 1);
    EXPECT_EQ(root->getFileCount(), 0);
    EXPECT_EQ(folder->getFileCount(), 1);
    EXPECT_EQ(text(message->toString()), "1.eml");
    EXPECT_EQ(text(folder->toString()), "Inbox");
    EXPECT_EQ(message->getParent(), folder.get());
    EXPECT_TRUE(root->isReadOnly());
    EXPECT_TRUE(message->isReadOnly());
    EXPECT_TRUE(folder->exists());
    EXPECT_FALSE(folder->hasChildren() && folder->getFileCount() == 0);
    // A scan is a question and not a change, so it answers false instead of throwing.
    EXPECT_FALSE(actions->scan(folder, true, true));
}

// ---------------------------------------------------------------------------
// Lists

class Recorder : public FileListListener {
public:
    // Several recorders can write to one log, which makes the order between listeners visible. The
    // log is only pointed to, so it has to outlive the recorder.
    explicit Recorder(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_pLog(log) {}
    void itemAdded(Object*, int index) override { m_pLog->push_back(m_name + " added " + std::to_string(index)); }
    void itemRemoved(Object*, int index) override { m_pLog->push_back(m_name + " removed " + std::to_string(index)); }

private:
    std::string m_name;
    std::vector<std::string>* m_pLog;
};

TEST(FileListsTest, RecentFilesListEachObjectOnceAndNotifyInOrder) {
    std::vector<std::string> log;
    Recorder first("first", &log), second("second", &log);
    SmartObject<RecentFiles> recent = makeObject<RecentFiles>();
    EXPECT_EQ(text(recent->m_name), "Recent Files");
    // The list gets the address of a local recorder. The recorders are declared before the list
    // and so are destroyed after it.
    recent->listeners().add(&first);
    recent->listeners().add(&second);
    recent->listeners().add(&first);  // not twice
    SmartObject<DataFile> a = makeObject<DataFile>(String("a.c"));
    SmartObject<DataFile> b = makeObject<DataFile>(String("a.c"));  // same name, another object
    // What counts is the object and not its name: adding a again answers false, yet b is taken
    // although both are called "a.c".
    EXPECT_TRUE(recent->add(a));
    EXPECT_FALSE(recent->add(a));
    EXPECT_TRUE(recent->add(b));
    recent->remove(a);
    // The object is no longer listed, so this does nothing and no listener hears of it.
    recent->remove(a);
    // For each change all listeners are told, in the order they were added, before the next
    // change. Each index is the place at the time: b is added at 1 and moves to 0 when a goes.
    EXPECT_EQ(log, (std::vector<std::string>{"first added 0", "second added 0", "first added 1", "second added 1",
                                             "first removed 0", "second removed 0"}));
    EXPECT_EQ(recent->size(), 1);
    EXPECT_EQ(recent->getObject(0), b.get());
    // The count is part of the text only while the list is not empty.
    EXPECT_EQ(text(recent->toString()), "Recent Files (1)");
    recent->remove(b);
    EXPECT_EQ(text(recent->toString()), "Recent Files");
}

TEST(FileListsTest, ModifiedFilesKeepTheirCompanions) {
    std::vector<std::string> log;
    Recorder listener("l", &log);
    SmartObject<ModifiedFiles> modified = makeObject<ModifiedFiles>();
    EXPECT_EQ(text(modified->m_name), "Modified Files");
    modified->listeners().add(&listener);
    SmartObject<DataFile> a = makeObject<DataFile>(String("a.c"));
    SmartObject<DataFile> b = makeObject<DataFile>(String("b.c"));
    // A companion may be any Object; data files serve here only because they are easy to make and
    // tell apart.
    SmartObject<Object> textA = makeObject<DataFile>(String("text of a"));
    SmartObject<Object> textB = makeObject<DataFile>(String("text of b"));
    SmartObject<Object> later = makeObject<DataFile>(String("later"));
    EXPECT_TRUE(modified->add(a, textA));
    // The refused add does not replace the companion either: getInfo(a) below still answers textA
    // and not later.
    EXPECT_FALSE(modified->add(a, later));
    EXPECT_TRUE(modified->add(b, textB));
    EXPECT_EQ(text(modified->toString()), "Modified Files (2)");
    EXPECT_EQ(modified->getInfo(a), textA.get());
    EXPECT_EQ(modified->getInfo(later), nullptr);
    // The companion has to leave with its file. If only the file were removed, b would move to
    // place 0 and be paired with textA.
    modified->removeAt(0);
    EXPECT_EQ(modified->getObject(0), b.get());
    EXPECT_EQ(modified->getInfo(b), textB.get());
    // An object that is not listed and an index beyond the end are both ignored, and neither
    // leaves an entry in the log.
    modified->remove(later);
    modified->removeAt(5);
    modified->remove(b);
    EXPECT_EQ(modified->size(), 0);
    // Both removals report index 0, because b had moved down from 1 after a was removed.
    EXPECT_EQ(log, (std::vector<std::string>{"l added 0", "l added 1", "l removed 0", "l removed 0"}));
    EXPECT_TRUE(modified->add(a, nullptr));  // a file without companion
    // Null is the answer for a listed file without a companion as well as for an object not in the
    // list, so getInfo cannot be used to test membership.
    EXPECT_EQ(modified->getInfo(a), nullptr);
}

// Takes the C sources.
class CSources : public DataFileCollection {
public:
    using DataFileCollection::DataFileCollection;
    static void* operator new(size_t size) { return Object::operator new(size); }
    static void operator delete(void* p) { Object::operator delete(p); }
    // Decides file by file what the collection takes. The comparison is exact, so a name ending in
    // ".C" would be left out.
    bool includeObject(DataFile* file) override { return text(file->m_strFileName).ends_with(".c"); }
};

TEST(FileListsTest, CollectionsFillOnFirstLookAndCountInTheirName) {
    TempDir dir;
    for (const char* name : {"a.c", "b.c", "c.c", "notes.txt"}) TempDir::write(dir / name, name);
    ::mkdir((dir / "sub").c_str(), 0755);
    TempDir::write(dir / "sub/d.c", "d");
    SmartObject<RootFileSet> root = diskRoot(dir.path());
    // With false only the set's own files are looked at, so sub/d.c stays out; the second
    // collection below passes true and goes into child sets as well.
    SmartObject<CSources> sources = SmartObject<CSources>::adopt(new CSources(root, false));
    sources->m_strName = String("C sources");
    // Asking for the name does not collect anything, so there is no count yet; it appears once
    // getChildren has run.
    EXPECT_EQ(text(sources->toString()), "C sources");
    EXPECT_TRUE(sources->hasChildren());
    SmartObject<VectorObject> files = sources->getChildren();
    ASSERT_EQ(files->size(), 3);
    EXPECT_EQ(text(sources->toString()), "C sources (3)");
    // The collection keeps its first result and does not notice files that appear later. Seeing
    // e.c takes a new collection, as the one below shows.
    TempDir::write(dir / "e.c", "e");
    EXPECT_EQ(sources->getChildren()->size(), 3);  // collected once
    EXPECT_FALSE(sources->hasProperties());

    SmartObject<CSources> deep = SmartObject<CSources>::adopt(new CSources(root, true));
    std::vector<std::string> names;
    SmartObject<VectorObject> all = deep->getChildren();
    for (int i = 0; i < all->size(); ++i) names.push_back(text(static_cast<Object*>(all->get(i))->toString()));
    // The set's own files first (e.c is listed by now), then its child's.
    EXPECT_EQ(names, (std::vector<std::string>{"a.c", "b.c", "c.c", "e.c", "d.c"}));

    // The base class without an includeObject of its own takes no file at all. An empty result
    // shows no count, and once it is collected hasChildren answers false.
    SmartObject<DataFileCollection> plain = makeObject<DataFileCollection>(root.get(), true);
    plain->m_strName = String("Nothing");
    EXPECT_EQ(plain->getChildren()->size(), 0);
    EXPECT_EQ(text(plain->toString()), "Nothing");
    EXPECT_FALSE(plain->hasChildren());
}

}  // namespace

}  // namespace ReadOnlyAndListsTestLocal
