// The file-type table: look-ups by extension and by a file's name and
// parent path.
#include <gtest/gtest.h>

#include "FileSetTestSupport.h"
#include "filesets/FileType.h"

namespace FileTypeTestLocal {

namespace {

// Positions run from 0 to 87, and one step outside at either end gives null rather than a
// neighbouring row.
TEST(FileTypeTest, TableHoldsItsRowsInOrder) {
    ASSERT_EQ(getFileTypeCount(), 88);
    EXPECT_EQ(getFileTypeAt(-1), nullptr);
    EXPECT_EQ(getFileTypeAt(88), nullptr);
    struct Row {
        int position;
        const char* extension;
        int code;
        int flags;
    };
    const Row rows[] = {{0, "tav", 1, 0x09},   {19, "vbp", 14, 0x41},  {29, "tavproj", 63, 0x12},
                        {31, "plg", 20, 0x45}, {32, "clw", 16, 0x45},  {43, "exe", 26, 0x1a},
                        {48, "fon", 35, 0x22}, {69, "avi", 47, 0x2a},  {75, "sig", 58, 0x32},
                        {83, "gz", 59, 0x3a},  {85, "mdb", 62, 0x4a},  {87, "dbx", 61, 0x4a}};
    for (const Row& row : rows) {
        FileType* type = getFileTypeAt(row.position);
        ASSERT_NE(type, nullptr) << row.position;
        EXPECT_EQ(text(type->m_strExtension), row.extension);
        EXPECT_EQ(type->m_typeCode, row.code) << row.extension;
        EXPECT_EQ(type->getFlags(), row.flags) << row.extension;
        // The look-up must return the very record that sits in the table, so pointers are
        // compared, not contents.
        EXPECT_EQ(findFileType(String(row.extension)), type) << row.extension;
    }
}

// Every row is found under its own extension, and no two rows share one.
TEST(FileTypeTest, EveryRowAnswersItsExtension) {
    // The pointer comparison is what rules out shared extensions: a look-up has one answer, so of
    // two rows with the same extension one would fail here.
    for (int i = 0; i < getFileTypeCount(); ++i) {
        FileType* type = getFileTypeAt(i);
        EXPECT_EQ(findFileType(type->m_strExtension), type) << i;
        EXPECT_EQ(type->getFlags() & 0x80, 0) << i;
        EXPECT_NE(type->m_isText, type->m_isBinary) << i;
    }
}

// An unknown extension gives a shared default record with code 64 and no flags, not null.
TEST(FileTypeTest, UnknownExtensionsGetTheDefaultRecord) {
    FileType* fallback = findFileType(String("nosuchext"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->m_typeCode, 64);
    EXPECT_EQ(fallback->getFlags(), 0);
    EXPECT_TRUE(fallback->m_strExtension.isEmpty());
    EXPECT_EQ(findFileType(String("TXT")), fallback);  // exact, case-sensitive
    EXPECT_EQ(findFileType(String()), fallback);
}

// Typing by file ignores case, unlike findFileType: "A.TXT" gets code 15 although "TXT" alone gets
// the default. The last dot counts, so "archive.tar.gz" is typed as gz, 59. "Makefile",
// "trailing." and ".hidden" fall to 64.
TEST(FileTypeTest, FilesAreTypedByTheirNamesAndParents) {
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String("no-such-root-for-types"), nullptr);
    SmartObject<FileSet> web = makeObject<FileSet>(String("site"));
    SmartObject<RootFileSet> webRoot = makeObject<RootFileSet>(String("http://example.org"), nullptr);
    // The http root is reached through the parent chain. Under it even "noext" gets code 14, where
    // a name without an extension in the plain root gets 64.
    webRoot->addFileSet(web);
    struct Case {
        FileSet* parent;
        const char* name;
        int code;
        int flags;
    };
    const Case cases[] = {
        {root, "Readme.TXT", 15, 0x41}, {root, "archive.tar.gz", 59, 0x3a}, {root, "Makefile", 64, 0},
        {root, "A.TXT", 15, 0x41},      {root, "trailing.", 64, 0},        {root, ".hidden", 64, 0},
        {root, "Main.Java", 5, 0x09},   {web, "page.html", 14, 0x41},      {web, "noext", 14, 0x41},
    };
    for (const Case& c : cases) {
        SmartObject<DataFile> file = makeObject<DataFile>(String(c.name));
        // The file needs its parent before it is typed, because the answer depends on both.
        c.parent->addFile(file);
        EXPECT_EQ(getFileTypeCode(file), c.code) << c.name;
        EXPECT_EQ(file->getTypeCode(), c.code) << c.name;
        EXPECT_EQ(getFileType(file)->getFlags(), c.flags) << c.name;
    }
}

// Both kinds are still text. In the rows above their flags are 0x45, against 0x41 for a txt file,
// so they differ in the bit 0x04 alone.
TEST(FileTypeTest, BuildLogsAndClassWizardFilesStayOutOfProjects) {
    for (const char* extension : {"plg", "clw"}) {
        FileType* type = findFileType(String(extension));
        EXPECT_TRUE(type->m_isText) << extension;
        EXPECT_TRUE(type->m_noProject) << extension;
    }
    EXPECT_FALSE(findFileType(String("txt"))->m_noProject);
}

}  // namespace

}  // namespace FileTypeTestLocal
