// The text tokenizers on small texts: which tokens each makes of a line,
// by kind, id and text. Each text ends without a line end, so the last
// token is the one new line the line reader's last line gets.
#include "TextTestSupport.h"

#include <atomic>
#include <thread>

#include "text/TokenizerText.h"

namespace TextTokenizerTestLocal {

namespace {

using texttest::describeAll;
using texttest::makeTokenizer;

// One row of the table: a text, the tokenizer that cuts it and the tokens expected, written the
// way texttest::describe() writes them.
struct TokenCase {
    const char* name;
    // A class name that registerTextClasses() makes known; for another one the test stops at its
    // first assertion.
    const char* tokenizer;
    const char* text;
    // False leaves out the "ws" entries alone. New lines and line continuations stay in the list,
    // which is why the rows end in "nl" either way.
    bool withWhiteSpace;
    // Compared as exact strings. Keywords and operators show just their id, identifiers their id
    // and text, and literals their text.
    std::vector<std::string> tokens;
};

// Identifiers are numbered from 66 in the order they are first met, and a word met again keeps its
// number: "x y x" gives 66, 67, 66. A comment over several lines differs by tokenizer: the line
// tokenizers cut it into a first (c12), middle (c13) and last (c14) piece with new lines between,
// while TokenizerCpp makes one c10 whose lines are joined by "\r\n". The longest operator wins, so
// "..." is one token (op27), but ".." is op25 twice.
const TokenCase s_cases[] = {
    // C family.
    {"CppCommentOnOneLine", "LineTokenizerCpp", "a /* b */ c", false, {"id66 a", "c10 /* b */", "id67 c", "nl"}},
    {"CommentOverThreeLines", "LineTokenizerCpp", "a /* b\nc\nd */ e", true,
     {"id66 a", "ws", "c12 /* b", "nl", "c13 c", "nl", "c14 d */", "ws", "id67 e", "nl"}},
    {"WholeFileCommentIsOneToken", "TokenizerCpp", "a /* b\nc\nd */ e", false,
     {"id66 a", "c10 /* b\r\nc\r\nd */", "id67 e", "nl"}},
    {"WholeFileCommentRunsToTheEnd", "TokenizerCpp", "x /* open\nstill", false, {"id66 x", "c10 /* open\r\nstill", "nl"}},
    {"EscapedQuoteStaysInTheString", "LineTokenizerC", "s = \"a\\\"b\";", false,
     {"id66 s", "op39", "str \"a\\\"b\"", "op34", "nl"}},
    {"LoneQuoteIsAnOperator", "LineTokenizerC", "x \" y", false, {"id66 x", "op3", "id67 y", "nl"}},
    {"CommentAfterLoneQuote", "LineTokenizerC", "\" /* c */", false, {"op3", "c10 /* c */", "nl"}},
    {"CommentInsideAString", "LineTokenizerC", "\"/* no */\"", false, {"str \"/* no */\"", "nl"}},
    {"CharacterLiteral", "LineTokenizerC", "c = '\\'';", false, {"id66 c", "op39", "chr '\\''", "op34", "nl"}},
    {"IncludeInC", "LineTokenizerC", "#include <a.h>", false,
     {"pre8", "op35", "id66 a", "op25", "id67 h", "op41", "nl"}},
    {"IncludeInJava", "LineTokenizerJava", "#include", false, {"prestr #include", "nl"}},
    {"HashBeforeABlank", "LineTokenizerC", "# define", false, {"prestr #", "id66 define", "nl"}},
    {"HashHashIsAnOperator", "LineTokenizerC", "a##b", false, {"id66 a", "op5", "id67 b", "nl"}},
    {"FinallyInJava", "LineTokenizerJava", "finally", false, {"kw33", "nl"}},
    {"FinallyInC", "LineTokenizerC", "finally", false, {"id66 finally", "nl"}},
    {"AsmSpellingsInC", "LineTokenizerC", "__asm _asm asm", false, {"kw12", "kw12", "kw12", "nl"}},
    {"AsmSpellingsInCpp", "LineTokenizerCpp", "__asm", false, {"kw12", "nl"}},
    {"CSharpIdentifiersStartAt66", "LineTokenizerCSharp", "sealed Widget", false, {"kw82", "id66 Widget", "nl"}},
    {"LineCommentIsAnOperator", "LineTokenizerCpp", "x // y", false, {"id66 x", "op30", "id67 y", "nl"}},
    // A "/*" or '"""' after "//" is the line comment's: the next line is code.
    {"CommentOpenerInLineComment", "LineTokenizerJava", "a // b /* c\nd", false,
     {"id66 a", "op30", "id67 b", "op28", "op14", "id68 c", "nl", "id69 d", "nl"}},
    // An escaped quote does not close a text block; an escaped backslash
    // before the quotes does not keep it open.
    {"EscapedQuotesInTextBlock", "LineTokenizerJava", "\"\"\"\na \\\"\"\" b \\\\\"\"\" c", false,
     {"str \"\"\"\r\na \\\"\"\" b \\\\\"\"\"", "id66 c", "nl"}},
    {"TextBlockQuotesInLineComment", "LineTokenizerJava", "// \"\"\"\nx", false,
     {"op30", "str \"\"", "op3", "nl", "id66 x", "nl"}},
    {"LongestOperatorWins", "LineTokenizerJava", "a>>>=b...c", false,
     {"id66 a", "op46", "id67 b", "op27", "id68 c", "nl"}},
    {"TwoDotsAreTwoOperators", "LineTokenizerC", "..", false, {"op25", "op25", "nl"}},
    {"BackslashContinuesALine", "LineTokenizerC", "a \\\nb", false, {"id66 a", "cont", "nl", "id67 b", "nl"}},
    {"BackslashInsideALine", "LineTokenizerC", "a \\ b", false, {"id66 a", "op50", "id67 b", "nl"}},
    {"WordsMetAgainKeepTheirIds", "LineTokenizerC", "x y x", false, {"id66 x", "id67 y", "id66 x", "nl"}},
    {"NumbersRunOverLetters", "LineTokenizerC", "0x1Fu 1.5", false, {"num 0x1Fu", "num 1", "op25", "num 5", "nl"}},

    // The object-definition language.
    {"TavrelStringKeyword", "LineTokenizerTavrel", "string String Time TimeStamp", false,
     {"kw88", "id66 String", "id67 Time", "id68 TimeStamp", "nl"}},
    {"TavrelHasNoStatements", "LineTokenizerTavrel", "if while #include", false,
     {"id66 if", "id67 while", "prestr #include", "nl"}},
    {"TavrelFieldAttribute", "LineTokenizerTavrel", "notNull", false, {"kw102", "nl"}},
    {"NotNullInC", "LineTokenizerC", "notNull", false, {"id66 notNull", "nl"}},

    // Plain text and SQL.
    {"PlainTextSentence", "TokenizerText", "a, b.", true, {"id66 a", "op19", "ws", "id67 b", "op25", "nl"}},
    {"PlainTextHasNoComments", "TokenizerText", "/* it's */", false, {"op29", "id66 it", "op11", "id67 s", "op60", "nl"}},
    {"PlainTextRepeats", "TokenizerText", "to be or not to be", false,
     {"id66 to", "id67 be", "id68 or", "id69 not", "id66 to", "id67 be", "nl"}},
    {"PlainTextBackslashAtLineEnd", "TokenizerText", "a\\", false, {"id66 a", "op50", "nl"}},
    {"SqlKeywordsInUpperCase", "TokenizerSQL", "SELECT select", false, {"kw3", "id66 select", "nl"}},
    {"SqlPunctuationIsWords", "TokenizerSQL", "a, b; 'x'", false,
     {"id66 a", "id67 ,", "id68 b", "id69 ;", "id70 '", "id71 x", "id70 '", "nl"}},
    {"SqlOperators", "TokenizerSQL", "a>=1", false, {"id66 a", "op42", "num 1", "nl"}},

    // Visual Basic projects.
    {"VbpForm", "TokenizerVbp", "Form=Form1.frm", false, {"kw1", "op39", "id66 Form1", "op25", "id67 frm", "nl"}},
    {"VbpQuotedName", "TokenizerVbp", "Name=\"Project 1\"", false, {"id66 Name", "op39", "str \"Project 1\"", "nl"}},
    {"VbpUnclosedQuote", "TokenizerVbp", "Name=\"Project 1", false,
     {"id66 Name", "op39", "op3", "id67 Project", "num 1", "nl"}},
    {"VbpReference", "TokenizerVbp", "Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#stdole2.tlb", false,
     {"kw4", "op39", "id66 *", "id67 \\", "id68 G", "op54", "num 00020430-0000-0000-C000-000000000046", "op58",
      "id69 #", "num 2", "op25", "num 0", "id69 #", "num 0", "id69 #", "id70 stdole2", "op25", "id71 tlb", "nl"}},
    {"VbpKeywordCase", "TokenizerVbp", "FORM form Form", false, {"id66 FORM", "id67 form", "kw1", "nl"}},
    {"VbpWordCharacters", "TokenizerVbp", "my-name_x _", false, {"id66 my-name_x", "id67 _", "nl"}},
};

// Adds nothing to the base class; it exists to carry the row and to give the tests their suite
// name.
class TextTokenizerTest : public testing::TestWithParam<TokenCase> {};

// Checks each row twice: the list of descriptions, then the text put together again from the
// tokens. The second check works on the whole token array, so white space a row leaves out of its
// list is still covered. It compares with the reader's lines rather than the raw literal, because
// line ends may come out in another form than the "\n" written in the row.
TEST_P(TextTokenizerTest, CutsTheText) {
    const TokenCase& c = GetParam();
    // A new tokenizer for each row, with a dictionary that has met no words yet. With a shared one
    // the identifier numbers would depend on the rows run before.
    SmartObject<Tokenizer> tokenizer = makeTokenizer(c.tokenizer);
    ASSERT_TRUE(tokenizer) << c.tokenizer;
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, c.text);
    ASSERT_TRUE(tokenized);
    EXPECT_EQ(describeAll(tokenized, c.withWhiteSpace), c.tokens);
    // Whatever the tokens, they give the text back.
    EXPECT_EQ(roundtrip::tokensText(tokenized->getDictionary(), tokenized->getTokenArray()),
              roundtrip::linesText(roundtrip::readerLines(c.text)));
}

// The row's name becomes the last part of the test's name, so it must be unique in the table and
// made of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Texts, TextTokenizerTest, testing::ValuesIn(s_cases),
                         [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

// The block-comment state belongs to one tokenizer and one file.
TEST(TextTokenizerTest, CommentStateCarriesOverLinesOnly) {
    // One tokenizer is used for both texts on purpose: its state after each of them is what is
    // looked at.
    SmartObject<Tokenizer> tokenizer = makeTokenizer("LineTokenizerC");
    // The cast is unchecked, so the class named above has to be one derived from
    // LineTokenizerCode.
    auto* line = static_cast<LineTokenizerCode*>(tokenizer.get());
    EXPECT_EQ(line->m_inComment, 0);
    roundtrip::tokenize(tokenizer, "/* open");
    EXPECT_EQ(line->m_inComment, 1);
    // This text has a closer but no opener, so no comment may be open once it is through.
    roundtrip::tokenize(tokenizer, "still */ x");
    EXPECT_EQ(line->m_inComment, 0);
}

// Every tokenizer the tokenize action names is made by its class name with
// a dictionary of its own, whose identifiers start at 66.
TEST(TextTokenizerTest, TokenizersAreMadeByNameWithTheirOwnDictionaries) {
    for (const char* name : {"LineTokenizerC", "LineTokenizerCpp", "LineTokenizerJava", "LineTokenizerCSharp",
                             "LineTokenizerTavrel", "TokenizerCpp", "TokenizerText", "TokenizerSQL", "TokenizerVbp"}) {
        // Two of each kind, to tell what belongs to a single tokenizer from what its class shares.
        SmartObject<Tokenizer> first = makeTokenizer(name);
        SmartObject<Tokenizer> second = makeTokenizer(name);
        // Both are dereferenced below, so a name that makes nothing has to end the test here.
        ASSERT_TRUE(first && second) << name;
        ASSERT_NE(first->getDictionary(), nullptr) << name;
        // Words are numbered per dictionary. If two tokenizers shared one, the words of one text
        // would shift the identifier numbers of another.
        EXPECT_NE(first->getDictionary(), second->getDictionary()) << name;
        // The keyword and operator tables, in contrast, are the very same objects in both
        // dictionaries, so a dictionary must not change or free them as if they were its own.
        EXPECT_EQ(first->getDictionary()->getKeywords(), second->getDictionary()->getKeywords()) << name;
        EXPECT_EQ(first->getDictionary()->getOperators(), second->getDictionary()->getOperators()) << name;
        // No text has been cut yet and this word is no keyword of any of the languages, so it
        // takes the first free identifier number.
        Token word = first->getDictionary()->getToken(String("someWord"));
        EXPECT_TRUE(word.isIdentifier()) << name;
        EXPECT_EQ(word.id(), 66u) << name;
    }
}

// Text tokenizers made on several threads at once, the process's first among
// them (the worker tokenizes a big file while the window opens a small one),
// share one keyword and operator table that none of them may free.
TEST(TextTokenizerTest, TextTokenizersMadeOnManyThreadsShareTheirTables) {
    // Has to run before the threads start: its guard is a plain static bool, which is not made for
    // several threads calling at once.
    texttest::registerTextClasses();
    const char* text = "the word, and (more)";
    // The threads just count what went wrong; the one expectation on it is checked after they have
    // ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Eight threads with 400 rounds each make and release 3200 tokenizers.
    for (int t = 0; t < 8; ++t) {
        // The counter is captured by reference, which holds because the threads are joined before
        // it goes out of scope. The text is a pointer to a literal and can be copied freely.
        threads.emplace_back([&wrong, text] {
            // Tokenizer and tokens are released at the end of each round, so some threads let go
            // of the shared tables while others are just taking them up.
            for (int i = 0; i < 400; ++i) {
                // Made directly instead of through makeTokenizer(), so the threads stay away from
                // the registration and its guard.
                SmartObject<Tokenizer> tokenizer = makeObject<TokenizerText>();
                SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
                // The null check comes first, so a failed round is counted without touching its
                // dictionary.
                if (!tokenized ||
                    roundtrip::tokensText(tokenized->getDictionary(), tokenized->getTokenArray()) !=
                        roundtrip::linesText(roundtrip::readerLines(text)))
                    ++wrong;
            }
        });
    }
    // Destroying a std::thread that is still joinable ends the program, and the counter is final
    // only once all have been joined.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Made after the threads' tokenizers are gone: had one of them freed the shared operator
    // table, this one would no longer find it whole, with the class expected below.
    SmartObject<Tokenizer> last = makeObject<TokenizerText>();
    EXPECT_EQ(last->getDictionary()->getOperators()->getClass(), &EnglishOperators::s_class);
}

}  // namespace

}  // namespace TextTokenizerTestLocal
