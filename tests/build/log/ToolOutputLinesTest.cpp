// A tool's output within bounds: lines cut with a note, a run's lines capped
// with one line counting the rest, the pipe read to its end in any case;
// and at real scale, a child that prints a 200 MB line and two million more
// lines leaves a bounded log and takes no memory to speak of.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "actions/LogItems.h"
#include "build/log/CppLogItems.h"
#include "build/log/CppOutputParser.h"
#include "build/log/ToolOutputLines.h"
#include "lang/Runtime.h"
#include "lang/Throwable.h"

namespace ToolOutputLinesTestLocal {

namespace {

std::string text(const String& value) { return value.c_str() ? value.c_str() : ""; }

// The reader works on a raw pointer, so the stream is held here until the last line is out.
std::vector<std::string> linesOf(const std::string& bytes) {
    InputStreamPtr in = archiveInput(bytes);
    ToolOutputLines reader(in.get());
    std::vector<std::string> lines;
    String line;
    while (reader.next(line)) lines.push_back(text(line));
    return lines;
}

// Peak resident memory of this process, in kB.
long peakMemory() {
    // VmHWM is the kernel's high-water mark, which does not fall when memory is freed, so even a
    // short peak is seen. The label is six characters long, and stol skips the blanks after it and
    // stops before the unit. The result is -1 if the entry is absent.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(ToolOutputLinesTest, LineEndsEmptyLinesAndTheEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // The NUL case passes its length, six bytes, because a plain literal would end at the NUL. Its
    // "b" is still delivered without a line end, like the "d" of the first case.
    const std::vector<Case> cases = {
        {"LF, CR LF and CR", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines are left out", "\n\na\n\r\n\nb\n", {"a", "b"}},
        {"a NUL ends the output", std::string("a\nb\0c\n", 6), {"a", "b"}},
        {"tabs and form feeds pass", "a\tb\fc\n", {"a\tb\fc"}},
        {"a CR at the very end", "abc\r", {"abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(linesOf(c.bytes), c.lines) << c.name;
}

TEST(ToolOutputLinesTest, ALongLineKeepsItsStartAndSaysWhatWasCut) {
    const int keep = ToolOutputLines::kMaxLineLength;
    std::string longLine(keep + 1000, 'a');
    // The note is added after the kept bytes, so a cut line is longer than kMaxLineLength. The
    // line after it must arrive whole.
    std::vector<std::string> lines = linesOf(longLine + "\nnext\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(keep, 'a') + " ... [line cut: 1000 more bytes]");
    EXPECT_EQ(lines[1], "next");

    // A cut never splits a character: the whole two-byte "é" goes.
    std::string accented = std::string(keep - 1, 'a') + "\xC3\xA9" + "tail";
    // The limit falls between the two bytes of the character. Both are dropped, and with the four
    // of "tail" that makes six.
    lines = linesOf(accented + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(keep - 1, 'a') + " ... [line cut: 6 more bytes]");
}

TEST(ToolOutputLinesTest, ARunHandsOutTheLimitAndCountsTheRest) {
    std::string bytes;
    const int total = ToolOutputLines::kMaxLines + 1234;
    // The empty line after each numbered one must not use up the limit or enter the count of lines
    // left out.
    for (int i = 0; i < total; ++i) bytes += "line " + std::to_string(i) + "\n\n";
    InputStreamPtr in = archiveInput(bytes);
    ToolOutputLines reader(in.get());
    String line;
    int handed = 0;
    while (reader.next(line)) ++handed;
    EXPECT_EQ(handed, ToolOutputLines::kMaxLines);
    // The call that returns false leaves the last line in place; numbering starts at 0, hence the
    // minus one.
    EXPECT_EQ(text(line), "line " + std::to_string(ToolOutputLines::kMaxLines - 1));
    EXPECT_EQ(reader.getLinesLeftOut(), 1234);
    EXPECT_EQ(in->available(), 0) << "the rest was read";
}

TEST(ToolOutputLinesTest, AControlCharacterEndsTheReadingAfterTheOutputIsDrained) {
    // The long tail shows that draining goes past the bad line. The escape ends at "h" because
    // that is no hex digit; a word starting with a to f would change the byte.
    std::string bytes = "fine\nbell\x07here\n" + std::string(200000, 'x') + "\n";
    InputStreamPtr in = archiveInput(bytes);
    ToolOutputLines reader(in.get());
    String line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(text(line), "fine");
    try {
        reader.next(line);
        ADD_FAILURE() << "the bell was taken";
    } catch (Throwable* e) {
        EXPECT_EQ(text(e->getMessage()), "Non-printable character");
        Throwable::Delete(e);
    }
    EXPECT_EQ(in->available(), 0);
    // After the exception the reader is at its end: it returns false and does not throw again.
    EXPECT_FALSE(reader.next(line));
}

// A real child through the build's parser: python prints one 200 MB line
// and two million short ones.
TEST(ToolOutputLinesTest, AFloodFromAChildLeavesABoundedLog) {
    registerLogClasses();
    registerCppLogItemClasses();
    const char* script =
        "import sys\n"
        "w = sys.stdout.write\n"
        "w('a' * 200000000 + '\\n')\n"
        "w('x.c:1: warning: w\\n' * 2000000)\n";
    // The arguments go as a list, so the script needs no shell quoting.
    ProcessPtr child = Runtime::getRuntime()->exec(
        std::vector<String>{String("python3"), String("-c"), String(script)}, String());
    ASSERT_TRUE(child && child->isStarted());
    // Taken just before the reading, so the difference covers the parser and the log. Python's own
    // memory belongs to another process.
    long before = peakMemory();
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    SmartObject<LogItem> step = makeObject<LogItem>(String("step"));
    GnuOutputParser parser;
    int lines = parser.readToolOutput(child->getInputStream(), LogContext(log.get(), step.get()), true);
    // A child blocked on a full pipe would never exit, so exit code 0 also shows that the output
    // was read to its end.
    EXPECT_EQ(child->waitFor(), 0);
    EXPECT_EQ(lines, ToolOutputLines::kMaxLines);
    // The extra child is the closing line that counts the rest; it is not part of the returned
    // number.
    ASSERT_EQ(step->getChildCount(), ToolOutputLines::kMaxLines + 1);
    EXPECT_EQ(text(step->getChild(0)->getText()),
              std::string(ToolOutputLines::kMaxLineLength, 'a') + " ... [line cut: " +
                  std::to_string(200000000 - ToolOutputLines::kMaxLineLength) + " more bytes]");
    // The first line handed out is the long one, which is no warning, so one less than the limit
    // remains.
    EXPECT_EQ(parser.m_warnings, ToolOutputLines::kMaxLines - 1);
    EXPECT_EQ(text(step->getChild(ToolOutputLines::kMaxLines)->getText()),
              "... " + std::to_string(2000001 - ToolOutputLines::kMaxLines) + " more lines not shown");
    // The bound is 64 MB, well below the 200 MB that holding the first line whole would take.
    EXPECT_LT(peakMemory() - before, 64 * 1024) << "kB more at the peak";
}

}  // namespace

}  // namespace ToolOutputLinesTestLocal
