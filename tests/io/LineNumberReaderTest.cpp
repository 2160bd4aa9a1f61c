/*
 * Checks how LineNumberReader cuts text into lines, joins lines that end in a backslash and
 * refuses control bytes. Most tests run the input through lines(), which turns a whole reading
 * session into a list of strings, so one comparison covers the texts, the refusals and the moment
 * the end is noticed.
 */
#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "io/LineNumberReader.h"

namespace LineNumberReaderTestLocal {

namespace {

// Reads every line, marking each with '$' when the end of the file was
// set by then, and each refusal with '!'.
std::vector<std::string> lines(const std::string& input, bool join) {
    ChunkSource source(input, 1000);
    LineNumberReader reader(&source);
    std::vector<std::string> out;
    // The guard stops a reader that does not reach the end from looping forever; it also limits an
    // input to 50 calls of readLine.
    for (int guard = 0; guard < 50 && !reader.isEndOfFile(); ++guard) {
        try {
            std::string line = reader.readLine(join).c_str();
            // The end is asked for after the line is read, so "one\r\ntwo" ends in "two$", while a
            // final newline leaves one more empty line, "$".
            out.push_back(line + (reader.isEndOfFile() ? "$" : ""));
        } catch (Exception* e) {
            out.push_back(std::string("!") + e->getMessage().c_str());
            Throwable::Delete(e);
        }
    }
    return out;
}

typedef std::vector<std::string> Lines;

TEST(LineNumberReaderTest, LineEnds) {
    // A lone \r ends a line and \r\n counts as one end, so "a\r\r\nb" has one empty line in the
    // middle. A refused byte discards the text before it, and reading resumes right after it. A
    // zero byte ends the input.
    struct Case {
        std::string input;
        bool join;
        Lines expected;
    } cases[] = {
        {"one\ntwo\n", false, {"one", "two", "$"}},
        {"one\r\ntwo", false, {"one", "two$"}},
        {"a\rb", false, {"a", "b$"}},
        {"a\r\r\nb", false, {"a", "", "b$"}},
        {"a\r\rb", false, {"a", "", "b$"}},
        {"a\r", false, {"a$"}},
        {"x\\\ny\n", true, {"xy", "$"}},
        {"x\\\ny\n", false, {"x\\", "y", "$"}},
        {"a\\\nb\\\r\nc\nd", true, {"abc", "d$"}},
        {"a\\\n\nb", true, {"a", "b$"}},
        {"tab\there\x0b\x0c", false, {"tab\there\x0b\x0c$"}},
        {"bad\x1bline\nnext", false, {"!Non-printable character", "line", "next$"}},
        {"x\ry\x7f", false, {"x", "!Non-printable character", "$"}},
        {std::string("stop\0hidden", 11), false, {"stop$"}},
        {"high \xe2\x80\xa6 bytes", false, {"high \xe2\x80\xa6 bytes$"}},
        {"", false, {"$"}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines(c.input, c.join), c.expected) << c.input;
}

TEST(LineNumberReaderTest, LongLinesAndLongJoinsStayWhole) {
    std::string longLine(10000, 'q');
    EXPECT_EQ(lines(longLine + "\nend", false), (Lines{longLine, "end$"}));
    std::string joined;
    std::string input;
    // 20000 bytes of input become one line of 10001 characters, read in a single call.
    for (int i = 0; i < 5000; ++i) {
        input += "ab\\\n";
        joined += "ab";
    }
    EXPECT_EQ(lines(input + "z\n", true), (Lines{joined + "z", "$"}));
}

// The reader tests many bytes at a time: the first byte that ends or
// refuses a line is found wherever it stands among ordinary bytes, the
// ordinary ones just below and above the refused codes and the high ones
// included.
TEST(LineNumberReaderTest, StopBytesAreFoundAtEveryPosition) {
    const std::string ordinary = "\t\b\x0b\x0c a~\x80\xff\x9f\xa0Z\x20\x7e";
    for (char stop : {'\n', '\x01', '\x07', '\x0e', '\x1b', '\x1f', '\x7f'}) {
        // The 14 ordinary bytes repeat, so the stop byte is tried after 0 to 69 of them, at many
        // offsets within a block.
        for (size_t at = 0; at < 70; ++at) {
            std::string before, after = "tail";
            for (size_t i = 0; i < at; ++i) before += ordinary[i % ordinary.size()];
            Lines expected = stop == '\n' ? Lines{before, after + "$"} : Lines{"!Non-printable character", after + "$"};
            EXPECT_EQ(lines(before + stop + after, false), expected) << int(stop) << " at " << at;
        }
    }
}

TEST(LineNumberReaderTest, NextNonEmptyLine) {
    ChunkSource source("\n\n\nz\n", 1);
    LineNumberReader reader(&source);
    EXPECT_STREQ(reader.nextNonEmptyLine().c_str(), "z");
    EXPECT_STREQ(reader.nextNonEmptyLine().c_str(), "");
    EXPECT_TRUE(reader.isEndOfFile());
    EXPECT_STREQ(reader.nextNonEmptyLine().c_str(), "");
    // Three empty lines, "z" and the empty rest after its newline make five; the call made at the
    // end adds nothing.
    EXPECT_EQ(reader.getLineNumber(), 5);

    ChunkSource blank("\n\n", 1);
    LineNumberReader blankReader(&blank);
    EXPECT_STREQ(blankReader.nextNonEmptyLine().c_str(), "");
}

}  // namespace

}  // namespace LineNumberReaderTestLocal
