// javac's lines as log entries: single lines of every kind, the grouping
// of details under their error, and the output of real javac runs on
// sources that do not compile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "build/java/JavaFileActions.h"
#include "build/java/JavaLogItems.h"
#include "lang/Throwable.h"

namespace JavacOutputTestLocal {

namespace {

// A null object reads as "null", so a failed expectation prints a word instead of crashing. The
// text is copied into the std::string while the temporary String from toString() is still alive.
std::string text(const Object* object) { return object ? object->toString().c_str() : "null"; }

// Lists only the direct children; deeper entries do not show. A null parent gives an empty list.
std::vector<std::string> children(LogItem* parent) {
    std::vector<std::string> out;
    for (int i = 0; parent && i < parent->getChildCount(); ++i) out.push_back(text(parent->getChild(i).get()));
    return out;
}

class JavacOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The comma expression makes the registration part of initialising a static local, so it
        // runs on the first SetUp of the process and is skipped by later ones.
        static const bool s_registered = (registerJavaTools(nullptr), true);
        (void)s_registered;
        m_log = makeObject<ProjectLog>();
        m_step = makeObject<LogItem>(String("build"));
        // The context takes the pointers as they are now. A test that replaces m_step must build
        // the context again before it reads, or the entries would still go under the earlier item.
        m_context = LogContext(m_log.get(), m_step.get());
    }

    // Wraps the text in an input stream and returns the parser's count of entries, which takes in
    // nested entries too. A Throwable from the parser passes through to the test.
    int read(const std::string& output, int* errors = nullptr) {
        return parseJavacOutput(archiveInput(output).get(), m_context, errors);
    }
    LogItem* entry(int index) { return m_step->getChild(index).get(); }

    SmartObject<ProjectLog> m_log;
    SmartObject<LogItem> m_step;
    LogContext m_context;
};

struct LineCase {
    const char* line;
    // Compared by address with getClass(), so the exact class is demanded: an error row does not
    // pass where a plain LogItem is expected.
    const IClass* kind;
    const char* shown;
    // Null for a line that is no error row; the checks of file, line number and column are then
    // skipped.
    const char* file;
    int lineNumber;
};

TEST_F(JavacOutputTest, EachLineIsReadByItsForm) {
    // The near misses mark the limits of each form. The colon after a drive letter does not end
    // the file name, and the number must stand directly between two colons. Nine digits are still
    // read, as in 123456789, while the ten of 1234567890 leave the line plain. Blanks before
    // "symbol:" are dropped, but blanks between the word and its colon make it an ordinary line.
    const LineCase cases[] = {
        {"Foo.java:12: cannot resolve symbol", &JavaErrorLogItem::s_class,
         "Error in Foo.java line 12 : cannot resolve symbol", "Foo.java", 12},
        {"C:\\src\\Foo.java:7: ';' expected", &JavaErrorLogItem::s_class, "Error in C:\\src\\Foo.java line 7 : ';' expected",
         "C:\\src\\Foo.java", 7},
        {"symbol: class Bar", &SymbolLogItem::s_class, "symbol = class Bar", nullptr, 0},
        {"  symbol:   class Bar", &SymbolLogItem::s_class, "symbol = class Bar", nullptr, 0},
        {"symbol  : class Bar", &LogItem::s_class, "symbol  : class Bar", nullptr, 0},
        {"location: class Foo", &LocationLogItem::s_class, "location = class Foo", nullptr, 0},
        {"Note: Some input files use a deprecated API.", &NoteLogItem::s_class,
         "Note = Some input files use a deprecated API.", nullptr, 0},
        {"1 error", &LogItem::s_class, "1 error", nullptr, 0},
        {"C:", &LogItem::s_class, "C:", nullptr, 0},
        {"C:\\x", &LogItem::s_class, "C:\\x", nullptr, 0},
        {"Foo.java:abc: text", &LogItem::s_class, "Foo.java:abc: text", nullptr, 0},
        {"Caused by: java.lang.ClassNotFoundException: Counter", &LogItem::s_class,
         "Caused by: java.lang.ClassNotFoundException: Counter", nullptr, 0},
        {"Exception in thread \"main\" java.lang.IllegalStateException: at: 12: x", &LogItem::s_class,
         "Exception in thread \"main\" java.lang.IllegalStateException: at: 12: x", nullptr, 0},
        {":12: no file", &LogItem::s_class, ":12: no file", nullptr, 0},
        {"Foo.java:: no line", &LogItem::s_class, "Foo.java:: no line", nullptr, 0},
        {"Foo.java: 12: blank before the line", &LogItem::s_class, "Foo.java: 12: blank before the line", nullptr, 0},
        {"Foo.java:1234567890: too long", &LogItem::s_class, "Foo.java:1234567890: too long", nullptr, 0},
        {"Foo.java:123456789: longest", &JavaErrorLogItem::s_class, "Error in Foo.java line 123456789 : longest",
         "Foo.java", 123456789},
        {"/w/Bad.java:2: error: cannot find symbol", &JavaErrorLogItem::s_class,
         "Error in /w/Bad.java line 2 : error: cannot find symbol", "/w/Bad.java", 2},
        {"just text: no second colon", &LogItem::s_class, "just text: no second colon", nullptr, 0},
        {"    ^", &LogItem::s_class, "    ^", nullptr, 0},
    };
    for (const LineCase& c : cases) {
        SmartObject<LogItem> item = parseJavacLine(String(c.line));
        // Stops the whole test on a null item, because the next lines dereference it.
        ASSERT_TRUE(item) << c.line;
        EXPECT_EQ(item->getClass(), c.kind) << c.line;
        EXPECT_EQ(text(item.get()), c.shown) << c.line;
        if (!c.file) continue;
        auto* error = static_cast<JavaErrorLogItem*>(item.get());
        EXPECT_EQ(std::string(error->getFileName().c_str()), c.file);
        EXPECT_EQ(error->getLineNumber(), c.lineNumber);
        // This form of line carries no column, and -1 says so.
        EXPECT_EQ(error->getColumn(), -1);
    }
}

TEST_F(JavacOutputTest, DetailsGoUnderTheirErrorAndANoteStandsAlone) {
    // Five lines here: the error and its four details. The name fits the input below, where the
    // note and the count make it seven.
    const std::string seven = "Foo.java:12: cannot resolve symbol\nsymbol: class Bar\nlocation: class Foo\nBar b;\n^\n";
    // The note ends the group, so "1 error" after it has no open error to go under and becomes the
    // third top-level entry.
    EXPECT_EQ(read(seven + "Note: x\n1 error\n"), 7);
    ASSERT_EQ(m_step->getChildCount(), 3);
    EXPECT_EQ(text(entry(0)), "Error in Foo.java line 12 : cannot resolve symbol");
    EXPECT_EQ(children(entry(0)), (std::vector<std::string>{"symbol = class Bar", "location = class Foo", "Bar b;", "^"}));
    EXPECT_EQ(text(entry(1)), "Note = x");
    EXPECT_EQ(text(entry(2)), "1 error");

    // Without the note the count closes the group; empty lines change nothing.
    m_step = makeObject<LogItem>(String("again"));
    m_context = LogContext(m_log.get(), m_step.get());
    // Starts at a value that no reading gives, so the 1 checked below must have been written by
    // the parser.
    int errors = -1;
    // Five lines and the count make 6; the four empty ones, with or without a carriage return, are
    // not counted and do not close the group.
    EXPECT_EQ(read("\r\n" + seven + "\n\r\n1 error\n\n", &errors), 6);
    ASSERT_EQ(m_step->getChildCount(), 1);
    EXPECT_EQ(children(entry(0)).size(), 5u);
    EXPECT_EQ(children(entry(0)).back(), "1 error");
    EXPECT_EQ(errors, 1);

    // Lines before the first error stay at the top level; a warning is an
    // entry of its own that is not counted as an error.
    m_step = makeObject<LogItem>(String("third"));
    m_context = LogContext(m_log.get(), m_step.get());
    // Three lines give two top-level entries, as the detail goes under the warning. errors still
    // holds 1 from the reading before, so the 0 expected below shows that the parser sets the
    // value and does not add to it.
    EXPECT_EQ(read("[parsing started]\nA.java:3: warning: [removal] x\n  detail\n", &errors), 3);
    EXPECT_EQ(m_step->getChildCount(), 2);
    EXPECT_EQ(children(entry(1)), std::vector<std::string>{"  detail"});
    EXPECT_EQ(errors, 0);
}

TEST_F(JavacOutputTest, AControlCharacterEndsTheReadingWithTheLinesBeforeKept) {
    bool refused = false;
    try {
        // The escape \x01 ends at the 'l' because that is no hex digit. A word starting with a to
        // f in its place would be swallowed by the escape.
        read("A.java:1: error: x\nfine\nbad\x01line\nafter\n");
    } catch (Throwable* e) {
        // The exception is thrown as a pointer, so the catcher has to release it, and only after
        // the message has been read.
        refused = true;
        EXPECT_EQ(std::string(e->getMessage().c_str()), "Non-printable character");
        Throwable::Delete(e);
    }
    EXPECT_TRUE(refused);
    ASSERT_EQ(m_step->getChildCount(), 1);
    EXPECT_EQ(children(entry(0)), std::vector<std::string>{"fine"});
    // The same context still serves after the exception. Empty input and a null stream both count
    // as 0 entries.
    EXPECT_EQ(read(""), 0);
    EXPECT_EQ(parseJavacOutput(nullptr, m_context), 0);
}

// javac 17 itself: the error line, the source line and its caret, the
// symbol and the location, and the count.
TEST_F(JavacOutputTest, RealJavacErrorsBecomeGroupedEntries) {
    TempDir dir;
    std::string bad = dir / "Bad.java";
    TempDir::write(bad, "public class Bad {\n    Bar b;\n}\n");
    std::string twice = dir / "Twice.java";
    TempDir::write(twice, "public class Twice {\n    int f() { return \"x\"; }\n    void g() { undefined(); }\n}\n");
    // javac writes its messages to the error stream, so the two streams are merged to get them
    // into result.output.
    ProgramResult result = runProgram({"javac", "-d", dir / "out", bad}, ProgramErrors::merged);
    ASSERT_NE(result.status, 0);
    int errors = 0;
    // Six lines: the error, the source line, the caret, the symbol, the location and the count.
    EXPECT_EQ(read(result.output, &errors), 6);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(m_step->getChildCount(), 1) << result.output;
    auto* error = dynamic_cast<JavaErrorLogItem*>(entry(0));
    ASSERT_TRUE(error);
    EXPECT_EQ(text(error), "Error in " + bad + " line 2 : error: cannot find symbol");
    EXPECT_EQ(std::string(error->getFileName().c_str()), bad);
    // The source line and the caret keep their leading blanks, which hold the caret under its
    // column, while the symbol and location lines are trimmed and rewritten with " = ".
    EXPECT_EQ(children(error), (std::vector<std::string>{"    Bar b;", "    ^", "symbol = class Bar",
                                                         "location = class Bad", "1 error"}));

    m_step = makeObject<LogItem>(String("twice"));
    m_context = LogContext(m_log.get(), m_step.get());
    result = runProgram({"javac", "-d", dir / "out", twice}, ProgramErrors::merged);
    ASSERT_NE(result.status, 0);
    read(result.output, &errors);
    EXPECT_EQ(errors, 2);
    ASSERT_EQ(m_step->getChildCount(), 2) << result.output;
    EXPECT_EQ(static_cast<JavaErrorLogItem*>(entry(0))->getLineNumber(), 2);
    EXPECT_EQ(static_cast<JavaErrorLogItem*>(entry(1))->getLineNumber(), 3);
    // The count comes last in the output, so it ends up under the second error and not under the
    // step.
    EXPECT_EQ(children(entry(1)).back(), "2 errors");
    // Index 2 follows the source line and the caret.
    EXPECT_EQ(children(entry(1))[2], "symbol = method undefined()");
}

// What java itself prints when a class cannot be run, and a program's
// exception with its cause: nothing there names a file and a line, so no
// entry is an error row.
const char* const kBoomSource =
    "public class Boom {\n    public static void main(String[] a) {\n"
    "        throw new RuntimeException(\"outer: 1: x\", new IllegalStateException(\"inner: 2: y\"));\n"
    "    }\n}\n";

TEST_F(JavacOutputTest, RealJavaFailuresAreNoErrorRows) {
    // The callback compiles and runs the program, stores both outputs as files and reports success
    // only if javac worked and both java runs failed. The checks below read those files from the
    // returned folder, since the callback's own variables are gone by then.
    std::string dir = sharedPeerOutput(kBoomSource, {"javac", "java"}, [](const std::string& folder) {
        TempDir::write(folder + "/Boom.java", kBoomSource);
        ProgramResult javac = runProgram({"javac", "-d", folder, folder + "/Boom.java"}, ProgramErrors::merged);
        EXPECT_TRUE(javac.ok()) << javac.output;
        ::mkdir((folder + "/empty").c_str(), 0755);
        // The class path is an empty folder, so the launcher cannot find Counter.
        ProgramResult missing = runProgram({"java", "-cp", folder + "/empty", "Counter"}, ProgramErrors::merged);
        ProgramResult thrown = runProgram({"java", "-cp", folder, "Boom"}, ProgramErrors::merged);
        TempDir::write(folder + "/missing.txt", missing.output);
        TempDir::write(folder + "/thrown.txt", thrown.output);
        return javac.ok() && missing.status != 0 && thrown.status != 0;
    });
    std::string missing = TempDir::read(dir + "/missing.txt");
    EXPECT_NE(missing.find("Caused by: java.lang.ClassNotFoundException"), std::string::npos)
        << "the line the walk met is among them: " << missing;
    // Each output gets a step of its own, so the entries of one run are not checked again with the
    // other.
    for (const std::string& output : {missing, TempDir::read(dir + "/thrown.txt")}) {
        m_step = makeObject<LogItem>(String("run"));
        m_context = LogContext(m_log.get(), m_step.get());
        int errors = -1;
        // More than one entry must come out; otherwise the search for error rows below could pass
        // on empty output.
        EXPECT_GT(read(output, &errors), 1);
        EXPECT_EQ(errors, 0) << output;
        // The error count leaves warnings out, so the kind of each top-level entry is checked as
        // well.
        for (int i = 0; i < m_step->getChildCount(); ++i)
            EXPECT_FALSE(FileLocationLogItem::s_class.isKindOf(entry(i))) << text(entry(i));
    }
}

}  // namespace

}  // namespace JavacOutputTestLocal
