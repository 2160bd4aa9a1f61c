// Every text tokenizer gives back the text it cut: the tokens of each line,
// their texts joined, are that line. Checked over every file under
// /usr/include (split into shards so that ctest runs them side by side) and
// over HTML, COBOL and Visual Basic project files made here.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TextTestSupport.h"

namespace LosslessTokenizingTestLocal {

namespace {

const char* const kTokenizers[] = {"LineTokenizerC",      "LineTokenizerCpp", "LineTokenizerJava",
                                   "LineTokenizerCSharp", "LineTokenizerTavrel", "TokenizerCpp",
                                   "TokenizerText",       "TokenizerSQL",     "TokenizerVbp"};
constexpr int kShards = 8;

const std::vector<std::filesystem::path>& systemHeaders() {
    static const std::vector<std::filesystem::path> s_files = [] {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator("/usr/include", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && !it->is_symlink(error)) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }();
    return s_files;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The first line where the tokens and the text part, for the message.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) at++;
    size_t lineStart = expected.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    auto lineOf = [lineStart](const std::string& text) {
        size_t end = text.find('\n', lineStart);
        return text.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
    };
    return "text:   [" + lineOf(expected) + "]\ntokens: [" + lineOf(actual) + "]";
}

// Empty when the tokens give the text back, else what differs; "refused"
// when the line reader does not take the bytes.
std::string checkText(const char* tokenizerName, const std::string& bytes) {
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer(tokenizerName);
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, bytes);
    if (!tokenized) return "refused";
    std::string expected = roundtrip::linesText(roundtrip::readerLines(bytes));
    std::string actual = roundtrip::tokensText(tokenized->getDictionary(), tokenized->getTokenArray());
    return expected == actual ? std::string() : firstDifference(expected, actual);
}

struct Shard {
    const char* tokenizer;
    int index;
};

class SystemHeadersTest : public testing::TestWithParam<Shard> {};

TEST_P(SystemHeadersTest, TokensGiveEveryHeaderBack) {
    const auto& files = systemHeaders();
    if (files.empty()) FAIL() << "no /usr/include (scripts/setup.sh installs it)";
    int checked = 0;
    int refused = 0;
    for (size_t i = GetParam().index; i < files.size(); i += kShards) {
        std::string problem = checkText(GetParam().tokenizer, readFile(files[i]));
        if (problem == "refused") {
            refused++;
            continue;
        }
        checked++;
        EXPECT_EQ(problem, "") << files[i];
        if (!problem.empty()) break;
    }
    // Nearly every header is plain text the line reader takes.
    EXPECT_GT(checked, 20 * refused);
}

std::vector<Shard> shards() {
    std::vector<Shard> all;
    for (const char* tokenizer : kTokenizers)
        for (int i = 0; i < kShards; i++) all.push_back(Shard{tokenizer, i});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Shards, SystemHeadersTest, testing::ValuesIn(shards()),
                         [](const testing::TestParamInfo<Shard>& info) {
                             return std::string(info.param.tokenizer) + "_" + std::to_string(info.param.index);
                         });

// Files of the other languages the tokenizers meet, written as their own
// tools write them (CR LF line ends included).
const char* const kHtml =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n"
    "<html><head><title>Caf&eacute; &amp; bar</title>\r\n"
    "<!-- a comment -- with -- dashes -->\r\n"
    "<script type=\"text/javascript\">if (a < b && c) { d = 'x\\'y'; } // done</script>\r\n"
    "<style>body { font: 12px/1.5 \"Helvetica\"; }</style></head>\r\n"
    "<body bgcolor=#ffffff onload='init()'><p align=center>Text<br>\tmore &#169; &nbsp;<img src=\"a.gif\" "
    "alt=\"\"></p>\r\n"
    "<pre>  /* not a comment\r\n  still pre */ </pre>\r\n"
    "</body></html>";

const char* const kCobol =
    "000100 IDENTIFICATION DIVISION.                                         PAY00010\n"
    "000200 PROGRAM-ID. PAYROLL.\n"
    "000300*THIS LINE IS A COMMENT WITH 'QUOTES' AND \"MORE\n"
    "000400 DATA DIVISION.\n"
    "000500 WORKING-STORAGE SECTION.\n"
    "000600 01  WS-NAME          PIC X(20) VALUE 'IT''S A NAME'.\n"
    "000700 01  WS-AMOUNT        PIC S9(7)V99 COMP-3 VALUE -12.50.\n"
    "000800 PROCEDURE DIVISION.\n"
    "000900 MAIN-PARA.\n"
    "001000     MOVE \"UNCLOSED TO WS-NAME\n"
    "001100-    \"CONTINUED\".\n"
    "001200     IF WS-AMOUNT >= 100 AND NOT = 0 DISPLAY 'BIG' END-IF.\n"
    "001300     STOP RUN.\n";

const char* const kVbp =
    "Type=Exe\r\n"
    "Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#..\\..\\WINDOWS\\System32\\stdole2.tlb#OLE "
    "Automation\r\n"
    "Object={831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0; MSCOMCTL.OCX\r\n"
    "Form=frmMain.frm\r\n"
    "Module=modUtil; modUtil.bas\r\n"
    "Class=CWidget; CWidget.cls\r\n"
    "Startup=\"frmMain\"\r\n"
    "HelpFile=\"\"\r\n"
    "Title=\"My \"\"Quoted\"\" App\r\n"
    "Command32=\"\"\r\n"
    "Name=\"Project1\"\r\n"
    "MajorVer=1\r\n"
    "CompatibleMode=\"0\"\r\n"
    "[MS Transaction Server]\r\n"
    "AutoRefresh=1\r\n";

const char* const kVbg =
    "VBGROUP 5.0\r\n"
    "StartupProject=App\\App.vbp\r\n"
    "Project=Lib\\Lib.vbp\r\n";

const char* const kVbw =
    "frmMain = 22, 22, 800, 600, Z, 88, 88, 860, 660, C\r\n"
    "modUtil = 0, 0, 0, 0, C\r\n";

struct SampleCase {
    const char* name;
    const char* text;
};

const SampleCase s_samples[] = {
    {"Html", kHtml}, {"Cobol", kCobol}, {"Vbp", kVbp}, {"Vbg", kVbg}, {"Vbw", kVbw},
};

class SampleFilesTest : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleFilesTest, EveryTokenizerGivesTheFileBack) {
    for (const char* tokenizer : kTokenizers) EXPECT_EQ(checkText(tokenizer, GetParam().text), "") << tokenizer;
}

// A block comment still open where the text ends keeps every line after
// it, the blank ones too (the fuzzer's finding: "/* ...};\n\n" lost a line).
TEST(UnclosedCommentTest, EveryLineAfterItComesBack) {
    const char* const texts[] = {
        "/* open};\n\n", "/* open\n", "/* open\n\n\n", "int x; /* open\r\n\r\n", "/* open\n\nlast",
        "/*\n\n", "a\n/* b\r\n\r\n", "/* open\r",
    };
    for (const char* tokenizer : kTokenizers)
        for (const char* text : texts) EXPECT_EQ(checkText(tokenizer, text), "") << tokenizer << " [" << text << "]";
}

INSTANTIATE_TEST_SUITE_P(Files, SampleFilesTest, testing::ValuesIn(s_samples),
                         [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace LosslessTokenizingTestLocal
