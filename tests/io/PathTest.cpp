/*
 * Pins down the text rules of Path with tables of inputs and exact results. Slash and backslash
 * both count as separators. The splitting functions look at the text alone, merge() resolves the
 * steps at the front of the second path, and mergeChecked() resolves them everywhere and throws
 * when the result would leave the base.
 */
#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "io/Path.h"

namespace PathTestLocal {

namespace {

// getFileName also exists as a member without arguments; this type picks the overload that takes a
// String.
typedef String (*PathFunction)(const String&);

TEST(PathTest, SplittingRules) {
    // getExtension and stripExtension use the last dot of the whole text, even one in a folder
    // name, whereas getName drops the folders first. A dot at the very start of a name does not
    // begin an extension.
    struct Case {
        PathFunction function;
        const char* name;
        const char* input;
        const char* expected;
    } cases[] = {
        {&Path::getFileName, "getFileName", "C:\\dir/file.txt", "file.txt"},
        {&Path::getFileName, "getFileName", "file.txt", "file.txt"},
        {&Path::getFileName, "getFileName", "dir/", ""},
        {&Path::getPath, "getPath", "C:\\dir\\file.txt", "C:\\dir"},
        {&Path::getPath, "getPath", "/file.txt", ""},
        {&Path::getPath, "getPath", "file.txt", ""},
        {&Path::getPath, "getPath", "C:/", "C:"},
        {&Path::getPath, "getPath", "/usr/lib/x.so", "/usr/lib"},
        {&Path::getExtension, "getExtension", "archive.tar.gz", "gz"},
        {&Path::getExtension, "getExtension", "C:\\ver1.2\\readme", "2\\readme"},
        {&Path::getExtension, "getExtension", "readme", ""},
        {&Path::getName, "getName", "C:\\dir\\archive.tar.gz", "archive.tar"},
        {&Path::getName, "getName", ".profile", ".profile"},
        {&Path::getName, "getName", "a.", "a"},
        {&Path::getName, "getName", "dir.x/file", "file"},
        {&Path::stripExtension, "stripExtension", "dir.x\\file", "dir"},
        {&Path::stripExtension, "stripExtension", "plain", "plain"},
        {&Path::cleanupPath, "cleanupPath", "a/b\\c", "a\\b\\c"},
        {&Path::normalize, "normalize", "a/b", "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.function(String(c.input)).c_str(), c.expected) << c.name << " of " << c.input;

    String unchanged("a\\b");
    // With nothing to replace, the result shares the character array of the input, hence the
    // comparison of pointers.
    EXPECT_EQ(Path::cleanupPath(unchanged).getArray(), unchanged.getArray());
    EXPECT_EQ(Path::getLastSeparatorIndex(String("a/b\\c")), 3);
    EXPECT_EQ(Path::getFirstSeparatorIndex(String("a\\b/c")), 1);
    EXPECT_EQ(Path::getFirstSeparatorIndex(StringBuffer("abc")), -1);
    EXPECT_EQ(Path::getLastSeparatorIndex(StringBuffer("/a/b")), 2);
}

TEST(PathTest, ParentChild) {
    EXPECT_TRUE(Path::isParentChild(String("C:\\Dir"), String("c:\\dir\\x")));
    // The test is on leading text without regard to case, so a longer name with the same beginning
    // counts as a child.
    EXPECT_TRUE(Path::isParentChild(String("C:\\dir"), String("C:\\directory")));
    EXPECT_FALSE(Path::isParentChild(String("C:\\dir"), String("C:\\di")));
    EXPECT_FALSE(Path::isParentChild(String("/a/b"), String("/a/c/d")));
}

TEST(PathTest, MergeResolvesOnlyLeadingSteps) {
    // Each leading ".." removes one component of the base: "../../x" takes "C:\a\b\c" back to
    // "C:\a" and adds "/x". A base without a separator stays whole, and steps after the first name
    // are left in place.
    const char* cases[][3] = {
        {"C:\\a\\b\\c", "../../x", "C:\\a/x"},
        {"C:\\a", "./b/c", "C:\\a/b/c"},
        {"C:\\a", "", "C:\\a"},
        {"C:\\a", ".", "C:\\a"},
        {"C:\\a", "..x", "C:\\a/..x"},
        {"C:\\a", "b/../c", "C:\\a/b/../c"},
        {"C:\\a\\", "b", "C:\\a\\/b"},
        {"/home/u/p", "..\\..\\q", "/home/q"},
        {"base", "..", "base"},
        {"/a", ".hidden", "/a/.hidden"},
    };
    for (const auto& c : cases) EXPECT_STREQ(Path::merge(String(c[0]), String(c[1])).c_str(), c[2]) << c[1];
    Path path(String("/srv/data"));
    EXPECT_STREQ(path.append(String("../log")).c_str(), "/srv/log");
    // append() returns the merged text and leaves the path itself unchanged.
    EXPECT_STREQ(path.toString().c_str(), "/srv/data");
    EXPECT_STREQ(path.getFileName().c_str(), "data");
}

TEST(PathTest, CheckedMergeKeepsNamesInsideTheBase) {
    // Backslashes become slashes, and doubled or trailing separators vanish. "..a" is an ordinary
    // name, not a step.
    const char* accepted[][3] = {
        {"/out", "a/b.txt", "/out/a/b.txt"},
        {"/out/", "a\\b.txt", "/out/a/b.txt"},
        {"/out", "./a/./b", "/out/a/b"},
        {"/out", "a/../b", "/out/b"},
        {"/out", "a//b/", "/out/a/b"},
        {"/out", "", "/out"},
        {"/out", "..a/b..", "/out/..a/b.."},
    };
    for (const auto& c : accepted) EXPECT_STREQ(Path::mergeChecked(String(c[0]), String(c[1])).c_str(), c[2]) << c[1];
    // Refused are paths that start at a root or a drive, and those that climb above the base at
    // some point: "a\..\..\b" goes one down and two up, although it ends in a name.
    for (const char* refused : {"../x", "a/../../x", "..", "/etc/passwd", "\\\\server\\share", "C:\\x", "c:x",
                                "a\\..\\..\\b"}) {
        std::string message = thrownMessage<IllegalArgumentException>(
            [&] { Path::mergeChecked(String("/out"), String(refused)); });
        EXPECT_EQ(message, std::string("Path leaves its base folder: ") + refused);
    }
}

}  // namespace

}  // namespace PathTestLocal
