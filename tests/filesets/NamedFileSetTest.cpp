// Virtual folders of links: splitting paths and web addresses, display
// names, moves that keep links pointing at their files, renames on the
// disk, and the archive form with its flag byte.
#include <gtest/gtest.h>

#include <vector>

#include "FileSetTestSupport.h"
#include "MessageCapture.h"
#include "archive/Archive.h"
#include "io/MemoryFile.h"
#include "filesets/NamedFileSet.h"

namespace NamedFileSetTestLocal {

namespace {

// The inner block ends the archive before the stream is turned into bytes, so the copy is taken
// only when the archive has finished with the stream. The vector is a copy of its own and outlives
// both.
std::vector<uint8_t> store(Object* object) {
    OutputStreamPtr out = newByteArrayStream();
    {
        Archive ar(out.get(), String("named"), 0);
        ar.writeObject(object);
    }
    ByteArrayPtr bytes(out.get());
    return std::vector<uint8_t>(bytes->getData(), bytes->getData() + bytes->getLength());
}

// The reverse of store: the bytes go into a fresh stream, which is then read back through a
// loading archive under the same name. The class asked for is FileSet, so a caller that stored a
// more special root has to check the kind of the result itself before casting.
SmartObject<Object> load(const std::vector<uint8_t>& bytes) {
    OutputStreamPtr out = newByteArrayStream();
    out->write(bytes.data(), static_cast<int>(bytes.size()));
    InputStreamPtr in(out.get());
    Archive ar(in.get(), String("named"), Archive::kLoading);
    return SmartObject<Object>::adopt(ar.readObject(&FileSet::s_class));
}

TEST(NamedFileSetTest, LinksSplitPathsAndWebAddresses) {
    struct Case {
        const char* made;
        const char* fileName;
        const char* folder;
    };
    const Case cases[] = {
        {"/home/u/work/notes.txt", "notes.txt", "/home/u/work"},
        {"C:\\work\\notes.txt", "notes.txt", "C:\\work"},
        {"plain.txt", "plain.txt", ""},
        {"http://example.org", "", "http://example.org"},
        {"ftp://host", "", "ftp://host"},
        {"http://example.org/a/page.html", "page.html", "http://example.org/a"},
    };
    for (const Case& c : cases) {
        SmartObject<NamedDataFile> link = makeObject<NamedDataFile>(String(c.made));
        EXPECT_EQ(text(link->m_strFileName), c.fileName) << c.made;
        EXPECT_EQ(text(link->m_strName), c.fileName) << c.made;
        EXPECT_EQ(text(link->m_strPath), c.folder) << c.made;
    }
}

TEST(NamedFileSetTest, ALinksPathIsWhereItsFileLies) {
    SmartObject<RootNamedFileSet> root = makeObject<RootNamedFileSet>();
    FileSet* work = root->getOrCreateFileSet(String("/home/u/work"));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(text(work->toString()), "work");
    EXPECT_EQ(text(work->getPath()), "/home/u/work");
    SmartObject<NamedDataFile> link = makeObject<NamedDataFile>(String("/home/u/work/notes.txt"));
    // Without a parent the path is the bare file name, although m_strPath already holds the
    // folder.
    EXPECT_EQ(text(link->getPath()), "notes.txt");
    ASSERT_NE(work->addFile(link), nullptr);
    EXPECT_EQ(text(link->m_strPath), "/home/u/work");  // set before it had a parent
    EXPECT_EQ(text(link->getPath()), "/home/u/work/notes.txt");
    // The new folder equals the parent's path, so the link stores no folder of its own. From then
    // on an empty m_strPath means that the path is built from the parent's path and the file name.
    link->setFilePath(String("/home/u/work/other.txt"));
    EXPECT_EQ(text(link->m_strPath), "");  // now the parent's folder
    EXPECT_EQ(text(link->getPath()), "/home/u/work/other.txt");
    EXPECT_EQ(root->getOrCreateFile(String("/x/notes.txt"))->getRoot(), root.get());
}

// A web link never becomes a path of the disk.
TEST(NamedFileSetTest, WebLinksStayOffTheDisk) {
    SmartObject<RootNamedFileSet> root = makeObject<RootNamedFileSet>();
    DataFile* page = root->getOrCreateFile(String("http://example.org/a/page.html"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text(page->getPath()), "http://example.org/a/page.html");
    EXPECT_EQ(page->getTypeCode(), 14);
    EXPECT_FALSE(page->exists());
    EXPECT_FALSE(page->getInputStream());
    EXPECT_EQ(page->getLength(), -1);
    EXPECT_EQ(page->m_status, DataFile::kStatusMissing);
    // Neither call may reach the disk for a web link. If the address were taken as a relative
    // path, a folder named after the scheme could turn up in the working directory, which is what
    // the two checks below look for.
    page->deleteFile();
    page->rename(String("other.html"));
    EXPECT_FALSE(onDisk("http:"));
    EXPECT_FALSE(onDisk("http:/example.org"));
    DataFile* site = root->getOrCreateFile(String("ftp://host"));
    ASSERT_NE(site, nullptr);
    // An address with no page has no file name, so the link's shown name is empty too.
    EXPECT_EQ(text(site->toString()), "");
}

TEST(NamedFileSetTest, DisplayNamesSortLinksIgnoringCaseAndDifferWithCase) {
    SmartObject<RootNamedFileSet> root = makeObject<RootNamedFileSet>();
    NamedDataFile* a = static_cast<NamedDataFile*>(root->getOrCreateFile(String("/d/notes")));
    root->getOrCreateFile(String("/d/m.txt"));
    // The new name differs from the old one only in case and is still accepted, so the link's own
    // name does not count as a clash.
    a->setName(String("Notes"));
    EXPECT_EQ(text(a->m_strName), "Notes");
    // This name tells the two orders apart: by character code 'Z' (0x5A) comes before 'm' (0x6D),
    // but ignoring case "Zebra" follows "m.txt" and the link has to move to the end.
    a->setName(String("Zebra"));
    EXPECT_EQ(root->m_lstFiles->getLast(), a);
    a->setName(String("m.txt"));  // a sibling shows it
    EXPECT_EQ(text(a->m_strName), "Zebra");
    // setName changes only what is shown; the file name, and with it the path, stays as it was.
    EXPECT_EQ(text(a->m_strFileName), "notes");
    NamedFileSet* set = static_cast<NamedFileSet*>(root->getOrCreateFileSet(String("/d/src")));
    set->setName(String("Sources"));
    EXPECT_EQ(root->findFileSet(String("Sources")), set);
    EXPECT_EQ(root->findFileSet(String("sources")), nullptr);
    // The last part of this path matches the shown name of the set that stands for /d/src. The
    // call answers null rather than hand back a set for another folder or add a second one with
    // the same name.
    EXPECT_EQ(root->getOrCreateFileSet(String("/elsewhere/Sources")), nullptr);
}

// Sets up two real folders with one file in the first, and a set of links for each folder under
// one root. m_dir is declared first and so is destroyed last, after the tree that refers to its
// folders.
class NamedDiskTest : public testing::Test {
protected:
    void SetUp() override {
        ::mkdir((m_dir / "a").c_str(), 0755);
        ::mkdir((m_dir / "b").c_str(), 0755);
        TempDir::write(m_dir / "a/f.txt", "f");
        m_root = makeObject<RootNamedFileSet>();
        m_a = m_root->getOrCreateFileSet(str(m_dir / "a"));
        m_b = m_root->getOrCreateFileSet(str(m_dir / "b"));
    }
    TempDir m_dir;
    SmartObject<RootNamedFileSet> m_root;
    // These are plain pointers to sets in the tree under m_root, so they are valid only while the
    // root keeps them.
    FileSet* m_a = nullptr;
    FileSet* m_b = nullptr;
};

TEST_F(NamedDiskTest, MovingALinkMovesNothingOnTheDisk) {
    // A bare name is looked up in the set's own folder, so the link finds a/f.txt and is marked
    // present.
    DataFile* f = m_a->getOrCreateFile(String("f.txt"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_status, DataFile::kStatusPresent);
    EXPECT_TRUE(m_b->moveFileHere(f));
    EXPECT_EQ(f->getParent(), m_b);
    EXPECT_TRUE(onDisk(m_dir / "a/f.txt"));
    EXPECT_FALSE(onDisk(m_dir / "b/f.txt"));
    // The new parent stands for folder b, so a path built from the parent would now be wrong. The
    // move has to leave the link with its old folder for the path to keep leading to a/f.txt.
    EXPECT_EQ(text(f->getPath()), m_dir / "a/f.txt");
    EXPECT_TRUE(f->exists());
    // Folders keep standing for their folders too.
    FileSet* inner = m_a->getOrCreateFileSet(String("inner"));
    EXPECT_TRUE(m_b->moveFileSetHere(inner));
    EXPECT_EQ(text(inner->getPath()), m_dir / "a/inner");
    // A set cannot be moved into itself; the call answers false.
    EXPECT_FALSE(m_b->moveFileSetHere(m_b));
}

TEST_F(NamedDiskTest, RenamingALinkRenamesItsFileIntoTheParentsFolder) {
    // The link is made from a path in folder a but added to the set of folder b, so its own folder
    // and its parent's differ before the rename.
    SmartObject<NamedDataFile> link = makeObject<NamedDataFile>(str(m_dir / "a/f.txt"));
    m_b->addFile(link);
    EXPECT_EQ(text(link->m_strPath), m_dir / "a");
    // The target is the parent's folder plus the new name, so the file goes from a/f.txt to
    // b/g.txt. The link's own folder is then emptied, because the parent's is right again.
    link->rename(String("g.txt"));
    EXPECT_FALSE(onDisk(m_dir / "a/f.txt"));
    EXPECT_EQ(TempDir::read(m_dir / "b/g.txt"), "f");
    EXPECT_EQ(text(link->m_strPath), "");
    EXPECT_EQ(text(link->m_strFileName), "g.txt");
    EXPECT_EQ(text(link->toString()), "f.txt");  // the shown name stays
    // The disk refuses a name it already has: nothing changes.
    TempDir::write(m_dir / "b/taken.txt", "mine");
    {
        // A failed rename reports by a shown message and does not throw. The capture collects that
        // message so that it can be counted.
        MessageCapture messages;
        link->rename(String("taken.txt"));
        EXPECT_EQ(messages.shown().size(), 1u);
    }
    EXPECT_EQ(text(link->m_strFileName), "g.txt");
    EXPECT_EQ(TempDir::read(m_dir / "b/taken.txt"), "mine");
    // Giving the file its shown name.
    link->syncFileName();
    EXPECT_EQ(TempDir::read(m_dir / "b/f.txt"), "f");
}

TEST(NamedFileSetTest, ATreeArchivesWithItsFlagByte) {
    SmartObject<NamedDataFile> plain = makeObject<NamedDataFile>(String("plain.txt"));
    std::vector<uint8_t> bytes = store(plain);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), 0);  // same names, no folder: no strings
    plain->m_strName = String("Shown");
    // Counted from the end, the last five bytes are the text, the one before them is its length 5,
    // and the seventh from the end is the flag. The link has no folder, so no second string
    // follows.
    bytes = store(plain);
    EXPECT_EQ(bytes[bytes.size() - 7], 1);  // the flag, then the counted text
    EXPECT_EQ(bytes[bytes.size() - 6], 5);
    EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "Shown");

    // The tree mixes the forms that archive differently: a folder by its path, a web page, a site
    // with an empty file name, and a link whose shown name differs from its file name inside a set
    // with a plain name.
    SmartObject<RootNamedFileSet> root = makeObject<RootNamedFileSet>();
    root->getOrCreateFileSet(String("/home/user/src"));
    root->getOrCreateFile(String("http://example.org/a/page.html"));
    root->getOrCreateFile(String("ftp://example.org"));
    FileSet* notes = root->getOrCreateFileSet(String("Notes"));
    static_cast<NamedDataFile*>(notes->getOrCreateFile(String("/tmp/x/todo.txt")))->setName(String("Things"));
    SmartObject<Object> read = load(store(root));
    ASSERT_TRUE(read && RootNamedFileSet::s_class.isKindOf(read.get()));
    RootNamedFileSet* copy = static_cast<RootNamedFileSet*>(read.get());
    EXPECT_TRUE(copy->equals(root));
    // The lookup goes by the shown name and the path check by folder and file name, so together
    // they prove that all three strings came back.
    NamedDataFile* todo = static_cast<NamedDataFile*>(copy->findFileSet(String("Notes"))->findFile(String("Things")));
    ASSERT_NE(todo, nullptr);
    EXPECT_EQ(text(todo->getPath()), "/tmp/x/todo.txt");
    EXPECT_EQ(text(copy->findFile(String(""))->getPath()), "ftp://example.org");
    // The loaded root must have its driver again. objectPtr gets from the interface pointer to the
    // object that isKindOf needs.
    SmartObject<IFileSetActions> driver = copy->getType();
    EXPECT_TRUE(NamedFileSetType::s_class.isKindOf(CodeObject::objectPtr(driver.get())));
}

}  // namespace

}  // namespace NamedFileSetTestLocal
