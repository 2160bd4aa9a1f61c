// The memory file set: files over bytes held by another object, streams
// that keep those bytes alive, the read-only answers of its driver, trees
// made by path, and copies out to the disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileSetTestSupport.h"
#include "archive/Archive.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"

namespace MemFileSetTestLocal {

namespace {

// An owner of bytes that tells whether it is still alive.
class Owner : public CodeObject {
public:
    // The destructor writes through the pointer too, so the flag must outlive the object.
    explicit Owner(bool* alive, const std::string& bytes) : m_pAlive(alive), m_bytes(bytes) { *m_pAlive = true; }
    ~Owner() override { *m_pAlive = false; }
    static void* operator new(size_t size) { return Object::operator new(size); }
    static void operator delete(void* p) { Object::operator delete(p); }
    // Points into the owner's own string, so the address holds only while the owner lives.
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(m_bytes.data()); }

private:
    bool* m_pAlive;
    std::string m_bytes;
};

// Reads until the stream returns zero or less. The buffer is small on purpose of coverage: 13
// bytes cannot come in one read, but take at least two, so the stream has to keep its position
// between calls.
std::string readAll(InputStream* in) {
    std::string out;
    unsigned char buffer[7];
    for (int n; (n = in->read(buffer, 0, sizeof buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

// Tells apart a file that was never given bytes, which has no stream at all, and one given a block
// of length 0, which has a stream that ends at once. Neither counts as existing.
TEST(MemFileSetTest, AFileWithoutBytes) {
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    DataFile* empty = root->getOrCreateFile(String("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->exists());
    EXPECT_EQ(empty->getLength(), 0);
    EXPECT_FALSE(empty->getInputStream());
    // The pointer must not be null for the zero-length case, and an array needs at least one
    // element; its value is not read.
    static const unsigned char none[1] = {0};
    static_cast<MemDataFile*>(empty)->setData(none, 0);
    EXPECT_FALSE(empty->exists());
    InputStreamPtr in = empty->getInputStream();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->read(), -1);
    // The status says present even though exists() is false for a length of 0, so the two cannot
    // stand in for each other.
    EXPECT_EQ(empty->m_status, DataFile::kStatusPresent);
}

// The stream reads the bytes in place and keeps their owner alive after the
// file and its tree are gone.
TEST(MemFileSetTest, StreamsKeepTheirBytesAlive) {
    // Declared before the stream so that it is destroyed after it: if an assertion leaves the test
    // early, the owner's destructor still has a flag to write to.
    bool alive = false;
    InputStreamPtr in;
    {
        SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String("Tar"), nullptr);
        MemDataFile* file = static_cast<MemDataFile*>(root->getOrCreateFileByPath(String("usr/doc/readme.txt")));
        ASSERT_NE(file, nullptr);
        // adopt takes over the reference the new object starts with. One reference too many would
        // keep the owner alive past the last check.
        SmartObject<Owner> owner = SmartObject<Owner>::adopt(new Owner(&alive, "hello, memory"));
        file->setOwner(owner);
        // setData only points the file at the 13 bytes; it is setOwner that ties their lifetime to
        // the file and its streams.
        file->setData(owner->data(), 13);
        EXPECT_TRUE(file->exists());
        EXPECT_EQ(file->getLength(), 13);
        EXPECT_EQ(text(file->getPath()), "Tar/usr/doc/readme.txt");
        in = file->getInputStream();
    }
    // The tree, the file and the local owner pointer went with the block above, so the stream
    // holds the one reference left.
    EXPECT_TRUE(alive);
    ASSERT_TRUE(in);
    EXPECT_EQ(readAll(in), "hello, memory");
    in = nullptr;
    EXPECT_FALSE(alive);
}

// Unlike setData, copyData needs no owner: the file gets a block of its own, and the source may
// change or vanish afterwards.
TEST(MemFileSetTest, ACopiedBlockBelongsToTheFile) {
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    MemDataFile* file = static_cast<MemDataFile*>(root->getOrCreateFile(String("copy.bin")));
    InputStreamPtr in;
    {
        std::string bytes = "short-lived bytes";
        file->copyData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        // Overwrites the source before the stream is opened. Had the file kept the caller's
        // address, the read below would give a row of x.
        bytes.assign(bytes.size(), 'x');
        in = file->getInputStream();
    }
    // The root lets go of the file here, so the copied block must now be held by the stream.
    root->clearChildren();
    ASSERT_TRUE(in);
    EXPECT_EQ(readAll(in), "short-lived bytes");
}

// The driver's create calls return null when the name is taken, where the set's getOrCreate calls
// return the node already there.
TEST(MemFileSetTest, TheDriverAnswersReadOnlyAndRefusesClashes) {
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    FileSet* set = root->getOrCreateFileSet(String("dir"));
    DataFile* file = set->getOrCreateFile(String("a.bin"));
    SmartObject<IFileSetActions> driver = root->getType();
    EXPECT_EQ(driver->createFileSet(String("dir"), root), nullptr);
    EXPECT_EQ(driver->createDataFile(String("a.bin"), set), nullptr);
    EXPECT_EQ(root->getFileSetCount(), 1);
    EXPECT_NE(driver->createFileSet(String("DIR"), root), nullptr);  // another name, if only by case
    EXPECT_EQ(root->getFileSetCount(), 2);
    EXPECT_TRUE(root->isReadOnly());
    EXPECT_TRUE(set->isReadOnly());
    EXPECT_TRUE(file->isReadOnly());
    EXPECT_TRUE(set->exists());
    EXPECT_FALSE(driver->isFileSystemType());
    EXPECT_TRUE(driver->acceptsFile(String("anything")));
    EXPECT_FALSE(set->hasChildren() && set->getFileCount() == 0);
    EXPECT_FALSE(driver->getOutputStream(file));
    EXPECT_FALSE(driver->getModificationDate(file));
    // Neither call has an effect on the tree: the file is still found under its name afterwards.
    // Renaming, below, does work, since it changes just the node's name.
    file->deleteFile();
    file->makeWritable();
    EXPECT_EQ(set->findFile(String("a.bin")), file);
    file->rename(String("b.bin"));
    EXPECT_EQ(text(file->toString()), "b.bin");
    FileFindPtr info = file->getFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(text(info->getFileName()), "b.bin");
    // The path given is that of the folder, without the file's name, so a full path has to be
    // joined from both parts.
    EXPECT_EQ(text(info->getFilePath()), "Memory/dir");
    EXPECT_EQ(info->getAttributes(), 1u);
    EXPECT_FALSE(info->hasAttribute(1));
    EXPECT_FALSE(info->getLastWriteTime());
    EXPECT_FALSE(info->findNext());
}

// "path/" for a folder, "path" for a file, in the order the tree shows them.
void listInOrder(FileSet* set, const std::string& prefix, std::vector<std::string>& out) {
    // A null list means no children of that kind. getNext moves pos on, so the loops have no step
    // of their own. Files come before folders, and a folder's line before its contents; the slash
    // keeps a file "a/b" apart from a folder "a/b/".
    for (__Position* pos = set->m_lstFiles ? set->m_lstFiles->getFirstEntry() : nullptr; pos;)
        out.push_back(prefix + text(set->m_lstFiles->getNext(pos)->toString()));
    for (__Position* pos = set->m_lstFileSets ? set->m_lstFileSets->getFirstEntry() : nullptr; pos;) {
        FileSet* child = static_cast<FileSet*>(set->m_lstFileSets->getNext(pos));
        out.push_back(prefix + text(child->toString()) + "/");
        listInOrder(child, prefix + text(child->toString()) + "/", out);
    }
}

// Every file's modification date set to one moment: files made apart in
// time (a slow machine crosses a second between the two trees) compare by
// their names and shapes alone.
void pinDates(FileSet* set, Date* moment) {
    // The dates are set on the fields directly, so the references are counted by hand, one for
    // each file. AddRef comes before Release because a file may already hold this same date, which
    // could otherwise be freed in between.
    for (__Position* pos = set->m_lstFiles ? set->m_lstFiles->getFirstEntry() : nullptr; pos;) {
        DataFile* file = static_cast<DataFile*>(set->m_lstFiles->getNext(pos));
        moment->AddRef();
        if (file->m_lastModified) file->m_lastModified->Release();
        file->m_lastModified = moment;
    }
    for (__Position* pos = set->m_lstFileSets ? set->m_lstFileSets->getFirstEntry() : nullptr; pos;)
        pinDates(static_cast<FileSet*>(set->m_lstFileSets->getNext(pos)), moment);
}

// Member paths placed by an archive's path cursor make the tree that
// getOrCreateFileByPath and getOrCreateFileSetPath make of them one by one:
// folders that alternate, come back after others, share the start of their
// names with another, differ only in case, or are named by a file too.
TEST(MemFileSetTest, APathCursorMakesTheTreeThatPathsMakeOneByOne) {
    // The first 300 paths go round seven folders, d100 to d106, so each path lies in another
    // folder than the one before: i = 8 gives "d101/file1008".
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) paths.push_back("d" + std::to_string(100 + i % 7) + "/file" + std::to_string(1000 + i));
    for (const char* path : {"a/b/c/d.txt", "a/b/c/e.txt", "a/b/x.txt", "a/bc/x.txt", "a/b", "a/b/c", "a/bc",
                             "a/b/c/d/deep.txt", "a/", "a/b/", "Pod/x", "pod/x", "POD/", "pod/y", "d101/",
                             "d101/late", "d100/file1000", "z", "z/", "z/z/z/", "z/z/z", "a/b/c/d.txt", "b.txt",
                             "a/b/c/D.TXT", "top/", "top/inner/", "top/inner/file"})
        paths.push_back(path);
    // A chain of 2000 nested folders, p0/p1/p2/p0 and so on, 6000 characters long. The second
    // "one" must find the first and add nothing.
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "p" + std::to_string(i % 3) + "/";
    for (const char* end : {"one", "two", "x/three", "one"}) paths.push_back(deep + end);
    // Each level takes three characters, so half the text is 3000 characters and ends just after a
    // slash: "half" becomes a file in the 1000th folder, not part of a folder's name.
    paths.push_back(deep.substr(0, deep.size() / 2) + "half");
    SmartObject<RootMemFileSet> byCursor = makeObject<RootMemFileSet>(String("Tar"), nullptr);
    SmartObject<RootMemFileSet> oneByOne = makeObject<RootMemFileSet>(String("Tar"), nullptr);
    // One cursor serves all the paths, so whatever it carries over from one path to the next is
    // put to the test as well.
    ArchivePathCursor cursor(byCursor);
    for (const std::string& path : paths) {
        // A slash at the end marks a folder. It is cut off before the calls, which take the bare
        // path.
        const bool folder = path.back() == '/';
        const std::string treePath = folder ? path.substr(0, path.size() - 1) : path;
        const int length = static_cast<int>(treePath.size());
        if (folder) {
            FileSet* made = cursor.folder(treePath.c_str(), length);
            FileSet* expected = oneByOne->getOrCreateFileSetPath(str(treePath));
            ASSERT_TRUE(made && expected) << path;
            EXPECT_EQ(text(made->getRootRelativePath()), "/" + treePath);
            // Comparing pointers shows that the node returned is the one linked in the tree, not a
            // second node of the same name.
            EXPECT_EQ(made, byCursor->findFileSetByPath(str(treePath))) << path;
        } else {
            DataFile* made = cursor.file(treePath.c_str(), length);
            DataFile* expected = oneByOne->getOrCreateFileByPath(str(treePath));
            ASSERT_TRUE(made && expected) << path;
            EXPECT_EQ(text(made->getRootRelativePath()), "/" + treePath);
            EXPECT_EQ(made, byCursor->findFileByPath(str("/" + treePath))) << path;
        }
    }
    std::vector<std::string> ours, theirs;
    listInOrder(byCursor, "", ours);
    listInOrder(oneByOne, "", theirs);
    EXPECT_EQ(ours, theirs);
    // Entries by group: 300 files in 7 folders; 30 new files and folders from the hand-written
    // list, whose repeats add none; 2000 deep folders and "x"; and the files one, two, three and
    // half. That makes 2342, and a path added to the lists changes the sum.
    EXPECT_EQ(ours.size(), 300u + 7u + 30u + 2001u + 4u);
    SmartObject<Date> moment = makeObject<Date>(int64_t(1000000000000));
    pinDates(byCursor, moment.get());
    pinDates(oneByOne, moment.get());
    EXPECT_TRUE(byCursor->equals(oneByOne.get()));
    EXPECT_EQ(byCursor->countAllFiles(), oneByOne->countAllFiles());
}

// A root takes its own reference to a driver it is given, hence the count of 2. Passing null makes
// it create one, while a root made without arguments has no driver at all.
TEST(MemFileSetTest, RootsShareAGivenDriverOrMakeTheirOwn) {
    SmartObject<MemFileSetType> driver = makeObject<MemFileSetType>();
    EXPECT_EQ(driver->getRefCount(), 1);
    SmartObject<RootMemFileSet> a = makeObject<RootMemFileSet>(String("a"), driver.get());
    EXPECT_EQ(driver->getRefCount(), 2);
    SmartObject<RootMemFileSet> b = makeObject<RootMemFileSet>(String("b"), nullptr);
    EXPECT_NE(b->m_type, driver.get());
    SmartObject<RootMemFileSet> none = makeObject<RootMemFileSet>();
    EXPECT_FALSE(none->getType());
}

// A gzip member: linked to the "Memory" root without being listed there.
TEST(MemFileSetTest, AnUnlistedFileReadsThroughTheMemoryRoot) {
    // The same root comes back on each call, so what a test leaves in it would be seen by the
    // tests that follow.
    RootMemFileSet* memory = globalMemoryFileSet();
    EXPECT_EQ(memory, globalMemoryFileSet());
    EXPECT_EQ(text(memory->toString()), "Memory");
    static const unsigned char bytes[] = "member";
    SmartObject<MemDataFile> member = makeObject<MemDataFile>(String("member"));
    // Setting the parent field alone, without addFile, gives the member a way up to the root while
    // the root's file count stays 0.
    member->m_pParent = memory;
    // The length is 6, which leaves out the terminating zero of the array.
    member->setData(bytes, 6);
    EXPECT_EQ(memory->getFileCount(), 0);
    InputStreamPtr in = member->getInputStream();
    ASSERT_TRUE(in);
    EXPECT_EQ(readAll(in), "member");
    // The link was made by hand, so it is undone by hand before the member goes.
    member->m_pParent = nullptr;
}

// Moving a memory file into a disk folder copies its bytes there and
// reports false; the memory file stays.
TEST(MemFileSetTest, MovingOutToTheDiskCopies) {
    static const unsigned char bytes[] = "copied bytes";
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    MemDataFile* file = static_cast<MemDataFile*>(root->getOrCreateFile(String("out.txt")));
    file->setData(bytes, 12);
    TempDir dir;
    SmartObject<RootFileSet> disk = diskRoot(dir.path());
    // False must not be read as a failed copy: it says the file was not moved, so the bytes on the
    // disk are checked separately.
    EXPECT_FALSE(disk->moveFileHere(file));
    EXPECT_EQ(file->getParent(), root.get());
    EXPECT_EQ(TempDir::read(dir / "out.txt"), "copied bytes");
}

// Archiving keeps the shape of the tree and its names but not the bytes, so a file read back is
// like one that was never given data.
TEST(MemFileSetTest, ATreeReadsBackWithNamesAndNoBytes) {
    static const unsigned char bytes[] = "x";
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String("Tar"), nullptr);
    static_cast<MemDataFile*>(root->getOrCreateFileByPath(String("a/b.txt")))->setData(bytes, 1);
    OutputStreamPtr out = newByteArrayStream();
    {
        // The inner block ends the writing archive before the same stream is opened for reading.
        Archive ar(out.get(), String("memory"), 0);
        ar.writeObject(root);
    }
    InputStreamPtr in(out.get());
    Archive ar(in.get(), String("memory"), Archive::kLoading);
    // readObject hands over a reference, which adopt takes without adding another. The class asked
    // for is the base, so the real class is checked before the cast below.
    SmartObject<Object> read = SmartObject<Object>::adopt(ar.readObject(&FileSet::s_class));
    ASSERT_TRUE(read && RootMemFileSet::s_class.isKindOf(read.get()));
    RootMemFileSet* copy = static_cast<RootMemFileSet*>(read.get());
    MemDataFile* b = static_cast<MemDataFile*>(copy->findFileByPath(String("/a/b.txt")));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_data, nullptr);
    EXPECT_FALSE(b->getInputStream());
}

}  // namespace

}  // namespace MemFileSetTestLocal
