// The token readers over token arrays that a real tokenizer made.
#include "TextTestSupport.h"

namespace TokenParserTestLocal {

namespace {

// Tests three token readers: TokenParser walks a TokenArray, SkipWhiteSpaceTokenParser reads
// through a TokenParser and records the blanks and line ends it passes over, and
// BufferedTokenParser keeps the tokens added to it so that a caller can go back. The first two
// mostly read texts that cText() ran through the C tokenizer, the buffer reads numbered tokens
// from filled(). The tests look at positions, line numbers and flags as well as tokens, because
// peeking and going back must leave these right too.
struct Tokenized {
    // tokens() and dictionary() ask this object for plain pointers, so it must be set before
    // either is called.
    SmartObject<TokenizeObject> object;
    TokenArray* tokens() const { return object->getTokenArray(); }
    TokenDictionary* dictionary() const { return object->getDictionary(); }
    std::string text(const Token& t) const { return dictionary()->toString(t).c_str(); }
};

Tokenized cText(const char* text) {
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("LineTokenizerC");
    return Tokenized{roundtrip::tokenize(tokenizer, text)};
}

// Running out of tokens is no error: reading, peeking and looking ahead give an invalid token, and
// neither line nor position moves.
TEST(TokenParserTest, EmptyArray) {
    SmartObject<TokenArray> empty = makeObject<TokenArray>();
    SmartObject<TokenParser> parser = makeObject<TokenParser>(empty.get());
    EXPECT_FALSE(parser->hasMoreTokens());
    EXPECT_FALSE(parser->nextToken().isValid());
    EXPECT_FALSE(parser->peekToken().isValid());
    EXPECT_FALSE(parser->lookAhead(3).isValid());
    EXPECT_EQ(parser->m_line, 0);
    EXPECT_EQ(parser->m_position, 0);
}

TEST(TokenParserTest, CountsLinesBothWays) {
    // The tokens are a, new line, b, blank, c. lookAhead() counts from zero at the next token, so
    // 2 gives b.
    Tokenized t = cText("a\nb c");
    SmartObject<TokenParser> parser = makeObject<TokenParser>(t.tokens());
    EXPECT_EQ(t.text(parser->lookAhead(2)), "b");
    EXPECT_EQ(parser->m_position, 0);
    for (int i = 0; i < 3; i++) parser->nextToken();
    EXPECT_EQ(parser->m_line, 1);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(parser->unreadToken());
    EXPECT_EQ(parser->m_line, 0);
    EXPECT_EQ(parser->m_position, 0);
    // At the start it stays there.
    parser->unreadToken();
    EXPECT_EQ(parser->m_position, 0);
    EXPECT_FALSE(parser->lookAhead(100).isValid());
    EXPECT_EQ(parser->m_position, 0);
}

TEST(TokenParserTest, InterfacesAnswerThroughTheMaps) {
    registerTokenParserClasses();
    SmartObject<Object> raw = globalRuntime()->createObject(String("TokenParser"));
    ASSERT_TRUE(raw);
    SmartInterface<ITokenIterator, &IID_ITokenIterator> it(raw.get());
    ASSERT_TRUE(it);
    // A parser made by class name was given no token array and answers like one that has reached
    // its end.
    EXPECT_FALSE(it->hasMoreTokens());
    EXPECT_FALSE(it->nextToken().isValid());
    SmartObject<Object> buffered = globalRuntime()->createObject(String("BufferedTokenParser"));
    SmartInterface<IBufferedTokenIterator, &IID_IBufferedTokenIterator> b(buffered.get());
    ASSERT_TRUE(b);
    // backUp() returns the number asked for, not the steps taken: this buffer is empty and the
    // answer is still 5.
    EXPECT_EQ(b->backUp(5), 5);
    // With no mark set, the result is -1.
    EXPECT_EQ(b->resetToMark(), -1);
    SmartObject<Object> skip = globalRuntime()->createObject(String("SkipWhiteSpaceTokenParser"));
    using SkipIterator = SmartInterface<ITokenIterator, &IID_ITokenIterator>;
    using SkipBuffered = SmartInterface<IBufferedTokenIterator, &IID_IBufferedTokenIterator>;
    EXPECT_TRUE(SkipIterator(skip.get()));
    // The skip parser offers the plain iterator only, so asking for the buffered interface gives
    // an empty pointer.
    EXPECT_FALSE(SkipBuffered(skip.get()));
}

struct SkipCase {
    const char* name;
    const char* text;
    // Bits of m_skipped. The cases show 1 for a new line, 2 for blanks, 4 for a continued line and
    // 8 for a blank line.
    uint8_t flagsBeforeSecond;
    // Given apart from the flags because it does not follow from bit 1: a continued line sets that
    // bit and yet is no line end.
    bool atLineEnd;
};

// What the skip parser records between the first and the second word.
const SkipCase s_skipCases[] = {
    {"BlankLineAndBlanks", "a\n\n  b", 1 | 2 | 8, true},
    {"OneNewLine", "a\nb", 1, true},
    {"Blanks", "a  b", 2, false},
    {"Continuation", "a \\\nb", 1 | 2 | 4, false},
    {"CommentIsSignificant", "a /* c */ b", 2, false},
};

class SkipWhiteSpaceTest : public testing::TestWithParam<SkipCase> {};

TEST_P(SkipWhiteSpaceTest, RecordsWhatItSkipped) {
    const SkipCase& c = GetParam();
    Tokenized t = cText(c.text);
    SmartObject<TokenParser> raw = makeObject<TokenParser>(t.tokens());
    SmartObject<SkipWhiteSpaceTokenParser> skip = makeObject<SkipWhiteSpaceTokenParser>(raw.get());
    EXPECT_EQ(t.text(skip->nextToken()), "a");
    // Must come before the check of m_skipped. Right after nextToken() that field still tells what
    // lay before "a"; this question makes the parser look on to the second word.
    EXPECT_EQ(skip->isAtLineEnd(), c.atLineEnd);
    EXPECT_EQ(skip->m_skipped, c.flagsBeforeSecond);
    EXPECT_TRUE(skip->hasMoreTokens());
    // Follows bit 1 alone, so for the continued line both this and isAtLineEnd() are false.
    EXPECT_EQ(skip->hasTokenOnLine(), !(c.flagsBeforeSecond & 1));
}

INSTANTIATE_TEST_SUITE_P(Texts, SkipWhiteSpaceTest, testing::ValuesIn(s_skipCases),
                         [](const testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

TEST(SkipWhiteSpaceTest, OneTokenOfPushBack) {
    Tokenized t = cText("a b c");
    SmartObject<TokenParser> raw = makeObject<TokenParser>(t.tokens());
    SmartObject<SkipWhiteSpaceTokenParser> skip = makeObject<SkipWhiteSpaceTokenParser>(raw.get());
    EXPECT_EQ(t.text(skip->nextToken()), "a");
    EXPECT_EQ(t.text(skip->peekToken()), "b");
    // There is room for one token only, so the a put back takes the place of the peeked b.
    EXPECT_TRUE(skip->unreadToken());
    EXPECT_EQ(t.text(skip->nextToken()), "a");
    // The peeked b is lost; the stream goes on with c.
    EXPECT_EQ(t.text(skip->nextToken()), "c");
    EXPECT_FALSE(skip->nextToken().isValid());
    // What trailed the last word: the last line's new line.
    EXPECT_EQ(skip->m_skipped, 1);
    EXPECT_TRUE(skip->isAtLineEnd());
    // After a read past the end there is no token to put back.
    EXPECT_FALSE(skip->unreadToken());
}

// A token put back answers the line questions for itself, not for the
// token peeked after it: a begins its line, b does not.
TEST(SkipWhiteSpaceTest, AnUnreadTokenTakesBackWhatWasSkippedBeforeIt) {
    Tokenized t = cText("x\n  a b");
    SmartObject<TokenParser> raw = makeObject<TokenParser>(t.tokens());
    SmartObject<SkipWhiteSpaceTokenParser> skip = makeObject<SkipWhiteSpaceTokenParser>(raw.get());
    EXPECT_EQ(t.text(skip->nextToken()), "x");
    EXPECT_EQ(t.text(skip->nextToken()), "a");
    // Saved now, because hasTokenOnLine() below peeks at b and the field then describes the blank
    // before b.
    const uint8_t beforeA = skip->m_skipped;
    EXPECT_EQ(beforeA, SkipWhiteSpaceTokenParser::kSkippedNewLine | SkipWhiteSpaceTokenParser::kSkippedWhiteSpace);
    EXPECT_TRUE(skip->hasTokenOnLine()) << "b stands on a's line";
    EXPECT_TRUE(skip->unreadToken());
    EXPECT_EQ(skip->m_skipped, beforeA);
    EXPECT_TRUE(skip->startsLine());
    EXPECT_TRUE(skip->isAtLineEnd()) << "a new line lies before a, the next token again";
    EXPECT_FALSE(skip->hasTokenOnLine());
    EXPECT_EQ(t.text(skip->nextToken()), "a");
}

// Fills a buffer with n numbered tokens, all read.
SmartObject<BufferedTokenParser> filled(int n) {
    SmartObject<BufferedTokenParser> buffer = makeObject<BufferedTokenParser>(100);
    // The id is the token's index, which lets a test tell which token it reads. addToken() also
    // moves the position past the new token.
    for (int i = 0; i < n; i++) buffer->addToken(Token(i, tokenIdentifier), false);
    return buffer;
}

// A row makes consumed + unread tokens and commits with the position between them. With 99
// consumed nothing is dropped and the position stays 99; with 100 consumed and 1 unread, one token
// is left at position 0.
struct CommitCase {
    int consumed;
    int unread;
    int sizeAfter;
    int positionAfter;
};

class CommitTest : public testing::TestWithParam<CommitCase> {};

TEST_P(CommitTest, DropsConsumedTokensInOneBatch) {
    const CommitCase& c = GetParam();
    SmartObject<BufferedTokenParser> buffer = filled(c.consumed + c.unread);
    // filled() leaves every token read, so this puts the position at c.consumed.
    buffer->backUp(c.unread);
    buffer->commit();
    EXPECT_EQ(buffer->size(), c.sizeAfter);
    EXPECT_EQ(buffer->m_position, c.positionAfter);
    EXPECT_EQ(buffer->m_mark, c.positionAfter);
    EXPECT_EQ(buffer->m_lineStart, -1);
    // Ids start at 0, so the first unread token has the id c.consumed, dropped tokens or not. With
    // none unread there is nothing to peek at.
    if (c.unread > 0) {
        EXPECT_EQ(buffer->peekToken().id(), static_cast<uint32_t>(c.consumed));
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, CommitTest,
                         testing::Values(CommitCase{99, 1, 100, 99}, CommitCase{100, 1, 1, 0},
                                         CommitCase{150, 0, 0, 0}, CommitCase{0, 3, 3, 0}),
                         [](const auto& info) {
                             return "Consumed" + std::to_string(info.param.consumed) + "Unread" +
                                    std::to_string(info.param.unread);
                         });

TEST(BufferedTokenParserTest, MarkLineStartAndInsertion) {
    SmartObject<BufferedTokenParser> buffer = makeObject<BufferedTokenParser>(100);
    // Sets the mark at position 0, which the first resetToMark() below returns.
    buffer->commit();
    // An invalid token is not stored, so the next one still gets index 0.
    buffer->addToken(Token(), true);
    EXPECT_EQ(buffer->size(), 0);
    buffer->addToken(Token(1, tokenIdentifier), true);
    buffer->addToken(Token(2, tokenIdentifier), false);
    EXPECT_EQ(buffer->m_lineStart, 0);
    EXPECT_EQ(buffer->previousToken().id(), 2u);
    EXPECT_EQ(buffer->resetToMark(), 0);
    EXPECT_EQ(buffer->m_position, 0);
    // The mark is gone: a second reset changes nothing.
    buffer->nextToken();
    EXPECT_EQ(buffer->resetToMark(), -1);
    EXPECT_EQ(buffer->m_position, 1);
    // A token added in the middle is read before the rest.
    buffer->addToken(Token(9, tokenIdentifier), false);
    // The buffer now holds 1, 9, 2 and the position is behind the 9. Two steps back from the end
    // lead to the 9 again.
    EXPECT_EQ(buffer->nextToken().id(), 2u);
    buffer->backUp(2);
    EXPECT_EQ(buffer->nextToken().id(), 9u);
    // Only two steps were possible; the position stops at 0 and the result is still the 10 asked
    // for.
    EXPECT_EQ(buffer->backUp(10), 10);
    EXPECT_EQ(buffer->m_position, 0);
    EXPECT_FALSE(filled(0)->previousToken().isValid());
}

}  // namespace

}  // namespace TokenParserTestLocal
