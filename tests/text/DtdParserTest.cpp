// The declaration parser: entities, element and attribute-list
// declarations, each node's text, and input that breaks the grammar.
#include "MarkupTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace DtdParserTestLocal {

namespace {

using markuptest::describeMarkup;

// Parses short declaration texts and compares the resulting node tree, written as one line for
// each node, with the expected lines. The rows of the table run through one parameterised test,
// and a row whose result depends on an entity declares it first in its own text. A peer test
// builds one listing from our tree and another from lxml, run in a Python program, and compares
// the two as strings. The last test feeds in 100000 open elements or brackets, where coming back
// at all is most of the proof.
struct DtdCase {
    // Ends the GoogleTest name of the case, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // Two leading blanks stand for one level of depth. The whole vector is compared, so a missing,
    // extra or reordered node fails the row too.
    std::vector<std::string> tree;
};

// ListOfLists and OneReferenceIsAName differ in what follows the reference. With "%a; z NUMBER
// #REQUIRED" the entity b becomes an attribute list that holds a's list as a nested node, then z.
// With "%a;" alone it becomes an EntityNameDef whose value is the reference itself.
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
    {"DoctypeHoldsItsInternalSubset", "<!DOCTYPE d [<!ELEMENT d EMPTY>]>",
     {"XmlElement !DOCTYPE #2 { = d}", "  ElementDef d", "    ElementContentDef Content = EMPTY"}},
    {"SubsetPassesOverCommentsInstructionsAndReferences",
     "<!DOCTYPE d SYSTEM \"d.dtd\" [<!-- c > --><!ENTITY % p \"a CDATA #IMPLIED\">%p;<?pi x?>"
     "<!ATTLIST d %p;>]><d/>",
     {"XmlElement !DOCTYPE #2 { = d,  = SYSTEM,  = d.dtd}", "  EntityAttrListDef p", "    AttributeDef a = cdata : implied",
      "  ElementDef d", "    EntityAttrListDef p", "      AttributeDef a = cdata : implied", "XmlElement d #4"}},
    {"SubsetInsideASubsetStaysWords", "<!DOCTYPE d [<!DOCTYPE e [x]>]>",
     {"XmlElement !DOCTYPE #2 { = d}", "  XmlElement !DOCTYPE #2 { = e,  = [,  = x,  = ]}"}},
};

class DtdParserTest : public testing::TestWithParam<DtdCase> {};

TEST_P(DtdParserTest, ReadsDeclarations) {
    const DtdCase& c = GetParam();
    EXPECT_EQ(describeMarkup(c.text), c.tree);
}

INSTANTIATE_TEST_SUITE_P(Declarations, DtdParserTest, testing::ValuesIn(s_dtdCases),
                         [](const testing::TestParamInfo<DtdCase>& info) { return std::string(info.param.name); });

// What lxml reads of a DOCTYPE with an internal subset: its name, the
// elements and entities the subset declares, and the root element right
// after it, with no text between.
TEST(DoctypeSubsetLxmlPeerTest, TheDoctypeHoldsWhatLxmlReadsInItsSubset) {
    // Both parsers read this one text. The ATTLIST of item stands apart from its ELEMENT, and its
    // attribute must still be listed under item.
    const std::string document =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE shop [\n  <!-- goods -->\n  <!ENTITY store \"Corner\">\n"
        "  <!ELEMENT shop (item*)>\n  <?tool keep?>\n  <!ELEMENT item (#PCDATA)>\n"
        "  <!ATTLIST item price CDATA #REQUIRED>\n]>\n<shop><item price=\"1\">&store;</item></shop>\n";
    TempDir dir;
    TempDir::write(dir / "shop.xml", document);
    // Prints the elements with their attributes, then the entities, then what stands before the
    // root. This order and wording fix the format that the loop below has to build.
    const char* script = R"(
import sys
from lxml import etree
tree = etree.parse(sys.argv[1], etree.XMLParser(resolve_entities=False, load_dtd=False, no_network=True))
subset = tree.docinfo.internalDTD
print('doctype ' + tree.docinfo.root_name)
for e in subset.iterelements(): print('element %s %s' % (e.name, [a.name for a in e.iterattributes()]))
for e in subset.iterentities(): print('entity ' + e.name)
for node in tree.getroot().itersiblings(preceding=True): print('before root ' + str(node.tag))
print('root ' + tree.getroot().tag)
)";
    ProgramResult peer = runProgram({"/usr/bin/python3", "-c", script, dir / "shop.xml"}, ProgramErrors::merged);
    ASSERT_TRUE(peer.ok()) << peer.output;

    SmartObject<HtmlDocument> root = markuptest::parseMarkup(document);
    ASSERT_TRUE(root);
    std::string ours;
    for (int i = 0; i < root->getChildCount(); i++) {
        Object* node = root->getChild(i);
        auto* element = dynamic_cast<XmlElement*>(node);
        if (element && element->m_type == XmlElement::kDeclaration) {
            SmartObject<VectorObject> props = element->getProperties();
            // The first property holds the doctype's name without a key, so it prints as " =
            // shop". Dropping the three characters " = " leaves "shop". This needs at least one
            // property and a text of three characters or more, as substr throws beyond the end.
            ours += "doctype " + std::string(static_cast<Object*>(props->get(0))->toString().c_str()).substr(3) + "\n";
            // Entities are gathered apart and added after the loop, because the script prints the
            // elements first, while in the document the entity store is declared before both
            // elements.
            std::string entities;
            for (int c = 0; c < element->getChildCount(); c++) {
                Object* declared = element->getChild(c);
                if (auto* definition = dynamic_cast<ElementDef*>(declared)) {
                    std::string names;
                    for (int a = 0; a < definition->getChildCount(); a++) {
                        auto* attribute = dynamic_cast<AttributeDef*>(definition->getChild(a));
                        // An element definition also holds its content model as a child, which is
                        // no attribute and is passed over.
                        if (!attribute) continue;
                        // Copies the way Python prints a list of strings: item gives ['price'],
                        // shop gives [], and a second name would follow a comma and a blank.
                        names += std::string(names.empty() ? "'" : ", '") + attribute->tokenToString(attribute->m_name).c_str() + "'";
                    }
                    ours += "element " + std::string(definition->tokenToString(definition->m_name).c_str()) + " [" + names + "]\n";
                } else if (auto* entity = dynamic_cast<EntityDef*>(declared)) {
                    entities += "entity " + std::string(entity->tokenToString(entity->m_name).c_str()) + "\n";
                }
            }
            ours += entities;
        } else if (element && element->m_type == XmlElement::kElement) {
            ours += "root " + std::string(element->tokenToString(element->m_tag).c_str()) + "\n";
        } else if (!element || element->m_type != XmlElement::kProcessingInstruction) {
            // Text between the DOCTYPE and the root would land here and add a line that lxml does
            // not print, so the line end after "]>" must yield no node.
            ours += "before root " + std::string(node->toString().c_str()) + "\n";
        }
    }
    EXPECT_EQ(ours, peer.output);
}

// Nesting deeper than any stack allows ends flat, not in a crash.
TEST(MarkupNesting, DeepElementsAndGroupsEndFlat) {
    std::string divs;
    for (int i = 0; i < 100000; i++) divs += "<div>";
    SmartObject<HtmlDocument> root = markuptest::parseMarkup(divs);
    ASSERT_TRUE(root);
    int depth = 0;
    // Goes down through first children and counts the steps from the root. The cast is unchecked,
    // so the walk suits only a tree whose first children are ObjectBlocks, as with nested div
    // elements.
    for (ObjectBlock* block = root.get(); block->getChildCount() > 0;
         block = static_cast<ObjectBlock*>(block->getChild(0)))
        depth++;
    EXPECT_LE(depth, TextParser::kMaxNesting + 1);
    EXPECT_FALSE(markuptest::formatTree(root.get()).empty());
    // The brackets are never closed. Only a returned root is asked for, since a stack overflow
    // would end the whole test program and not just fail this line.
    std::string groups = "<!ELEMENT e " + std::string(100000, '(') + "a>";
    EXPECT_TRUE(markuptest::parseMarkup(groups));
    std::string parens = "<a b=" + std::string(100000, '(') + ">";
    EXPECT_TRUE(markuptest::parseMarkup(parens));
}

}  // namespace

}  // namespace DtdParserTestLocal
