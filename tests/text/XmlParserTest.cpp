// The markup parser on small documents: the tree it builds, node by node.
#include "MarkupTestSupport.h"
#include "codemodel/ModelHelpers.h"

namespace XmlParserTestLocal {

namespace {

using markuptest::describeMarkup;

struct TreeCase {
    const char* name;
    const char* text;
    std::vector<std::string> tree;
};

const TreeCase s_treeCases[] = {
    {"EmptyFile", "", {}},
    {"LeafBAroundAWord", "<b>bold</b>", {"XmlElement b #4", "ObjectText bold", "XmlElement /b #3"}},
    {"TwoParagraphs", "<p>one<p>two",
     {"XmlElement p #4", "ObjectText one", "XmlElement p #4", "ObjectText two"}},
    {"SlashClosesAnyElement", "<item/><div/>", {"XmlElement item #4", "XmlElement div #4"}},
    {"NestedContent", "<a><b2>x</b2></a>",
     {"XmlElement a #0", "  XmlElement b2 #0", "    ObjectText x"}},
    {"MisnestedCloseBoth", "<x><y>t</x></y>",
     {"XmlElement x #0", "  XmlElement y #0", "    ObjectText t", "XmlElement /y #3"}},
    {"OrphanEndThenLaterElementClosesAtOnce", "</q1><q1>in",
     {"XmlElement /q1 #3", "XmlElement q1 #0", "ObjectText in"}},
    {"QuotedValueKeepsQuotesAndSpace", "<a href=\"x  y\">", {"XmlElement a #0 {href = \"x  y\"}"}},
    {"BareValueEndsAtWhiteSpace", "<td width=50% nowrap>",
     {"XmlElement td #0 {width = 50%, nowrap}"}},
    {"BareValueBeforeGreater", "<td align=left>x",
     {"XmlElement td #0 {align = left}", "  ObjectText x"}},
    {"CompoundAttributeName", "<html xml:lang=\"en\" accept-charset=a>",
     {"XmlElement html #0 {xml:lang = \"en\", accept-charset = a}"}},
    {"LoneAmpersandKept", "a & b", {"ObjectText a & b"}},
    {"EntityReferenceIsOneToken", "a &amp; b", {"ObjectText a &amp; b"}},
    {"AmpersandBeforeMarkup", "a &<br>", {"ObjectText a &", "XmlElement br #4"}},
    {"XmlDeclaration", "<?xml version=\"1.0\" encoding='utf-8'?>",
     {"XmlElement ?xml #1 {version = \"1.0\", encoding = 'utf-8'}"}},
    {"SectionEndInTextRunIsText", "<x>a]]>b", {"XmlElement x #0", "  ObjectText a ]]> b"}},
    {"SectionEndAsItemClosesBlock", "<x>a<br>]]>b", {"XmlElement x #0", "  ObjectText a", "  XmlElement br #4", "ObjectText b"}},
    {"SectionEndInsideTextIsText", "a ]]> b", {"ObjectText a ]]> b"}},
    {"SectionEndAtTopIsText", "]]> tail", {"ObjectText ]]> tail"}},
    {"QuoteStartingTextIsNotGrouped", "\"a <b2>x</b2> \"",
     {"ObjectText \" a", "XmlElement b2 #0", "  ObjectText x", "ObjectText \""}},
    {"ParenStartingTextIsNotGrouped", "(a <i>x</i>)", {"ObjectText ( a", "XmlElement i #4", "ObjectText x",
                                                        "XmlElement /i #3", "ObjectText )"}},
    {"Comment", "<!-- note -->x", {"ObjectComment <!-- note -->", "ObjectText x"}},
    {"CommentInnerDashes", "<!-- a -- b -->x", {"ObjectComment <!-- a -- b -->", "ObjectText x"}},
    {"CommentThreeDashes", "<!-- a --->x", {"ObjectComment <!-- a --->", "ObjectText x"}},
    {"CdataSection", "<![CDATA[ x ]]>y", {"XmlElement !CDATA #2", "  ObjectText x", "ObjectText y"}},
    {"Doctype", "<!DOCTYPE html PUBLIC \"-//W3C//DTD\">",
     {"XmlElement !DOCTYPE #2 { = html,  = PUBLIC,  = -//W3C//DTD}"}},
    {"StyleKeepsSignificantTokens", "<style>p { color : red }</style>",
     {"XmlElement style #0", "  ObjectText p { color : red }"}},
    {"LoneLessAtEnd", "x<", {"ObjectText x", "XmlElement  #0"}},
};

class XmlParserTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(XmlParserTreeTest, BuildsTheTree) {
    const TreeCase& c = GetParam();
    EXPECT_EQ(describeMarkup(c.text), c.tree);
}

INSTANTIATE_TEST_SUITE_P(Markup, XmlParserTreeTest, testing::ValuesIn(s_treeCases),
                         [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// Markup nested 100,000 deep keeps the nesting limit, and each end tag
// after it costs one look-up: the whole file parses at once (a walk of all
// earlier unmatched end tags per tag took most of a minute).
TEST(XmlParserDepthTest, DeepNestingAndManyUnmatchedEndTagsParseInOnePass) {
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    SmartObject<HtmlDocument> root = markuptest::parseMarkup(text);
    ASSERT_TRUE(root);
    ASSERT_GE(root->getChildCount(), 1);
    int levels = 0;
    for (Object* node = root->getChild(0); node;) {
        auto* element = dynamic_cast<XmlElement*>(node);
        if (!element) break;
        ++levels;
        node = element->getChildCount() > 0 ? element->getChild(0) : nullptr;
    }
    EXPECT_EQ(levels, TextParser::kMaxNesting + 1);  // the element past the limit stays, empty

    // An element left open, then end tags that match nothing.
    std::string unmatched = "<b>";
    for (int i = 0; i < depth; ++i) unmatched += "</a>";
    unmatched += "<c>x";
    SmartObject<HtmlDocument> other = markuptest::parseMarkup(unmatched);
    ASSERT_TRUE(other);
    EXPECT_GE(other->getChildCount(), 1);
}

// A document has an element, an attribute or a text for nearly every tag:
// their pools take as many a block as fill the heap room of a block of 32.
TEST(XmlParserPools, NodeBlocksFillTheirHeapRoom) {
    registerXmlDocumentClasses();
    registerXmlDocumentClasses();  // a second start keeps them
    for (ClassHelper* cls : {&XmlElement::s_class, &XmlAttribute::s_class, &ObjectText::s_class}) {
        EXPECT_EQ(cls->getElementsPerBlock(), codemodel::fittedBlockCount(cls->getObjectSize()))
            << cls->getClassName().c_str();
        EXPECT_GT(cls->getElementsPerBlock(), 32) << cls->getClassName().c_str();
    }
    // The token arrays of the library keep theirs.
    EXPECT_EQ(TokenArray::s_class.getElementsPerBlock(), 256);
}

}  // namespace

}  // namespace XmlParserTestLocal
