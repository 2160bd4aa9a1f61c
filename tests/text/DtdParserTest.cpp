// The declaration parser: entities, element and attribute-list
// declarations, each node's text, and input that breaks the grammar.
#include "MarkupTestSupport.h"

namespace {

using markuptest::describeMarkup;

struct DtdCase {
    const char* name;
    const char* text;
    std::vector<std::string> tree;
};

const DtdCase s_dtdCases[] = {
    {"GeneralEntity", "<!ENTITY amp \"&#38;\">", {"EntityDef amp = &#38;"}},
    {"ParameterEntityNameHasNoPercent", "<!ENTITY % URI \"CDATA\">", {"EntityNameDef URI = CDATA"}},
    {"NameListEntity", "<!ENTITY % heading \"H1|H2|H3\">", {"EntityNameDef heading = H1 H2 H3"}},
    {"ParenthesisedNameListEntity", "<!ENTITY % dir \"(ltr|rtl)\">", {"EntityValueDef dir = ( ltr rtl )"}},
    {"SystemEntity", "<!ENTITY % ent SYSTEM \"x.ent\">", {"EntitySystemDef ent = x.ent SYSTEM"}},
    {"PublicEntity", "<!ENTITY % ent PUBLIC \"-//A//B\" \"b.ent\">", {"EntityPublicDef ent = b.ent PUBLIC -//A//B"}},
    {"PublicWithoutSystemTakesTheEnd", "<!ENTITY % e PUBLIC \"p\">x<y>",
     {"EntityPublicDef e = > PUBLIC p", "XmlElement y #0"}},
    {"AttributeListEntity", "<!ENTITY % core \"id ID #IMPLIED -- unique -- title CDATA #FIXED 'x'\">",
     {"EntityAttrListDef core", "  AttributeDef id = id : implied", "  AttributeDef title = cdata : fixed x"}},
    {"ListOfLists", "<!ENTITY % a \"k CDATA #IMPLIED\"><!ENTITY % b \"%a; z NUMBER #REQUIRED\">",
     {"EntityAttrListDef a", "  AttributeDef k = cdata : implied", "EntityAttrListDef b",
      "  EntityAttrListDef a", "    AttributeDef k = cdata : implied", "  AttributeDef z = number : required"}},
    {"OneReferenceIsAName", "<!ENTITY % a \"k CDATA #IMPLIED\"><!ENTITY % b \"%a;\">",
     {"EntityAttrListDef a", "  AttributeDef k = cdata : implied", "EntityNameDef b = %a;"}},
    {"UnknownReferenceIsPlain", "<!ENTITY % b \"%nope; x\">", {"EntityDef b = %nope;x"}},
    {"ElementMinimisation", "<!ELEMENT BR - O EMPTY>", {"ElementDef BR", "  ElementContentDef Content = EMPTY"}},
    {"ElementModelWithMark", "<!ELEMENT ul - - (li)+>", {"ElementDef ul", "  ElementContentDef Content = ( li )+"}},
    {"SpaceBeforeStarIsAnExclusion", "<!ELEMENT x (y) *>", {"ElementDef x", "  ElementContentDef Content = ( y ) ???*"}},
    {"MarkerBeforeTheEndLosesNothing", "<!ELEMENT x (y) +>z", {"ElementDef x", "  ElementContentDef Content = ( y ) ???+", "ObjectText z"}},
    {"InclusionAndExclusion", "<!ELEMENT body O O (%flow;)+ +(ins|del) -- body -->",
     {"ElementDef body", "  ElementContentDef Content = ( %flow; )+ +( ins | del )"}},
    {"Exclusion", "<!ELEMENT a - - (%inline;)* -(a)>",
     {"ElementDef a", "  ElementContentDef Content = ( %inline; )* -( a )"}},
    {"AnyContent", "<!ELEMENT e ANY>", {"ElementDef e", "  ElementContentDef Content = ANY"}},
    {"AttlistOnDeclaredElement", "<!ELEMENT e EMPTY><!ATTLIST e a CDATA #REQUIRED>",
     {"ElementDef e", "  ElementContentDef Content = EMPTY", "  AttributeDef a = cdata : required"}},
    {"AttlistOnUndeclaredElement", "<!ATTLIST e kind (x|y|z) \"x\">", {"ElementDef e", "  AttributeDef kind = enumeration ( x y z )"}},
    {"TypeFromNameEntityIsEnumeration", "<!ENTITY % d \"(a|b)\"><!ATTLIST e v %d; #IMPLIED>",
     {"EntityValueDef d = ( a b )", "ElementDef e", "  AttributeDef v = enumeration ( %d; ) : implied"}},
    {"TypeFromOtherEntity", "<!ENTITY % t \"CDATA\"><!ATTLIST e v %t; #IMPLIED>",
     {"EntityNameDef t = CDATA", "ElementDef e", "  AttributeDef v =  %t; : implied"}},
    {"BrokenDefinitionEndsTheList", "<!ATTLIST e a CDATA>t",
     {"ElementDef e", "ObjectText t"}},
    {"Notation", "<!NOTATION n SYSTEM \"v\">", {"XmlElement !NOTATION #2 { = n,  = SYSTEM,  = v}"}},
    {"DoctypeSubsetEndsEarly", "<!DOCTYPE d [<!ELEMENT d EMPTY>]>",
     {"XmlElement !DOCTYPE #2 { = d,  = [,  = <!,  = ELEMENT,  = d,  = EMPTY}", "ObjectText ] >"}},
};

class DtdParserTest : public testing::TestWithParam<DtdCase> {};

TEST_P(DtdParserTest, ReadsDeclarations) {
    const DtdCase& c = GetParam();
    EXPECT_EQ(describeMarkup(c.text), c.tree);
}

INSTANTIATE_TEST_SUITE_P(Declarations, DtdParserTest, testing::ValuesIn(s_dtdCases),
                         [](const testing::TestParamInfo<DtdCase>& info) { return std::string(info.param.name); });

// Nesting deeper than any stack allows ends flat, not in a crash.
TEST(MarkupNesting, DeepElementsAndGroupsEndFlat) {
    std::string divs;
    for (int i = 0; i < 100000; i++) divs += "<div>";
    SmartObject<HtmlDocument> root = markuptest::parseMarkup(divs);
    ASSERT_TRUE(root);
    int depth = 0;
    for (ObjectBlock* block = root.get(); block->getChildCount() > 0;
         block = static_cast<ObjectBlock*>(block->getChild(0)))
        depth++;
    EXPECT_LE(depth, TextParser::kMaxNesting + 1);
    EXPECT_FALSE(markuptest::formatTree(root.get()).empty());
    std::string groups = "<!ELEMENT e " + std::string(100000, '(') + "a>";
    EXPECT_TRUE(markuptest::parseMarkup(groups));
    std::string parens = "<a b=" + std::string(100000, '(') + ">";
    EXPECT_TRUE(markuptest::parseMarkup(parens));
}

}  // namespace
