// The line writer: wrapping at the tolerance, continuation indents,
// separators, suffixes and literal escaping, checked on the bytes written.
#include <gtest/gtest.h>

#include <string>

#include "CaptureStream.h"
#include "codemodel/CodeWriter.h"

namespace CodeWriterTestLocal {

namespace {

// Drives a CodeWriter against a capturing stream and compares the exact bytes that arrive there.
// Text collects in a current line that goes out when newLine, flushLine or a wrap ends it, so the
// tests finish a line before they call take. Because take hands back what came in since the
// previous call, one fixture can serve several cases in a row. Indentation, continuation and
// suffix are state of the writer that lasts beyond a single write. The life tests create their own
// stream and writer, since they check reference counts and destruction.
class CodeWriterTest : public ::testing::Test {
protected:
    void SetUp() override { m_writer.setOutput(&m_out); }
    // Unbinds while both members are still alive, so the writer's reference is given back before
    // the stream goes away.
    void TearDown() override { m_writer.setOutput(nullptr); }

    CaptureStream m_out;
    CodeWriter m_writer;
};

// The blank that writeSpaced adds is left out of the sum that decides the wrap: 8 + 75 + 7 = 90
// stays, although the written line ends at column 91. One more letter makes the sum 91 and moves
// the piece to a new line.
TEST_F(CodeWriterTest, WrapsOnlyWhenThePieceEndsPastTheTolerance) {
    struct Case {
        int pieceLength;
        const char* expected;
    };
    const std::string line(75, 'a');
    // Indentation 2 is eight columns: 8 + 75 + 7 ends at column 90, ten past
    // the width, which is still allowed.
    const Case cases[] = {
        {7, "\t\t%L bbbbbbb\r\n"},
        {8, "\t\t%L\r\n\t\tbbbbbbbb\r\n"},
    };
    for (const Case& c : cases) {
        m_writer.setIndent(2);
        m_writer.write(line.c_str());
        m_writer.writeSpaced(std::string(c.pieceLength, 'b').c_str());
        m_writer.newLine();
        std::string expected = c.expected;
        expected.replace(expected.find("%L"), 2, line);
        EXPECT_EQ(m_out.take(), expected) << c.pieceLength;
    }
}

// A wrap needs text already on the line, so the 200 letters stay behind the first tab instead of
// leaving an empty line above them. The y then finds the line far past the limit and wraps.
TEST_F(CodeWriterTest, EmptyLineNeverWrapsAndLongTextStaysWhole) {
    const std::string longText(200, 'x');
    m_writer.setIndent(1);
    m_writer.write(longText.c_str());
    m_writer.write("y");
    m_writer.write("");
    m_writer.newLine();
    EXPECT_EQ(m_out.take(), "\t" + longText + "\r\n\ty\r\n");
}

// Counting a tab as four columns, the first line holds 4 + 4 + 30 + 30 = 68; a third part would
// reach 98, past 90, and wraps. The new line gets indentation 1 plus continuation 2, hence three
// tabs.
TEST_F(CodeWriterTest, WrappedLinesTakeTheContinuationUntilTheStatementEnds) {
    m_writer.setIndent(1);
    m_writer.write("if (");
    m_writer.alignContinuation();
    EXPECT_EQ(m_writer.getContinuation(), 2);
    const std::string part(30, 'c');
    m_writer.write(part.c_str());
    m_writer.writeSpaced(part.c_str());
    m_writer.writeSpaced(part.c_str());
    m_writer.writeSpaced(part.c_str());
    m_writer.writeRaw(")");
    m_writer.newLine();
    m_writer.write("next");
    m_writer.newLine();
    EXPECT_EQ(m_out.take(), "\tif (" + part + " " + part + "\r\n" +  //
                                "\t\t\t" + part + " " + part + ")\r\n" +  //
                                "\tnext\r\n");
    EXPECT_EQ(m_writer.getContinuation(), 0);
}

// flushLine ends the line but not the statement, so the continuation survives it until newLine
// clears it. The value depends on the text present at the call: nine letters give 4, an empty line
// gives 1. The empty second line comes out without the four tabs.
TEST_F(CodeWriterTest, FlushLineKeepsThePreparedContinuation) {
    m_writer.write("abcdefghi");
    m_writer.alignContinuation();
    m_writer.flushLine();
    EXPECT_EQ(m_writer.getContinuation(), 4);
    m_writer.newLine();
    EXPECT_EQ(m_writer.getContinuation(), 0);
    m_writer.alignContinuation();
    EXPECT_EQ(m_writer.getContinuation(), 1);
    EXPECT_EQ(m_out.take(), "abcdefghi\r\n\r\n");
}

TEST_F(CodeWriterTest, SeparatorsGoOnlyBetweenTextAndANonBlank) {
    m_writer.writeSpaced("a");  // empty line: no blank
    m_writer.writeSpaced("b");  // after a letter: one blank
    m_writer.writeRaw(" ");
    m_writer.writeSpaced("c");  // after a blank: none added
    m_writer.writeSeparated("d", ',');
    // The flag asks for a blank before the text: false joins e to d, true sets f apart.
    m_writer.writeWrapped("e", false);
    m_writer.writeUnwrapped("f", true);
    m_writer.ensureSpace();
    m_writer.ensureSpace();
    m_writer.writeRaw("g");
    m_writer.newLine();
    m_writer.ensureSpace();  // on an empty line nothing
    m_writer.newLine();
    EXPECT_EQ(m_out.take(), "a b c,de f g\r\n\r\n");
}

// 87 + 4 = 91 is past the limit, and the line break then stands in for the blank.
TEST_F(CodeWriterTest, NoSeparatorAfterAWrap) {
    const std::string line(87, 'a');
    m_writer.write(line.c_str());
    m_writer.writeSpaced("word");
    m_writer.newLine();
    EXPECT_EQ(m_out.take(), line + "\r\nword\r\n");
}

TEST_F(CodeWriterTest, EmptyLinesCarryIndentationAndSuffix) {
    m_writer.setIndent(3);
    m_writer.newLine();
    // The suffix stays in force for each line ended from here on, even an empty one, until an
    // empty String replaces it.
    m_writer.setLineSuffix(" \\");
    m_writer.newLine();
    m_writer.writeLine("x");
    m_writer.setLineSuffix(String());
    m_writer.writeLine("y");
    EXPECT_EQ(m_out.take(), "\t\t\t\r\n\t\t\t \\\r\n\t\t\tx \\\r\n\t\t\ty\r\n");
}

TEST_F(CodeWriterTest, IndentationLevels) {
    EXPECT_EQ(m_writer.setIndent(2), 0);
    m_writer.indent();
    EXPECT_EQ(m_writer.getIndent(), 3);
    EXPECT_EQ(m_writer.setIndent(0), 3);
    // Already at level 0, so this has no effect; one call too many cannot make the level negative.
    m_writer.unindent();
    EXPECT_EQ(m_writer.getIndent(), 0);
    // Deep levels are written as that many tabs.
    m_writer.setIndent(40);
    m_writer.writeLine("z");
    EXPECT_EQ(m_out.take(), std::string(40, '\t') + "z\r\n");
}

TEST_F(CodeWriterTest, CompositeWrites) {
    m_writer.writeBoolean(false);
    m_writer.writeComma();
    m_writer.writeInt(-5);
    m_writer.newLine();
    // The negative size is written as its absolute value, 12.
    m_writer.writeFont("Dialog", 1, -12);
    m_writer.newLine();
    m_writer.writeRectangle(1, 2, 30, 40);
    m_writer.newLine();
    m_writer.writeAssignmentStart("x");
    m_writer.writeChar('q');
    m_writer.endCall();
    m_writer.writeDeclaration("int", "n");
    m_writer.writeComment("note");
    m_writer.writeMethodCall("frame", "pack", true);
    // With false the parenthesis stays open, so the arguments and endCall must follow; with true
    // the call and its line are closed at once.
    m_writer.writeMethodCall("frame", "setSize", false);
    m_writer.writePoint(3, 4);
    m_writer.endCall();
    EXPECT_EQ(m_out.take(),
              "false, -5\r\n"
              "\"Dialog\", 1, 12\r\n"
              "1, 2, 30, 40\r\n"
              "x = 'q');\r\n"
              "int n;\r\n"
              "// note\r\n"
              "frame.pack();\r\n"
              "frame.setSize(3, 4);\r\n");
}

TEST_F(CodeWriterTest, LiteralsAreEscaped) {
    struct Case {
        // A std::string keeps its length, which the case with a zero byte in the middle needs.
        std::string text;
        const char* literal;
    };
    const Case cases[] = {
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {"say \"hi\" \\ back", "\"say \\\"hi\\\" \\\\ back\""},
        {std::string("z\0z", 3), "\"zz\""},
        {"\x01\x1f\x7f", "\"\\001\\037\\177\""},
        {"it's", "\"it's\""},
    };
    StringLiteralBuffer buffer;
    for (const Case& c : cases) {
        String text(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_STREQ(buffer.quote(text).c_str(), c.literal) << c.text;
        m_writer.writeQuoted(text);
        m_writer.newLine();
        EXPECT_EQ(m_out.take(), std::string(c.literal) + "\r\n");
    }
    const char16_t wide[] = {u'a', u'\n', u'"', 0};
    EXPECT_STREQ(buffer.escape(wide, 3).c_str(), "a\\n\\\"");
    EXPECT_STREQ(buffer.escape("x\ty", 3).c_str(), "x\\ty");

    // In a character literal the single quote takes a backslash, and a zero byte is written as an
    // escape, while in a string it is dropped.
    m_writer.writeChar('\'');
    m_writer.writeChar('\\');
    m_writer.writeChar('\n');
    m_writer.writeChar('"');
    m_writer.writeChar('\0');
    m_writer.newLine();
    EXPECT_EQ(m_out.take(), "'\\'''\\\\''\\n''\\\"''\\0'\r\n");
}

// The destructor flushes once and gives back its reference, but text that no newLine has ended is
// lost, so a caller must end the last line itself.
TEST(CodeWriterLifeTest, DestructionFlushesAndDropsTheUnfinishedLine) {
    CaptureStream out;
    {
        CodeWriter writer;
        writer.setOutput(&out);
        EXPECT_EQ(out.refs(), 2);
        writer.writeLine("done");
        writer.write("left over");
    }
    EXPECT_EQ(out.m_flushes, 1);
    EXPECT_EQ(out.refs(), 1);
    EXPECT_EQ(out.m_bytes, "done\r\n");
    EXPECT_EQ(out.m_writes, 1);  // a whole line in one write
}

TEST(CodeWriterLifeTest, RebindingReleasesThePreviousStream) {
    CaptureStream first;
    CaptureStream second;
    CodeWriter writer;
    writer.setOutput(&first);
    writer.setOutput(&second);
    EXPECT_EQ(first.refs(), 1);
    writer.writeLine("to second");
    EXPECT_EQ(second.m_bytes, "to second\r\n");
    writer.setOutput(nullptr);
    EXPECT_EQ(second.refs(), 1);
}

}  // namespace

}  // namespace CodeWriterTestLocal
