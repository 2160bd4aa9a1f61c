// Every tokenizer with tables shared across the process, made on eight
// threads at once in a fresh process (the tables are first made while the
// threads race for them): no thread crashes, and each gets the tokens one
// thread alone gets in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "ParamName.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace TokenizerColdStartTestLocal {

namespace {

// Compares the output of a helper program running eight threads with its output for one thread.
// For each row of s_cases the test writes the text to a temporary file, runs the program once with
// one thread as the reference and then kRounds times with eight. Each run is a process of its own,
// because tables shared across a process are made only once: a second try in the same process
// would find them ready and there would be no race.
struct ColdStartCase {
    // Passed to the program, and also the name of the test case, so it must be unique in the
    // table.
    const char* tokenizer;
    const char* text;
};

const ColdStartCase s_cases[] = {
    {"TokenizerText", "The word, and (more) -> 12 + x;\nsecond line: \"quoted\" 'c' ...\n"},
    {"TokenizerEmail", "From: a@b.example\nSubject: hi (re)\nX-Mailer: m; v=1.2\nContent-Type: text/plain\n"},
    {"TokenizerLog", "#Software: httpd 2\n#Version: 1.0\n#Fields: date time \"cs-uri\"\n2024-01-02 [x] a=b|c\n"},
    {"TokenizerSQL", "CREATE TABLE t (id CHAR(4) PRIMARY KEY, v VARCHAR(9));\nSELECT * FROM t WHERE id >= 'a';\n"},
    {"TokenizerRC", "#include \"r.h\"\nIDD DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1 | 2\nEND\n"},
    {"NestedTokenizerRC", "/* c */ STRINGTABLE\nBEGIN\n  1 \"text\" // note\nEND\n#define X 'y'\n"},
    {"TokenizeHTML", "<HTML><BODY bgcolor=\"#fff\"><P>Hi<BR><A HREF='x'>a</A>&amp;</P></BODY></HTML>\n"},
    {"TokenizerCobol", "       IDENTIFICATION DIVISION.\n       PROCEDURE DIVISION.\n           MOVE A TO B.\n"
                       "      * a comment\n           COMPUTE C = B * 2. GO TO X.\n"},
    {"TokenizerVbp", "Type=Exe\nForm=Form1.frm\nReference=*\\G{0}#2.0#0#x.dll#\"OLE\"\nModule=M; m.bas\n"},
    {"TokenizerVB", "Private Sub Form_Load()\n  Dim s As String: s = \"a\"\"b\" & &HFF ' note\n"
                    "  If s <> \"\" Then Exit Sub\nEnd Sub\n"},
    {"TokenizeDspDsw", "# Microsoft Developer Studio Project File\n!IF  \"$(CFG)\" == \"a - Win32\"\n"
                       "# ADD CPP /nologo\n!ENDIF\n# Begin Source File\nSOURCE=.\\a.cpp\n# End Source File\n"},
    {"TokenizerCpp", "#include <x>\nclass A : public B { int f() const { return a->b << 2; } };\n/* c */ __asm x;\n"},
    {"LineTokenizerC", "struct s { unsigned char c; };\nint main(void) { return sizeof(struct s) != 1; }\n"},
    {"LineTokenizerJava", "package p; public final class A extends B { synchronized void f() { x >>>= 1; } }\n"},
    {"LineTokenizerCSharp", "namespace N { public sealed class A { string s = @\"x\"; int? v; } }\n"},
    {"LineTokenizerTavrel", "interface IThing : IUnknown { [in] long count; const int kMax = 4; };\n"},
};

// A race shows only now and then: each case starts this many fresh processes.
constexpr int kRounds = 6;

class TokenizerColdStartTest : public testing::TestWithParam<ColdStartCase> {};

TEST_P(TokenizerColdStartTest, ThreadsThatMakeTheTablesTogetherGetTheTokensOfOne) {
    const ColdStartCase& c = GetParam();
    // Must live until the end of the test, since every run below reads the input file from it.
    TempDir dir;
    const std::string file = dir / "input.txt";
    TempDir::write(file, c.text);

    ProgramResult alone = runProgram({TOKENIZER_COLD_START_PROGRAM, c.tokenizer, "1", file});
    // The checks of the reference are ASSERTs because the rounds below mean nothing without it.
    ASSERT_EQ(alone.status, 0);
    // Without this, two empty outputs would compare as equal and the test would pass on nothing.
    ASSERT_NE(alone.output.find('\n'), std::string::npos);
    // The same holds for an output with "(refused)" in it: eight threads giving the same answer
    // would match.
    ASSERT_EQ(alone.output.find("(refused)"), std::string::npos);
    for (int round = 0; round < kRounds; ++round) {
        ProgramResult together = runProgram({TOKENIZER_COLD_START_PROGRAM, c.tokenizer, "8", file});
        // A failed run ends the test, as its output is not worth comparing. A mere difference in
        // tokens is only noted, and the other rounds still run.
        ASSERT_EQ(together.status, 0) << "round " << round;
        EXPECT_EQ(together.output, alone.output) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Tokenizers, TokenizerColdStartTest, testing::ValuesIn(s_cases),
                         NameByMember<&ColdStartCase::tokenizer>());

}  // namespace

}  // namespace TokenizerColdStartTestLocal
