// The "Token Dictionary" tree: labels before and after expansion, and the
// counts of a token array.
#include "TextTestSupport.h"
#include "text/TokenStatistics.h"

namespace TokenStatisticsTestLocal {

namespace {

// Builds the statistics tree of a dictionary or of a tokenized text and compares the labels its
// nodes show. Children 0 to 6 of the root stand for the parts of the dictionary, and child 7,
// present only for a tokenized text, counts the tokens of its array. A label changes when
// getChildren() expands its node, so the order of label() and getChildren() calls matters in these
// tests. childNode() and childLabels() expand the node they are given.
std::string label(Object* node) { return node->toString().c_str(); }

// Children made at expansion live as long as someone holds them.
SmartObject<ObjectCollection> childNode(ObjectCollection* node, int index) {
    SmartObject<VectorObject> children = node->getChildren();
    // The result takes its own reference before the local vector goes away. A child of another
    // class gives null.
    return SmartObject<ObjectCollection>(dynamic_cast<ObjectCollection*>(static_cast<Object*>(children->get(index))));
}

std::vector<std::string> childLabels(ObjectCollection* node) {
    std::vector<std::string> labels;
    SmartObject<VectorObject> children = node->getChildren();
    // getChildren() may give null, as it does for the keywords of plain text; the list is then
    // empty.
    for (int i = 0; children && i < children->size(); i++) labels.push_back(label(static_cast<Object*>(children->get(i))));
    return labels;
}

SmartObject<TokenizeObject> tokenizeWith(const char* tokenizer, const char* text) {
    return roundtrip::tokenize(texttest::makeTokenizer(tokenizer), text);
}

// The seven dictionary nodes of a C dictionary made for no text, expanded.
TEST(TokenStatisticsTest, CDictionaryWithoutTokens) {
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("LineTokenizerC");
    // Made from a dictionary alone, the root has no token counts and so seven children instead of
    // eight.
    SmartObject<TokenDictionaryNode> root = makeObject<TokenDictionaryNode>(tokenizer->getDictionary());
    EXPECT_EQ(label(root), "Token Dictionary (7)");
    SmartObject<ObjectCollection> keywords = childNode(root, 0);
    // The entries the list shows: "__asm" and "_asm" only spell the id
    // of "asm" another way.
    EXPECT_EQ(label(keywords), "Keywords (45)");
    // Expanding adds the character count to the label checked next. The vector is kept for the
    // entries read below.
    SmartObject<VectorObject> items = keywords->getChildren();
    EXPECT_EQ(label(keywords), "Keywords (45, Char count = 241)");
    EXPECT_EQ(label(static_cast<Object*>(items->get(0))), "#define = 0");
    // The number is the keyword's id. It goes up to 79 with only 45 entries, because the ids of C
    // have gaps.
    EXPECT_EQ(label(static_cast<Object*>(items->get(items->size() - 1))), "while = 79");
    SmartObject<ObjectCollection> operators = childNode(root, 1);
    // Called only for its effect on the label.
    operators->getChildren();
    EXPECT_EQ(label(operators), "Operators (62, Char count = 103)");
    SmartObject<ObjectCollection> identifiers = childNode(root, 2);
    EXPECT_FALSE(identifiers->hasChildren());
    EXPECT_EQ(label(identifiers), "Identifiers (0)");
    EXPECT_EQ(childLabels(root).back(), "Comments (0)");
}

// Three identical identifiers, two new lines and a comment.
TEST(TokenStatisticsTest, CountsDistinctTokens) {
    SmartObject<TokenizeObject> tokenized = tokenizeWith("LineTokenizerC", "x");
    TokenDictionary* d = tokenized->getDictionary();
    TokenArray* tokens = tokenized->getTokenArray();
    // Empties the array, so that the counts come only from the tokens added below.
    tokens->clear();
    Token x = d->getToken(String("x"));
    for (int i = 0; i < 3; i++) tokens->add(x);
    tokens->add(TokenDictionary::makeNewLineToken());
    tokens->add(d->getCommentToken(String("/* c */"), tokenComment));
    tokens->add(TokenDictionary::makeNewLineToken());

    SmartObject<TokenDictionaryNode> root = makeObject<TokenDictionaryNode>(tokenized.get());
    SmartObject<ObjectCollection> counts = childNode(root, 7);
    // Before expansion only the total is known: 3 identifiers, 2 new lines and 1 comment make 6.
    EXPECT_EQ(label(counts), "Tokens (Instance count = 6)");
    std::vector<std::string> labels = childLabels(counts);
    EXPECT_EQ(label(counts), "Tokens (2, Instance count = 6)");
    std::vector<std::string> expected = {"/c/r = 2",
                                         "Comments = 1",
                                         "Keywords (0, Instance count = 0)",
                                         "Operators (0, Instance count = 0)",
                                         "Identifiers (1, Instance count = 3)",
                                         "Strings (0, Instance count = 0)",
                                         "Numbers (0, Instance count = 0)",
                                         "White Space (0, Instance count = 0)"};
    EXPECT_EQ(labels, expected);
    // Here the number behind a word is how often it occurs, while under the dictionary nodes it is
    // the word's id.
    SmartObject<ObjectCollection> identifiers = childNode(counts, 4);
    EXPECT_EQ(childLabels(identifiers), std::vector<std::string>{"x = 3"});
}

TEST(TokenStatisticsTest, CategoriesOfAText) {
    SmartObject<TokenizeObject> tokenized = tokenizeWith("LineTokenizerC", "int a = 1; /* c */ a = \"s\";");
    SmartObject<TokenDictionaryNode> root = makeObject<TokenDictionaryNode>(tokenized.get());
    SmartObject<ObjectCollection> counts = childNode(root, 7);
    std::vector<std::string> labels = childLabels(counts);
    ASSERT_EQ(labels.size(), 8u);
    // The text has no line end of its own; the token array still ends with a new line token.
    EXPECT_EQ(labels[0], "/c/r = 1");
    EXPECT_EQ(labels[1], "Comments = 1");
    EXPECT_EQ(labels[2], "Keywords (1, Instance count = 1)");
    // Two distinct operators, "=" and ";", each used twice.
    EXPECT_EQ(labels[3], "Operators (2, Instance count = 4)");
    EXPECT_EQ(labels[4], "Identifiers (1, Instance count = 2)");
    EXPECT_EQ(labels[5], "Strings (1, Instance count = 1)");
    EXPECT_EQ(labels[6], "Numbers (1, Instance count = 1)");
    EXPECT_EQ(labels[7], "White Space (1, Instance count = 7)");
    // The instances add up as 1 + 1 + 1 + 4 + 2 + 1 + 1 + 7 = 18. The last six categories hold 7
    // distinct tokens, and new lines and comments together add one more.
    EXPECT_EQ(label(counts), "Tokens (8, Instance count = 18)");
    SmartObject<ObjectCollection> comments = childNode(root, 6);
    EXPECT_EQ(childLabels(comments), std::vector<std::string>{"/* c */ = 0"});
    EXPECT_EQ(label(comments), "Comments (1, Char count = 7)");
}

TEST(TokenStatisticsTest, TabsAreShownEscapedAndCountedOnce) {
    SmartObject<TokenizeObject> tokenized = tokenizeWith("TokenizerText", "word");
    // Put straight into the dictionary, so the identifier contains a tab whatever the tokenizer
    // would make of one.
    tokenized->getDictionary()->getIdentifiers()->addKeyword(String("a\tb"));
    SmartObject<TokenDictionaryNode> root = makeObject<TokenDictionaryNode>(tokenized.get());
    SmartObject<ObjectCollection> identifiers = childNode(root, 2);
    EXPECT_EQ(childLabels(identifiers), (std::vector<std::string>{"word = 66", "a\\tb = 67"}));
    // 4 characters of "word" and 3 of the other: the tab counts as one although it is shown as
    // two.
    EXPECT_EQ(label(identifiers), "Identifiers (2, Char count = 7)");
}

// Each dictionary node counts before expanding what its list shows after,
// the string dictionary's two nodes (literals, white space) included.
TEST(TokenStatisticsTest, TheCountIsTheSameBeforeAndAfterExpanding) {
    SmartObject<TokenizeObject> tokenized =
        tokenizeWith("LineTokenizerC", "int a = 1;\tchar* s = \"x\"; __asm nop; _asm nop;   \"long string\"");
    SmartObject<TokenDictionaryNode> root = makeObject<TokenDictionaryNode>(tokenized.get());
    for (int i = 0; i < 5; i++) {
        SmartObject<ObjectCollection> node = childNode(root, i);
        // Must be read before childLabels() expands the node.
        std::string before = label(node);
        std::vector<std::string> items = childLabels(node);
        std::string after = label(node);
        // Left without a closing bracket, because the label goes on after expansion: "(45" fits
        // both "(45)" and "(45, Char count = 241)".
        std::string count = "(" + std::to_string(items.size());
        EXPECT_EQ(before.substr(before.find('(')), count + ")") << before;
        EXPECT_EQ(after.substr(after.find('('), count.size()), count) << after;
    }
}

TEST(TokenStatisticsTest, PlainTextHasNoKeywords) {
    SmartObject<TokenizeObject> tokenized = tokenizeWith("TokenizerText", "a b");
    SmartObject<TokenDictionaryNode> root = makeObject<TokenDictionaryNode>(tokenized.get());
    SmartObject<ObjectCollection> keywords = childNode(root, 0);
    EXPECT_FALSE(keywords->hasChildren());
    // No vector at all, not an empty one. The call still counts as expanding, so the label below
    // has its character count.
    EXPECT_FALSE(keywords->getChildren());
    EXPECT_EQ(label(keywords), "Keywords (0, Char count = 0)");
    SmartObject<ObjectCollection> operators = childNode(root, 1);
    operators->getChildren();
    // Plain text knows fewer operators than C, 58 against 62.
    EXPECT_EQ(label(operators), "Operators (58, Char count = 92)");
}

TEST(TokenStatisticsTest, EmptyTokenArray) {
    SmartObject<TokenizeObject> tokenized = tokenizeWith("LineTokenizerC", "");
    // Removes whatever tokens the empty text still gave.
    tokenized->getTokenArray()->clear();
    SmartObject<TokenDictionaryNode> root = makeObject<TokenDictionaryNode>(tokenized.get());
    // The eighth child is there even when it has nothing to count.
    EXPECT_EQ(label(root), "Token Dictionary (8)");
    SmartObject<ObjectCollection> counts = childNode(root, 7);
    EXPECT_FALSE(counts->hasChildren());
    EXPECT_EQ(label(counts), "Tokens (Instance count = 0)");
}

}  // namespace

}  // namespace TokenStatisticsTestLocal
