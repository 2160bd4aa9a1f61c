/*
 * Checks the way from text to tokens and back. A tokenizer splits a row, or reads a stream into
 * one flat TokenArray in which a new-line token closes each row; words get their ids from the
 * tokenizer's dictionary. TokenizeObject keeps that array together with its tokenizer, and
 * RowTokenizer cuts it into rows, groups comment tokens and writes the rows back with CR LF. Many
 * tests compare the compact text made by describe, which needs the dictionary the tokens were made
 * with.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CTokenizer.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "token/Tokenizer.h"

namespace TokenizerTestLocal {

namespace {

std::string textTokenizer(const String& s) { return std::string(s.data(), s.length()); }

typedef SmartInterface<IGrowableByteArray, &IID_IGrowableByteArray> GrowablePtr;

// A byte-array stream holding the text, read from its start.
InputStreamPtr streamOf(const std::string& data) {
    // One object serves both sides: the text goes in through the output interface, and the same
    // object is then returned as an input stream.
    OutputStreamPtr out = newByteArrayStream();
    out->write(reinterpret_cast<const unsigned char*>(data.data()), 0, static_cast<int>(data.size()));
    return InputStreamPtr(out.get());
}

std::string bytesOfTokenizer(OutputStream* out) {
    GrowablePtr bytes(out);
    if (bytes->getLength() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes->getData()), bytes->getLength());
}

// A tokenizer whose operators a test lists as text and id.
class OperatorTokenizer : public Tokenizer {
public:
    // Operators may use ids 1 to 65 and identifiers are numbered from 66, so the ids a test lists
    // have to stay in the first range. The keyword dictionary is empty, which is why words come
    // out as identifiers here.
    OperatorTokenizer(std::initializer_list<std::pair<const char*, int>> operators, char continuation = 0) {
        SmartObject<TokenDictionary> words = makeObject<TokenDictionary>();
        SmartObject<OperatorDictionary> ops = makeObject<OperatorDictionary>();
        ops->setIdRange(1, 65);
        for (const auto& op : operators) ops->addKeyword(String(op.first), op.second);
        words->setOperators(ops);
        words->setKeywords(makeObject<KeywordDictionary>());
        words->getIdentifiers()->setIdRange(66, -1);
        setDictionary(words);
        m_continuationChar = continuation;
    }
    RowStringTokenizer& scanner() { return m_rowTokenizer; }
};

// Each token as its kind and text: "op12", "id:a", "ws", "num:1", "nl",
// "cont", "group30[...]".
std::string describe(TokenDictionary* d, const Token& t) {
    // Groups are handled first and by recursion, so nested ones print their own type and content.
    // Operators print as ids because the tests fix those in their tables.
    if (TokenArray* g = t.getTokenGroup()) {
        std::string out = "group" + std::to_string(g->getType()) + "[";
        for (int i = 0; i < g->size(); ++i) out += (i ? " " : "") + describe(d, g->at(i));
        return out + "]";
    }
    if (t.isOperator()) return "op" + std::to_string(t.id());
    if (t.isIdentifier()) return "id:" + textTokenizer(d->toString(t));
    if (t.isKeyword()) return "kw:" + textTokenizer(d->toString(t));
    if (t.isWhiteSpace()) return "ws";
    if (t.isNumber()) return "num:" + textTokenizer(d->toString(t));
    if (t.isNewLine()) return "nl";
    if (t.isLineContinuation()) return "cont";
    if (t.isCommentType()) return "comment:" + textTokenizer(d->toString(t));
    if (t.isString() || t.isChar()) return "str:" + textTokenizer(d->toString(t));
    return "?";
}

std::string describe(TokenDictionary* d, const TokenArray* tokens) {
    std::string out;
    for (int i = 0; i < tokens->size(); ++i) out += (i ? " " : "") + describe(d, tokens->at(i));
    return out;
}

std::string tokenizeRow(Tokenizer& tokenizer, const char* row) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokenizer.tokenizeRow(String(row), tokens);
    return describe(tokenizer.getDictionary(), tokens);
}

// The longest listed operator wins, so four plus signs give op12 and then op10. The gap table has
// + and +++ but not ++, so two signs have to fall back to two single operators. The backslash is a
// continuation at the end of the row and a word of its own elsewhere. For the default tokenizer a
// comma is a word too, as is the byte 0xE9.
TEST(TokenizerTest, RowsIntoTokens) {
    OperatorTokenizer chain({{"+", 10}, {"++", 11}, {"+++", 12}}, '\\');
    OperatorTokenizer gap({{"+", 10}, {"+++", 12}});
    SmartObject<TokenizerDefault> plain = makeObject<TokenizerDefault>();
    struct Case {
        Tokenizer* tokenizer;
        const char* row;
        const char* expected;
    } cases[] = {
        {&chain, "+++a", "op12 id:a nl"},
        {&chain, "++1", "op11 num:1 nl"},
        {&chain, "++++", "op12 op10 nl"},
        {&chain, "a \\", "id:a ws cont nl"},
        {&chain, "a\\b", "id:a id:\\ id:b nl"},
        {&gap, "++", "op10 op10 nl"},
        {&gap, "++x", "op10 op10 id:x nl"},
        {plain, "ab cd", "id:ab ws id:cd nl"},
        {plain, "", "nl"},
        {plain, "a,b", "id:a id:, id:b nl"},
        {plain, "_x1 9lives \t", "id:_x1 ws num:9lives ws nl"},
        {plain, "caf\xe9", "id:caf id:\xe9 nl"},
    };
    for (const Case& c : cases) EXPECT_EQ(tokenizeRow(*c.tokenizer, c.row), c.expected) << c.row;
    // The punctuation went into the identifiers.
    EXPECT_TRUE(plain->getDictionary()->getIdentifiers()->findKeyword(String(",")));
}

// The functions that find an end return the index of the last matching character and not the one
// after it: ab_9 ends at 3, and the position moves to 4. When nothing matches, the result is one
// less than the start, here 4 for a start at 5.
TEST(TokenizerTest, ScannerRuns) {
    OperatorTokenizer tokenizer({});
    RowStringTokenizer& scanner = tokenizer.scanner();
    scanner.setNextRowString(String("ab_9 $x  42z"));
    EXPECT_EQ(scanner.findIdentifierEnd(), 3);
    EXPECT_EQ(scanner.getPosition(), 4);
    EXPECT_EQ(scanner.findIdentifierEnd(String("ab_9 $x"), 5), 4);  // '$' is no identifier character
    EXPECT_EQ(RowStringTokenizer::findWhiteSpaceEnd(String("ab_9 $x  42z"), 7), 8);
    EXPECT_EQ(RowStringTokenizer::findNumberEnd(String("ab_9 $x  42z"), 9), 10);
    EXPECT_EQ(RowStringTokenizer::findNumberEnd(String("42"), 0), 1);
    // The list of special characters replaces the one in use and isn't added to it, so once it is
    // $ the underscore no longer counts as part of an identifier.
    scanner.m_specialChars = String("$");
    EXPECT_EQ(scanner.findIdentifierEnd(String("ab_9 $x"), 5), 6);
    EXPECT_FALSE(scanner.isIdentifierCharacter('_'));
    EXPECT_FALSE(scanner.isIdentifierCharacter(0xE9));
    scanner.m_highCharsInIdentifiers = 1;
    EXPECT_TRUE(scanner.isIdentifierStartCharacter(0xE9));

    // Reading past the end gives 0 without moving, and going back stops at 0. A failed findString
    // moves to the end of the row, so the current token then covers the whole text.
    scanner.setNextRowString(String("xy"));
    EXPECT_EQ(scanner.nextChar(), 'x');
    EXPECT_EQ(scanner.nextChar(), 'y');
    EXPECT_EQ(scanner.nextChar(), 0);
    EXPECT_EQ(scanner.getPosition(), 2);
    scanner.goBackChar(5);
    EXPECT_EQ(scanner.getPosition(), 0);
    EXPECT_EQ(scanner.findString(String("y")), 1);
    EXPECT_EQ(scanner.getPosition(), 2);
    scanner.setNextRowString(String("xy"));
    EXPECT_EQ(scanner.findString(String("q")), -1);
    EXPECT_EQ(scanner.getPosition(), 2);
    EXPECT_EQ(textTokenizer(scanner.getToken()), "xy");
}

// Where the quote is its own escape, a doubled quote is text: the first row skips the pair at 2
// and 3 and closes at 5. An escaped backslash doesn't escape the quote after it, so the fourth row
// closes at 4. On failure the position stays at 1, behind the opening quote, whereas findString
// moves to the end.
TEST(TokenizerTest, FindCharacterHonoursEscapes) {
    struct Case {
        char escape;
        const char* row;  // scanning starts after the opening quote at 0
        int closing;
    } cases[] = {
        {'"', "\"a\"\"b\" c", 5},
        {'"', "\"ab\"", 3},
        {'\\', "\"a\\\"b\" c", 5},
        {'\\', "\"a\\\\\" c", 4},
        {0, "\"a\\\"b", 3},
        {'\\', "\"never", -1},
        {'"', "\"a\"\"", -1},
    };
    for (const Case& c : cases) {
        OperatorTokenizer tokenizer({});
        RowStringTokenizer& scanner = tokenizer.scanner();
        scanner.m_escapeChar = c.escape;
        scanner.setNextRowString(String(c.row));
        scanner.nextChar();
        EXPECT_EQ(scanner.findCharacter('"'), c.closing) << c.row;
        EXPECT_EQ(scanner.getPosition(), c.closing < 0 ? 1 : c.closing + 1) << c.row;
    }
}

// The result counts rows and not line feeds: a final line feed opens one more, empty row, so two
// line feeds make 3. It agrees with the number of new-line tokens except for the zero byte, where
// -1 reports that the text wasn't read to its end although the row before it got its token.
TEST(TokenizerTest, TokenizeFileCountsLines) {
    struct Case {
        std::string input;
        int lines;
        int newLines;
    } cases[] = {
        {"a\nb\n", 3, 3},
        {"a\nb", 2, 2},
        {"", 1, 1},
        {std::string("a\0b", 3), -1, 1},  // a zero byte ends the text; a byte is left
    };
    for (const Case& c : cases) {
        SmartObject<TokenizerDefault> tokenizer = makeObject<TokenizerDefault>();
        SmartObject<TokenArray> tokens = makeObject<TokenArray>();
        InputStreamPtr in = streamOf(c.input);
        EXPECT_EQ(tokenizer->tokenizeFile(in, tokens), c.lines);
        int newLines = 0;
        for (int i = 0; i < tokens->size(); ++i) newLines += tokens->at(i).isNewLine();
        EXPECT_EQ(newLines, c.newLines);
    }

    // Stray escape and delete bytes are text: each is a word of its own
    // that keeps its byte, and the lines after it are read.
    SmartObject<TokenizerDefault> tokenizer = makeObject<TokenizerDefault>();
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    EXPECT_EQ(tokenizer->tokenizeFile(streamOf("ok\nbad\x1b x\x7f\nend\n"), tokens), 4);
    EXPECT_EQ(describe(tokenizer->getDictionary(), tokens), "id:ok nl id:bad id:\x1b ws id:x id:\x7f nl id:end nl nl");
}

// A block comment that runs over lines is one token, with the break inside it stored as CR LF.
// Since rows are counted, the first input gives 2: the two lines joined by the comment, and the
// empty last row. A comment still open at the end keeps its text. A continuation doesn't join
// rows; its token is followed by a normal new-line token.
TEST(TokenizerTest, MultiLineConstructsReadFurtherLines) {
    struct Case {
        std::string input;
        int lines;
        const char* expected;
    } cases[] = {
        {"int a; /* one\ntwo */ b\n", 2,
         "kw:int ws id:a op27 ws comment:/* one\r\ntwo */ ws id:b nl nl"},
        {"x /* never\nends", 1, "id:x ws comment:/* never\r\nends nl"},
        {"s = \"q\\\"uote\"; c = 'x'; // rest\n", 2,
         "id:s ws op6 ws str:\"q\\\"uote\" op27 ws id:c ws op6 ws str:'x' op27 ws comment:// rest nl nl"},
        {"#define A \\\n  1\n", 3, "op45 kw:define ws id:A ws cont nl ws num:1 nl nl"},
    };
    for (const Case& c : cases) {
        CTokenizer tokenizer;
        SmartObject<TokenArray> tokens = makeObject<TokenArray>();
        EXPECT_EQ(tokenizer.tokenizeFile(streamOf(c.input), tokens), c.lines) << c.input;
        EXPECT_EQ(describe(tokenizer.getDictionary(), tokens), c.expected);
    }
}

// Operators 29 and 60 delimit block comments, as a language's table fixes.
OperatorTokenizer* commentTokenizer() {
    // The caller takes over the new object's first reference, which is why the tests pass the
    // result to adopt.
    return new OperatorTokenizer({{"/*", 29}, {"*/", 60}, {"+", 1}});
}

TEST(RowTokenizerTest, SetTokensGroupsCommentsPerRow) {
    SmartObject<OperatorTokenizer> tokenizer = SmartObject<OperatorTokenizer>::adopt(commentTokenizer());
    SmartObject<TokenizeObject> object = makeObject<TokenizeObject>();
    EXPECT_EQ(object->tokenizeFile(streamOf("a /* b\nc\nd */ e\n"), tokenizer), 4);
    EXPECT_EQ(object->getDictionary(), tokenizer->getDictionary());

    // The tokenizer leaves the comment marks as plain operators; setTokens does the grouping. A
    // group doesn't cross rows, so the open comment goes on as a new group of type 30 in the
    // following rows until operator 60 closes it. Row 1 lies inside the comment and has type 255,
    // against 0 for row 0.
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokens(object);
    ASSERT_EQ(rows->getRowCount(), 4);
    TokenDictionary* d = rows->getDictionary();
    const char* expected[] = {
        "id:a ws group30[op29 ws id:b] nl",
        "group30[id:c] nl",
        "group30[id:d ws op60] ws id:e nl",
        "nl",
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(describe(d, rows->getRowTokens(i)), expected[i]) << i;
    EXPECT_EQ(rows->getRowTokens(0)->getType(), 0);
    EXPECT_EQ(rows->getRowTokens(1)->getType(), 255);
    EXPECT_EQ(textTokenizer(rows->getRowString(2)), "d */ e");  // a comment group's texts run together
    EXPECT_EQ(rows->getRowTokens(4), nullptr);
    EXPECT_EQ(textTokenizer(rows->getRowString(4)), "");
    EXPECT_FALSE(rows->isModified());

    // No tokenizer: -1 and nothing changes.
    EXPECT_EQ(object->tokenizeFile(streamOf("x"), nullptr), -1);
    EXPECT_EQ(object->getTokenizer(), tokenizer.get());
}

// The rows split apart from the holding of the tokenizer (as on a worker)
// are the rows setTokens makes, and the split leaves the counts of the
// tokenizer and dictionary, shared with the tokens' other holders, alone.
TEST(RowTokenizerTest, SplitRowsCountsNeitherTokenizerNorDictionary) {
    SmartObject<OperatorTokenizer> tokenizer = SmartObject<OperatorTokenizer>::adopt(commentTokenizer());
    SmartObject<TokenizeObject> object = makeObject<TokenizeObject>();
    ASSERT_EQ(object->tokenizeFile(streamOf("a /* b\nc\nd */ e\n"), tokenizer), 4);
    SmartObject<RowTokenizer> whole = makeObject<RowTokenizer>();
    whole->setTokens(object);

    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->holdTokenizerOf(object);
    EXPECT_EQ(rows->getTokenizer(), tokenizer.get());
    EXPECT_EQ(rows->getDictionary(), object->getDictionary());
    // The counts are taken after holdTokenizerOf, so a difference found afterwards can come from
    // splitRows alone.
    const int tokenizerCount = tokenizer->getRefCount();
    const int dictionaryCount = object->getDictionary()->getRefCount();
    rows->splitRows(object->getTokenArray());
    EXPECT_EQ(tokenizer->getRefCount(), tokenizerCount);
    EXPECT_EQ(object->getDictionary()->getRefCount(), dictionaryCount);
    ASSERT_EQ(rows->getRowCount(), whole->getRowCount());
    for (int i = 0; i < rows->getRowCount(); ++i)
        EXPECT_EQ(describe(rows->getDictionary(), rows->getRowTokens(i)), describe(whole->getDictionary(), whole->getRowTokens(i))) << i;
}

TEST(RowTokenizerTest, SetRowStringGroupsTheComment) {
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokenizer(SmartObject<OperatorTokenizer>::adopt(commentTokenizer()));
    struct Case {
        const char* row;
        bool open;
        const char* expected;
    } cases[] = {
        {"x /* y */z", false, "id:x ws group30[op29 ws id:y ws op60] id:z nl"},
        {"x /* y", true, "id:x ws group30[op29 ws id:y] nl"},
        {"x + y", false, "id:x ws op1 ws id:y nl"},
        {"*/ x", false, "op60 ws id:x nl"},
    };
    // The result is true when the row ends with its comment still open. The calls replace row 0
    // one after the other, and the comment left open by the second must not reach into the third.
    // A closing mark without an open comment stays a plain operator.
    for (const Case& c : cases) {
        EXPECT_EQ(rows->setRowString(0, String(c.row), 0), c.open) << c.row;
        EXPECT_EQ(describe(rows->getDictionary(), rows->getRowTokens(0)), c.expected);
    }
    EXPECT_TRUE(rows->isModified());
    // Setting row 3 when one row exists extends the list to four. The rows skipped over are null,
    // so readers have to test for that.
    rows->setRowString(3, String("far"), 0);
    EXPECT_EQ(rows->getRowCount(), 4);
    EXPECT_EQ(rows->getRowTokens(2), nullptr);  // rows in between stay absent
}

// Writing puts CR LF after each row except an empty last one, which stands for the end of a text
// whose last line was closed. Rows "a" and "" thus write one line, whereas an empty first row
// still writes its line end.
TEST(RowTokenizerTest, EditsAndWriting) {
    struct Case {
        std::vector<const char*> rows;
        const char* written;
    } cases[] = {
        {{"a", "b"}, "a\r\nb\r\n"},
        {{"a", ""}, "a\r\n"},
        {{"", "b"}, "\r\nb\r\n"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
        rows->setTokenizer(makeObject<TokenizerDefault>());
        for (size_t i = 0; i < c.rows.size(); ++i) rows->setRowString(static_cast<int>(i), String(c.rows[i]), 0);
        OutputStreamPtr out = newByteArrayStream();
        EXPECT_TRUE(rows->writeStream(out));
        EXPECT_EQ(bytesOfTokenizer(out), c.written);
    }

    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokenizer(makeObject<TokenizerDefault>());
    rows->tokenizeStream(streamOf("one\ntwo\n"));
    EXPECT_EQ(rows->getRowCount(), 3);
    EXPECT_FALSE(rows->isModified());
    // An inserted row has no tokens at all, not even a new-line token, and pushes the following
    // rows down. Deleting row 7 of three is ignored.
    rows->insertRow(1);
    EXPECT_TRUE(rows->isModified());
    EXPECT_EQ(rows->getRowTokens(1)->size(), 0);
    EXPECT_EQ(textTokenizer(rows->getRowString(2)), "two");
    rows->deleteRow(1);
    rows->deleteRow(7);
    EXPECT_EQ(rows->getRowCount(), 3);
    OutputStreamPtr out = newByteArrayStream();
    rows->writeStream(out);
    EXPECT_EQ(bytesOfTokenizer(out), "one\r\ntwo\r\n");
}

TEST(RowTokenizerTest, WalkingAndSearching) {
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokenizer(makeObject<TokenizerDefault>());
    rows->tokenizeStream(streamOf("a b\nb\n\na"));
    TokenDictionary* d = rows->getDictionary();
    Token a = d->findToken(String("a"));
    Token b = d->findToken(String("b"));

    std::string hits;
    // The search begins after the given position, so index -1 includes the first token of row 0. A
    // hit moves pos and a miss leaves it alone, which lets the loop go from hit to hit and keeps
    // the last one.
    RowTokenizer::Pos pos{0, -1};
    while (rows->findNext(b, &pos)) hits += std::to_string(pos.m_rowIndex) + ":" + std::to_string(pos.m_tokenIndex) + " ";
    EXPECT_EQ(hits, "0:2 1:0 ");
    EXPECT_EQ(pos.m_rowIndex, 1);  // the last hit stays
    EXPECT_FALSE(rows->findNext(Token(), &pos));
    EXPECT_FALSE(rows->findNext(a, nullptr));

    // A holder with several tokens matches wherever one of them stands, so a and b together give
    // four hits in row order. An empty holder matches nothing.
    TokenGroup either;
    either.add(a);
    either.add(b);
    hits.clear();
    pos = RowTokenizer::Pos{0, -1};
    while (rows->findNext(either, &pos)) hits += std::to_string(pos.m_rowIndex) + ":" + std::to_string(pos.m_tokenIndex) + " ";
    EXPECT_EQ(hits, "0:0 0:2 1:0 3:0 ");
    EXPECT_FALSE(rows->findNext(TokenGroup(), &pos));

    std::string walked;
    pos = RowTokenizer::Pos{0, -1};
    // The walk crosses row ends by itself, including the row that holds just a new-line token, and
    // an invalid token marks its end.
    for (Token t = rows->nextToken(&pos); t.isValid(); t = rows->nextToken(&pos)) walked += describe(d, t) + " ";
    EXPECT_EQ(walked, "id:a ws id:b nl id:b nl nl id:a nl ");
}

// A real header read and written back through the tokens: every piece of
// text must come back as it was, line ends as CR LF.
TEST(RowTokenizerTest, SystemHeaderRoundTrip) {
    for (const char* path : {"/usr/include/stdio.h", "/usr/include/errno.h"}) {
        std::ifstream file(path, std::ios::binary);
        if (!file) FAIL() << path << " is not installed (scripts/setup.sh installs it)";
        std::stringstream content;
        content << file.rdbuf();
        std::string original = content.str();
        std::string expected;
        // Line feeds get a CR in front because the writer ends rows with CR LF whatever the input
        // had.
        for (char c : original) {
            if (c == '\n') expected += '\r';
            expected += c;
        }

        for (int kind = 0; kind < 2; ++kind) {
            SmartObject<Tokenizer> tokenizer;
            if (kind == 0) tokenizer = SmartObject<Tokenizer>(makeObject<TokenizerDefault>());
            else tokenizer = SmartObject<Tokenizer>(makeObject<CTokenizer>());
            SmartObject<TokenizeObject> object = makeObject<TokenizeObject>();
            EXPECT_GT(object->tokenizeFile(streamOf(original), tokenizer), 0);
            SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
            rows->setTokens(object);
            OutputStreamPtr out = newByteArrayStream();
            rows->writeStream(out);
            EXPECT_EQ(bytesOfTokenizer(out), expected) << path << " kind " << kind;
        }
    }
}

// Texts that end inside a construct still come back as they were: an
// unclosed literal keeps its last character, and an unclosed block comment
// at the end gains no line end.
TEST(RowTokenizerTest, UnclosedConstructsRoundTrip) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"\"ab", "\"ab\r\n"},
        {"'a", "'a\r\n"},
        {"x = \"abcd", "x = \"abcd\r\n"},
        {"\"\\\"", "\"\\\"\r\n"},
        {"\"ab\"", "\"ab\"\r\n"},
        {"/*", "/*\r\n"},
        {"/*\n", "/*\r\n"},
        {"/*\n\n", "/*\r\n\r\n"},
        {"a /* b\nc\n", "a /* b\r\nc\r\n"},
        {"/* a */\n", "/* a */\r\n"},
    };
    for (const Case& c : cases) {
        SmartObject<CTokenizer> tokenizer = makeObject<CTokenizer>();
        SmartObject<TokenizeObject> object = makeObject<TokenizeObject>();
        object->tokenizeFile(streamOf(c.text), tokenizer);
        SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
        rows->setTokens(object);
        OutputStreamPtr out = newByteArrayStream();
        rows->writeStream(out);
        EXPECT_EQ(bytesOfTokenizer(out), c.written) << c.text;
    }
}

// The token list and the tokenizer list run one after the other, before the
// exceptions; the scanner is not entered.
TEST(TokenRegistrationTest, ClassesInTheirFixedOrder) {
    IRuntime* runtime = globalRuntime();
    const char* const order[] = {"TokenArray",        "Keyword",   "Operator",        "KeywordDictionary",
                                 "OperatorDictionary", "TokenDictionary", "Tokenizer", "TokenizerDefault",
                                 "TokenizeObject",    "RowTokenizer", "Throwable"};
    int first = -1;
    // Positions are checked relative to TokenArray, so the number of classes registered before it
    // doesn't matter. From there the eleven names have to follow without a gap.
    for (int i = 0; i < runtime->getClassCount(); ++i)
        if (runtime->getClassAt(i)->getClassName().equals(String(order[0]))) first = i;
    ASSERT_GE(first, 0);
    for (int k = 0; k < 11; ++k) EXPECT_STREQ(runtime->getClassAt(first + k)->getClassName().c_str(), order[k]) << k;
    EXPECT_EQ(runtime->findClass(String("RowStringTokenizer")), nullptr);
    EXPECT_EQ(runtime->findClass(String("ObjectToken")), nullptr);
    // An object created by its class name alone already has a dictionary, without a call to
    // setDictionary.
    SmartObject<Tokenizer> made = createObjectAs<Tokenizer>(String("TokenizerDefault"));
    ASSERT_TRUE(made);
    EXPECT_NE(made->getDictionary(), nullptr);
    EXPECT_TRUE(runtime->isKindOf(made.get(), String("Tokenizer")));
}

}  // namespace

}  // namespace TokenizerTestLocal
