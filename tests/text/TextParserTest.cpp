// The parser framework driven by a small block parser over tokenized C:
// "{" opens a block, "}" closes it, every other token is a leaf.
#include "TextTestSupport.h"

namespace TextParserTestLocal {

namespace {

using roundtrip::BraceParser;

// The tokens are kept beside the tree so that a test can still turn a leaf's token back into text
// through their dictionary once the parse is over.
struct Parsed {
    SmartObject<TokenizeObject> tokenized;
    SmartObject<ObjectFileBlock> root;
};

// The caller owns the parser, so a test can look at its block stack, statement line and pending
// end after the parse. The cast leaves root null when parse() gave nothing or something other than
// a file block, so assert it before use.
Parsed parseText(BraceParser& parser, const std::string& text, const char* name = "file.c") {
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("LineTokenizerC");
    Parsed p;
    p.tokenized = roundtrip::tokenize(tokenizer, text);
    parser.m_tokenizeObject = p.tokenized;
    parser.m_name = String(name);
    SmartObject<Object> root = parser.parse();
    p.root = dynamic_cast<ObjectFileBlock*>(root.get());
    return p;
}

// Null when the child is a leaf, so the result also tells whether that child opened a block.
ObjectBlock* childBlock(ObjectBlock* block, int index) { return dynamic_cast<ObjectBlock*>(block->getChild(index)); }

TEST(TextParserTest, EmptyTextGivesAnEmptyNamedRoot) {
    BraceParser parser;
    Parsed p = parseText(parser, "", "empty.c");
    ASSERT_TRUE(p.root);
    EXPECT_FALSE(p.root->hasChildren());
    EXPECT_STREQ(p.root->getName().c_str(), "empty.c");
    // The line reader's one empty line of an empty text is no line.
    EXPECT_EQ(p.root->m_lineLast, -1);
}

TEST(TextParserTest, TokensWithoutAnyLineGiveNoLines) {
    BraceParser parser;
    SmartObject<TokenizeObject> empty = makeObject<TokenizeObject>();
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("LineTokenizerC");
    empty->m_dictionary = tokenizer->getDictionary();
    // The object is put together by hand around a dictionary the tokenizer already holds, so the
    // reference for this second holder is taken by hand too.
    empty->m_dictionary->AddRef();
    // Not the same as the empty text of the test above, for which the line reader still gives one
    // empty line: this array holds no token at all, and the root must come out just the same,
    // childless and with last line -1.
    empty->m_tokenArray = new TokenArray;
    parser.m_tokenizeObject = empty;
    parser.m_name = String("none");
    SmartObject<Object> root = parser.parse();
    auto* block = dynamic_cast<ObjectFileBlock*>(root.get());
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->hasChildren());
    EXPECT_EQ(block->m_lineLast, -1);
    // Without a tokenized text there is nothing to parse.
    BraceParser unset;
    EXPECT_FALSE(unset.parse());
}

TEST(TextParserTest, LinesOfTheRootAndOfBlocks) {
    BraceParser parser;
    Parsed p = parseText(parser, "a\n{ b\nc }\n{ d\n\ne");
    ASSERT_TRUE(p.root);
    // Six lines, the last one without a line end.
    EXPECT_EQ(p.root->m_lineLast, 5);
    ASSERT_EQ(p.root->getChildCount(), 3);
    ObjectBlock* closed = childBlock(p.root, 1);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->m_endState, 0);
    EXPECT_EQ(closed->m_lineFirst, 1);
    EXPECT_EQ(closed->m_lineLast, 2);
    ObjectBlock* open = childBlock(p.root, 2);
    ASSERT_NE(open, nullptr);
    // The end state tells a block that met its "}" (0) from one the text ran out on.
    EXPECT_EQ(open->m_endState, TextParser::kEndedOpen);
    // The line where the next statement would start: the line count.
    EXPECT_EQ(open->m_lineLast, 6);
    // The leaves "d" and "e"; the empty line between them adds no child.
    EXPECT_EQ(open->getChildCount(), 2);
    // The block stack is back where it was.
    EXPECT_FALSE(parser.m_block);
    EXPECT_EQ(parser.m_blockStack.size(), 0);
}

TEST(TextParserTest, CommitAfterTheLastStatementCountsEveryLine) {
    BraceParser parser;
    Parsed p = parseText(parser, "a\nb\nc\n");
    EXPECT_FALSE(parser.hasMoreTokens());
    // The parse has used up the tokens, so this commit comes after the last one. The reader sees
    // four lines, the fourth being the empty one behind the final line end, and the statement line
    // counts it. The root leaves it out: three lines, the last numbered 2.
    parser.commitTokens();
    EXPECT_EQ(parser.m_statementLine, 4);
    EXPECT_EQ(p.root->m_lineLast, 2);
}

struct LineCountCase {
    const char* text;
    // Counted from 0, with -1 for a text that has no line.
    int lastLine;
};

// The root's last line counts the lines as an editor shows them: a final
// line end starts no line of its own.
TEST(TextParserTest, TheRootsLastLineIsTheTextsLastLine) {
    // Empty lines behind the last token count as well: "{ a\n}\n\n\n" has the lines "{ a", "}" and
    // two empty ones, so its last line is 3. A lone "\n" is one empty line, hence 0, where the
    // empty text gives -1.
    const LineCountCase cases[] = {{"", -1},        {"a", 0},          {"a\n", 0},        {"\n", 0},
                                   {"a\nb\nc\n", 2}, {"a\nb\nc", 2},     {"a\r\nb\r\n", 1}, {"a\n\n", 1},
                                   {"a\r", 0},       {"{ a\n}\n\n\n", 3}};
    for (const LineCountCase& c : cases) {
        BraceParser parser;
        Parsed p = parseText(parser, c.text);
        ASSERT_TRUE(p.root) << c.text;
        EXPECT_EQ(p.root->m_lineLast, c.lastLine) << testing::PrintToString(std::string(c.text));
    }
}

TEST(TextParserTest, CommentsBecomeObjectsOfTheirBlock) {
    BraceParser parser;
    // The root's children in order: the first comment, "a", the line comment and the block. The
    // second comment lies behind the "{" and so belongs to the block.
    Parsed p = parseText(parser, "/* one */ a // rest of\n{ /* two */ b }");
    ASSERT_TRUE(p.root);
    ASSERT_EQ(p.root->getChildCount(), 4);
    auto* first = dynamic_cast<ObjectComment*>(p.root->getChild(0));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->toString().c_str(), "/* one */");
    auto* line = dynamic_cast<ObjectComment*>(p.root->getChild(2));
    ASSERT_NE(line, nullptr);
    // The C tokenizer cuts "//" as an operator and goes on cutting words behind it; it is the
    // parser that gathers the rest of the line into this one group token.
    Token rest = line->getToken(0);
    EXPECT_TRUE(rest.isGroupType(tokenGroupLineComment));
    // The rest of the line, its white space included, without the "//".
    EXPECT_STREQ(p.tokenized->getDictionary()->toString(rest).c_str(), " rest of");
    ObjectBlock* block = childBlock(p.root, 3);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(dynamic_cast<ObjectComment*>(block->getChild(0)), nullptr);
}

// Nesting deeper than the cap stays flat and costs no stack.
TEST(TextParserTest, DeepNestingIsCapped) {
    BraceParser parser;
    std::string text(TextParser::kMaxNesting * 4, '{');
    Parsed p = parseText(parser, text + "x");
    ASSERT_TRUE(p.root);
    int depth = 0;
    ObjectBlock* parent = nullptr;
    ObjectBlock* block = p.root;
    // Follows first children down and stops at a leaf or at an empty block. The count is asked
    // first, so getChild(0) is not called on a block without children.
    while (block->getChildCount() > 0 && childBlock(block, 0)) {
        parent = block;
        block = childBlock(block, 0);
        depth++;
    }
    // The first block past the cap is left empty; it and everything after
    // it go flat into the deepest block.
    EXPECT_EQ(depth, TextParser::kMaxNesting + 1);
    EXPECT_EQ(block->m_endState, TextParser::kEndedOpen);
    ASSERT_NE(parent, nullptr);
    // Were the cap 2, there would be 8 braces: two nest, and the other six and the "x" land in the
    // second block, 7 children or 3 * 2 + 1. The first of them is the empty block the loop ended
    // on.
    EXPECT_EQ(parent->getChildCount(), 3 * TextParser::kMaxNesting + 1);
}

// A parser that counts translations and can leave a pending end.
class CountingParser : public BraceParser {
public:
    int m_translated = 0;
    bool m_endAtX = false;

    // Hands the token back unchanged, so the parse runs as with the base class and the count shows
    // just how often the framework asks.
    Token translateToken(const Token& token) override {
        m_translated++;
        return token;
    }
    // The base class adds the object first, so "x" is already in its block when the end is left
    // pending. The base's answer is passed on as it is: the block ends through m_pendingEnd, not
    // through the return value.
    bool addObject(Object* object) override {
        bool closes = BraceParser::addObject(object);
        auto* leaf = dynamic_cast<ObjectTokenArray*>(object);
        if (m_endAtX && leaf && m_dictionary->toString(leaf->getToken(0)).equals(String("x")))
            m_pendingEnd = object;
        return closes;
    }
};

TEST(TextParserTest, PeekedTokensAreTranslatedOnce) {
    CountingParser parser;
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("LineTokenizerC");
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, "a b");
    parser.setSource(tokenized);
    Token peeked = parser.peekToken();
    EXPECT_EQ(parser.nextToken().fullId(), peeked.fullId());
    EXPECT_EQ(parser.m_translated, 1);
    // Nothing came before the first token, so no new line either.
    EXPECT_FALSE(parser.isFirstTokenOfStatement());
    EXPECT_FALSE(parser.isNextTokenFirstOnLine());
    parser.nextToken();
    EXPECT_TRUE(parser.isNextTokenFirstOnLine());  // nothing left
    // One each for "a" and "b". The white space between them and the line's closing new line were
    // not translated, and asking about the next token added nothing.
    EXPECT_EQ(parser.m_translated, 2);
}

TEST(TextParserTest, PendingEndClosesEveryLevel) {
    CountingParser parser;
    parser.m_endAtX = true;
    // The "x" ends both blocks at once, before either "}" is read. The root then holds the outer
    // block and, as plain leaves, "}", "y", "}" and "z": five children.
    Parsed p = parseText(parser, "{ { x } y } z");
    ASSERT_TRUE(p.root);
    ObjectBlock* outer = childBlock(p.root, 0);
    ASSERT_NE(outer, nullptr);
    ObjectBlock* inner = childBlock(outer, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->m_endState, TextParser::kEndedOpen);
    EXPECT_EQ(outer->m_endState, TextParser::kEndedOpen);
    // The top level dropped it, and the rest went to the root.
    EXPECT_FALSE(parser.m_pendingEnd);
    EXPECT_EQ(p.root->getChildCount(), 5);
}

TEST(TextParserTest, PushedBackAndRemovedTokens) {
    BraceParser parser;
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("LineTokenizerC");
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, "a b c");
    parser.setSource(tokenized);
    TokenDictionary* d = tokenized->getDictionary();
    // Committed before anything is read, so that resetToMark() at the end goes back to before "a".
    parser.commitTokens();
    Token a = parser.nextToken();
    // This word is not in the text: a parser can feed the stream tokens of its own making.
    Token made = d->getToken(String("made"));
    parser.pushBackToken(made);
    EXPECT_EQ(parser.nextToken().fullId(), made.fullId());
    // An empty token is not put into the stream; it steps back by one, so the token read last
    // comes again.
    parser.pushBackToken(Token());
    EXPECT_EQ(parser.nextToken().fullId(), made.fullId());
    EXPECT_STREQ(d->toString(parser.nextToken()).c_str(), "b");
    // Reading goes on with "c" after the removal, and the reset still finds "a" at the mark, so
    // "a" is not one of the two.
    parser.removeTokens(2);
    EXPECT_STREQ(d->toString(parser.nextToken()).c_str(), "c");
    parser.resetToMark();
    EXPECT_EQ(parser.nextToken().fullId(), a.fullId());
}

TEST(TextParserTest, HandlerMapDispatchesOnKeywordIds) {
    struct Handlers : BraceParser {
        // The temporary from makeObject lives until the end of the full expression, so the
        // returned pointer holds the block before the temporary lets go.
        SmartObject<Object> onIf() { return SmartObject<Object>(makeObject<ObjectBlock>().get()); }
    } parser;
    TokenHandlerMap map;
    map.put(KeywordId::kIf, &Handlers::onIf);
    TokenHandlerRequest request{KeywordId::kIf, {}};
    EXPECT_FALSE(map.dispatch(request));  // no owner yet
    // The handler is a member function and needs an object to run on. The owner has to be of the
    // class that declares it; until it is set, even a mapped keyword is refused.
    map.m_owner = &parser;
    EXPECT_TRUE(map.dispatch(request));
    EXPECT_TRUE(request.m_result);
    TokenHandlerRequest other{KeywordId::kWhile, {}};
    // A keyword without a handler gives false and leaves the result null, so the caller can go on
    // to treat the token in another way.
    EXPECT_FALSE(map.dispatch(other));
    EXPECT_FALSE(other.m_result);
    EXPECT_EQ(map.getHandler(KeywordId::kWhile), nullptr);
}

TEST(TextParserTest, SubParserSharesTheStream) {
    BraceParser parser;
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("LineTokenizerC");
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, "a b");
    parser.setSource(tokenized);
    TokenDictionary* d = tokenized->getDictionary();
    {
        // A parser made from another reads on from the same position: what sub takes is gone for
        // the outer parser, also after sub itself is gone. The name is not handed over.
        BraceParser sub(parser);
        EXPECT_STREQ(d->toString(sub.nextToken()).c_str(), "a");
        EXPECT_TRUE(sub.m_name.isEmpty());
    }
    EXPECT_STREQ(d->toString(parser.nextToken()).c_str(), "b");
}

TEST(TextParserTest, FrameworkClassesAreMadeByName) {
    // Creating by name finds registered classes, so this has to come first.
    texttest::registerTextClasses();
    for (const char* name : {"Parser", "TextParser", "BufferedTextParser", "TokenParser", "SkipWhiteSpaceTokenParser",
                             "BufferedTokenParser"})
        EXPECT_TRUE(globalRuntime()->createObject(String(name))) << name;
    SmartObject<Parser> parser = createObjectAs<Parser>(String("BufferedTextParser"));
    ASSERT_TRUE(parser);
    // Made by name, the parser has no tokenized text yet, and parse() answers with null.
    EXPECT_FALSE(parser->parse());
}

}  // namespace

}  // namespace TextParserTestLocal
