// The engine's exceptions: every entry of the message tables, the fallback
// of each class, and the round trip through an archive by class name.
#include <gtest/gtest.h>

#include <string>

#include "ArchiveBytes.h"
#include "revisions/engine/RcsExceptions.h"

namespace RcsExceptionsTestLocal {

namespace {

// Copies the message into a std::string, so the expectations compare contents, not pointers.
// Taking a const reference lets the tests pass a temporary exception directly.
std::string text(const Throwable& e) { return std::string(e.getMessage().c_str()); }

class RcsExceptionsTest : public testing::Test {
protected:
    // Runs once, before the first test of the suite, so the classes are already registered when
    // the archive test reads objects back.
    static void SetUpTestSuite() { registerRcsExceptionClasses(); }
};

TEST_F(RcsExceptionsTest, ArchiveTable) {
    // The first string supplies the revision and the second the user; entries such as 3 and 8 use
    // neither. Codes 9 and -1 lie on either side of the table and must both give the fallback.
    const struct { int code; const char* expected; } cases[] = {
        {1, "Could not find revision 1.9"}, {2, "Invalid symbol name: 1.9"}, {3, "File already checked out"},
        {4, "File already checked out by 1.9"}, {5, "Revision 1.9 locked by ann"}, {6, "Revision 1.9 is not locked."},
        {7, "File was not changed. Reverting to the previous version."}, {8, "No archive"}, {9, "unknown error"},
        {-1, "unknown error"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(ERcsArchive(c.code, String("1.9"), String("ann"))), c.expected) << c.code;
    EXPECT_EQ(text(ERcsArchive(5, String("1.3"), String("ann"))), "Revision 1.3 locked by ann");
    EXPECT_EQ(text(ERcsArchive(6, String("1.3"))), "Revision 1.3 is not locked.");
}

TEST_F(RcsExceptionsTest, MiscTable) {
    // Indexed by code - 1, so the last entry is what code 11, one past the table, must produce.
    const char* expected[] = {"keepdirtemp", "no revisions present", "co failed",
                              "Who are you?  Please setenv LOGNAME.", "too many command arguments",
                              "can't parse date/time: x", "bad date/time: x", "can't make temporary pathname x",
                              "x failed", "x isn't a number", "unknown error"};
    for (int code = 1; code <= 11; ++code) EXPECT_EQ(text(ERcsMisc(code, String("x"))), expected[code - 1]) << code;
    EXPECT_EQ(text(ERcsMisc(9, String("co"))), "co failed");
    // Built from a string alone, the exception carries that string as its whole message, with no
    // table text around it.
    EXPECT_EQ(text(ERcsMisc(String("ready text"))), "ready text");
}

TEST_F(RcsExceptionsTest, EditTableAppendsItsArgument) {
    const char* expected[] = {"unexpected EOF in diff output", "diff failed", "bad diff output line: ",
                              "diff line number too large: ", "backward deletion in diff output: ",
                              "backward insertion in diff output: ", "edit script ends prematurely",
                              "edit script refers to line past end of file"};
    // The argument is appended with no separator, even to entries that don't end in a colon: code
    // 2 with "d2 1" gives "diff failedd2 1".
    for (int code = 1; code <= 8; ++code) {
        EXPECT_EQ(text(ERcsEdit(code)), expected[code - 1]) << code;
        EXPECT_EQ(text(ERcsEdit(code, String("d2 1"))), std::string(expected[code - 1]) + "d2 1") << code;
    }
    EXPECT_EQ(text(ERcsEdit(9)), "unknown error");
    // An empty argument leaves the table text unchanged.
    EXPECT_EQ(text(ERcsEdit(2, String())), "diff failed");
}

TEST_F(RcsExceptionsTest, LexTable) {
    // Code 10 is left out because its argument is a character, not a string; it is checked after
    // the loop. The fallback at 17 is spelled with a capital, unlike that of the other classes.
    const struct { int code; const char* expected; } cases[] = {
        {1, "Delta number corrupted"}, {2, "Unexpected end of file"},
        {3, "Missing ':' in symbolic name definition"}, {4, "Missing number in symbolic name definition"},
        {5, "Missing ':' in lock"}, {6, "Missing number in lock"}, {7, "Missing delta log"},
        {8, "Duplicate delta log"}, {9, "Can't find delta for revision head"},
        {11, "Missing head' keyword"}, {12, "Missing string after 'head' keyword"},
        {13, "Missing ';' after 'head'"}, {14, "head isn't a delta number"}, {15, "Unknown expand mode head"},
        {16, "Can't find delta for revision head"}, {17, "Unknown error"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(ERcsLex(c.code, String("head"))), c.expected) << c.code;
    EXPECT_EQ(text(ERcsLex(10, '#')), "Unknown character `#'");
}

TEST_F(RcsExceptionsTest, ErrnoTable) {
    const char* expected[] = {"input error", "output error", "working directory", "spawn I/O redirection",
                              "time", "non-ASCII character in input", "unknown error"};
    for (int code = 1; code <= 7; ++code) EXPECT_EQ(text(EErrno(code)), expected[code - 1]) << code;
}

TEST_F(RcsExceptionsTest, FormattedErrorsAreCutAt512Characters) {
    // The text before %s takes 16 characters, so the cut at 512 keeps 496 of the 600 n's and drops
    // " too low" entirely.
    const std::string longName(600, 'n');
    try {
        raiseRcsError("revision number %s too low", longName.c_str());
        // Reached only if the call returns instead of throwing.
        FAIL();
    } catch (ERcsMisc* e) {
        EXPECT_EQ(e->getErrorCode(), 0);
        EXPECT_EQ(e->getMessage().length(), 512);
        EXPECT_EQ(text(*e).substr(0, 16), "revision number ");
        // The exception is thrown as a pointer, so the catcher disposes of it, after the last use
        // of its message.
        Throwable::Delete(e);
    }
}

// Writes the object to bytes and reads a second one from them, using the same "rcs" name both
// ways. The original stays alive, so the caller has two objects to release. The static_cast is
// unchecked: T must be the class that was really written.
template <class T>
T* roundTrip(T* original) {
    const std::string bytes = archiveBytes(original, "rcs");
    InputStreamPtr in = archiveInput(bytes);
    Archive ar(in.get(), String("rcs"), 1);
    return static_cast<T*>(ar.readObject(&ERcs::s_class));
}

TEST_F(RcsExceptionsTest, ArchivedAndReadBackByClassName) {
    ERcsArchive* archive = new ERcsArchive(5, String("1.3"), String("ann"));
    ERcsArchive* archiveBack = roundTrip(archive);
    // Stops the test here if nothing was read, before the pointer is dereferenced.
    ASSERT_TRUE(archiveBack);
    EXPECT_STREQ(archiveBack->getClass()->getClassName().c_str(), "ERcsArchive");
    EXPECT_EQ(archiveBack->getErrorCode(), 5);
    EXPECT_EQ(text(*archiveBack), "Revision 1.3 locked by ann");

    ERcsLex* lex = new ERcsLex(10, '#');
    ERcsLex* lexBack = roundTrip(lex);
    ASSERT_TRUE(lexBack);
    EXPECT_EQ(text(*lexBack), "Unknown character `#'");

    // This message comes from no table entry, so the code 0 can't bring it back: the text itself
    // has to survive the archive.
    ERcsMisc* misc = new ERcsMisc(String("own text"));
    ERcsMisc* miscBack = roundTrip(misc);
    ASSERT_TRUE(miscBack);
    EXPECT_EQ(miscBack->getErrorCode(), 0);
    EXPECT_EQ(text(*miscBack), "own text");

    ERcsEdit* edit = new ERcsEdit(3, String("x"));
    ERcsEdit* editBack = roundTrip(edit);
    EXPECT_EQ(text(*editBack), "bad diff output line: x");
    EErrno* error = new EErrno(2);
    EErrno* errorBack = roundTrip(error);
    EXPECT_EQ(text(*errorBack), "output error");
    // Originals and copies are separate objects, and each is released once. The list's element
    // type is spelled out because the pointers are of different classes and none could be deduced.
    for (Throwable* e : std::initializer_list<Throwable*>{archive, archiveBack, lex, lexBack, misc, miscBack, edit,
                                                          editBack, error, errorBack})
        e->Release();
}

}  // namespace

}  // namespace RcsExceptionsTestLocal
