// The markup formatter and the class schemas of declarations, on parsed
// documents.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ArchiveBytes.h"
#include "MarkupTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"

#include "reflect/ObjectFields.h"
#include "reflect/Type.h"

namespace {

using markuptest::parseMarkup;

struct FormatCase {
    const char* name;
    const char* text;
    const char* formatted;
};

const FormatCase s_formatCases[] = {
    {"ElementWithContent", "<a1><b1>x y</b1></a1>", "<a1>\r\n\t<b1>x y</b1>\r\n</a1>\r\n"},
    {"EmptyXmlElementClosesItself", "<c/>", "<c/>\r\n"},
    {"HtmlLeafStaysAsWritten", "<br/><img src=a>", "<br/>\r\n<img src=a>\r\n"},
    {"ProcessingInstruction", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>\r\n"},
    {"OrphanEndTag", "</zz>", "</zz>\r\n"},
    {"CommentIsOneRun", "<!-- a  b -->", "<!-- a  b -->\r\n"},
    {"ScriptVerbatim", "<script>\nif (a < b) {\n  x = 1;\n}\n</script>",
     "<script>\r\n\tif (a < b) {\r\n\t  x = 1;\r\n\t}\r\n\t\r\n</script>\r\n"},
    {"StyleAsWritten", "<style>p  {  color:red }</style>", "<style>p  {  color:red }</style>\r\n"},
    // Only the layout between elements changes: texts, numbers, names,
    // declarations and instructions keep their characters.
    {"NumbersAndBlanksInText", "<item><price>9.99</price><t> two  words\n  and a line </t></item>",
     "<item>\r\n\t<price>9.99</price>\r\n\t<t> two  words\r\n  and a line </t>\r\n</item>\r\n"},
    // Text beside elements is data to the last blank: nothing is added
    // inside an element that has characters of its own.
    {"MixedContentAsWritten", "<r>\n  <q>one <b>bold</b> <i>x</i>.</q>\n</r>",
     "<r>\r\n\t<q>one <b>bold</b> <i>x</i>.</q>\r\n</r>\r\n"},
    {"DoctypeWithInternalSubset",
     "<!DOCTYPE catalog [\n  <!ELEMENT catalog (book+)>\n  <!ELEMENT book (#PCDATA)>\n"
     "  <!ATTLIST book id ID #REQUIRED>\n]>\n<catalog><book id=\"b1\">A</book></catalog>",
     "<!DOCTYPE catalog [\r\n  <!ELEMENT catalog (book+)>\r\n  <!ELEMENT book (#PCDATA)>\r\n"
     "  <!ATTLIST book id ID #REQUIRED>\r\n]>\r\n<catalog>\r\n\t<book id=\"b1\">A</book>\r\n</catalog>\r\n"},
    {"InstructionsKeepTheirText", "<?proc instr?><a><?x-y some=\"1\" data?></a>",
     "<?proc instr?>\r\n<a>\r\n\t<?x-y some=\"1\" data?>\r\n</a>\r\n"},
    {"NamesAndReferencesAsWritten", "<x:a xmlns:x=\"urn:x\" x:b='1'>&amp; &#169;<x:c/></x:a>",
     "<x:a xmlns:x=\"urn:x\" x:b='1'>&amp; &#169;<x:c/></x:a>\r\n"},
    {"CdataSectionWhole", "<src><![CDATA[a < b && <c>]]></src>", "<src><![CDATA[a < b && <c>]]></src>\r\n"},
    {"EmptyPairStaysAPair", "<a></a>", "<a></a>\r\n"},
};

class XmlFormatterTest : public testing::TestWithParam<FormatCase> {};

TEST_P(XmlFormatterTest, WritesMarkup) {
    const FormatCase& c = GetParam();
    SmartObject<HtmlDocument> root = parseMarkup(c.text);
    EXPECT_EQ(markuptest::formatTree(root.get()), c.formatted);
}

// --- Trees read back from an archive (the parse cache) --------------------------

SmartObject<HtmlDocument> reloaded(const std::string& bytes, HtmlDocument* original) {
    InputStreamPtr in = archiveInput(bytes);
    Archive ar(in.get(), String("doc.prs"), Archive::kLoading);
    SmartObject<HtmlDocument> root =
        SmartObject<HtmlDocument>::adopt(static_cast<HtmlDocument*>(ar.readObject(&HtmlDocument::s_class)));
    // The dictionary travels beside the tree, with the tokens.
    if (root) root->setDictionary(original->m_d);
    return root;
}

// Archives as a writer did before the nodes kept their text as written.
struct EarlierWriter {
    EarlierWriter() {
        for (ClassHelper* cls : markupNodeClasses()) {
            saved.push_back(cls->getSchema());
            cls->setSchema(0);
        }
    }
    ~EarlierWriter() {
        std::vector<ClassHelper*> classes = markupNodeClasses();
        for (size_t i = 0; i < classes.size(); ++i) classes[i]->setSchema(saved[i]);
    }
    std::vector<uint32_t> saved;
};

TEST_P(XmlFormatterTest, ATreeReadBackFromItsArchiveWritesTheSame) {
    const FormatCase& c = GetParam();
    SmartObject<HtmlDocument> root = parseMarkup(c.text);
    SmartObject<HtmlDocument> loaded = reloaded(archiveBytes(root.get(), "doc.prs"), root.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(markuptest::formatTree(loaded.get()), c.formatted);
}

// A tree stored before the source text was archived still loads, with
// every node and field that the present form gives.
TEST_P(XmlFormatterTest, ATreeStoredInTheEarlierFormStillLoads) {
    const FormatCase& c = GetParam();
    SmartObject<HtmlDocument> root = parseMarkup(c.text);
    std::string earlierBytes;
    {
        EarlierWriter earlier;
        earlierBytes = archiveBytes(root.get(), "doc.prs");
    }
    std::string bytes = archiveBytes(root.get(), "doc.prs");
    EXPECT_LT(earlierBytes.size(), bytes.size()) << "the present form holds the texts as written";
    SmartObject<HtmlDocument> earlier = reloaded(earlierBytes, root.get());
    SmartObject<HtmlDocument> present = reloaded(bytes, root.get());
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(present);
    EXPECT_EQ(markuptest::describeTree(earlier.get()), markuptest::describeTree(present.get()));
}

INSTANTIATE_TEST_SUITE_P(Markup, XmlFormatterTest, testing::ValuesIn(s_formatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// --- lxml ---------------------------------------------------------------------

// What lxml reads of a document: the DOCTYPE and the declarations of its
// internal subset, then each element with its attributes, each processing
// instruction and entity reference, and every text that is not blank (a
// node's text and tail, blanks and line breaks included: the layout may
// change only where there is no character data); comments are not
// compared. A DTD file is read as a DTD: its elements and attributes.
const char* const kLxmlScript = R"(
import sys
from lxml import etree
def dtd(d):
    out = []
    for e in d.iterelements():
        out.append('element %s %s %s' % (e.name, e.type, [(a.name, a.type, a.default, a.default_value) for a in e.iterattributes()]))
    for en in d.iterentities():
        out.append('entity %s %s' % (en.name, en.content))
    return out
def describe(path):
    if path.endswith('.dtd'):
        return dtd(etree.DTD(path))
    parser = etree.XMLParser(resolve_entities=False, load_dtd=False, no_network=True)
    tree = etree.parse(path, parser)
    out = ['doctype ' + (tree.docinfo.doctype or '')]
    if tree.docinfo.internalDTD is not None:
        out += dtd(tree.docinfo.internalDTD)
    root = tree.getroot()
    nodes = list(reversed(list(root.itersiblings(preceding=True)))) + list(root.iter()) + list(root.itersiblings())
    for node in nodes:
        if node.tag is etree.PI:
            out.append('pi %s %s' % (node.target, node.text))
        elif node.tag is etree.Entity:
            out.append('entity ' + node.text)
        elif node.tag is not etree.Comment:
            out.append('element %s %s' % (node.tag, sorted(node.attrib.items())))
        if node.tag is not etree.Comment and node.tag is not etree.PI and node.text and node.text.strip():
            out.append('text ' + repr(node.text))
        if node is not root and node.tail and node.tail.strip():
            out.append('tail ' + repr(node.tail))
    return out
print('\n'.join(describe(sys.argv[1])))
)";

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Real documents of the system (a DOCTYPE with an internal subset whose
// ATTLISTs follow their ELEMENTs, numbers in attributes, a DTD with
// parameter entities, processing instructions) and one of our own with a
// CDATA section, references and text over several lines.
const char* const s_xmlFiles[] = {
    "/usr/share/xml/iso-codes/iso_4217.xml",
    "/usr/share/xml/iso-codes/iso_639-5.xml",
    "/etc/fonts/fonts.conf",
    "/usr/share/metainfo/org.freedesktop.appstream.cli.metainfo.xml",
    "/usr/share/glib-2.0/schemas/org.gnome.desktop.wm.preferences.gschema.xml",
    "/usr/share/xml/fontconfig/fonts.dtd",
    "/usr/share/xml/schema/xml-core/catalog.dtd",
    "/usr/share/xml/schema/xml-core/tr9401.dtd",
};

const char* const kOwnDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<?xml-stylesheet type="text/xsl" href="style.xsl"?>
<!DOCTYPE shop [
  <!ENTITY store "Corner Store">
  <!ELEMENT shop (item*)>
  <!ELEMENT item (#PCDATA|note)*>
  <!ATTLIST item price CDATA #REQUIRED
                 currency CDATA "EUR">
  <!ELEMENT note (#PCDATA)>
]>
<!-- a comment before the root -->
<shop>
  <item price="9.99">Apples &amp; pears, 1.5 kg</item>
  <item price="0.50" currency="USD">Text over
     two lines &store;<note>fresh</note> and a tail</item>
  <item price="3"><![CDATA[x < y && "quoted" ]]></item>
  <?process this  way?>
</shop>
)";

void expectSameForLxml(const std::string& path, const std::string& formattedPath) {
    ProgramResult original = runProgram({"/usr/bin/python3", "-c", kLxmlScript, path}, ProgramErrors::merged);
    ASSERT_TRUE(original.ok()) << path << ": " << original.output;
    SmartObject<HtmlDocument> root = parseMarkup(readBytes(path));
    ASSERT_TRUE(root);
    TempDir::write(formattedPath, markuptest::formatTree(root.get()));
    ProgramResult formatted = runProgram({"/usr/bin/python3", "-c", kLxmlScript, formattedPath}, ProgramErrors::merged);
    ASSERT_TRUE(formatted.ok()) << path << ": " << formatted.output << "\n" << readBytes(formattedPath).substr(0, 3000);
    EXPECT_GT(original.output.size(), 20u) << path;
    std::istringstream before(original.output), after(formatted.output);
    std::string was, now;
    for (int line = 1; std::getline(before, was); line++) {
        if (!std::getline(after, now)) now = "(nothing)";
        if (now != was) {
            ADD_FAILURE() << path << " line " << line << " reads\n" << now << "\nwhere the original reads\n" << was;
            return;
        }
    }
    EXPECT_FALSE(std::getline(after, now)) << path << " has more: " << now;
}

TEST(XmlFormatterLxmlPeerTest, FormattedDocumentsReadAsTheOriginals) {
    TempDir dir;
    for (const char* path : s_xmlFiles) {
        std::string name = path;
        name = name.substr(name.rfind('/') + 1);
        ASSERT_EQ(::access(path, R_OK), 0) << path;
        expectSameForLxml(path, dir / ("formatted-" + name));
    }
    TempDir::write(dir / "shop.xml", kOwnDocument);
    expectSameForLxml(dir / "shop.xml", dir / "formatted-shop.xml");
}

// "id: String pk notnull" for each field of each table.
std::vector<std::string> describeSchemas(ObjectBlock* schemas) {
    std::vector<std::string> out;
    if (!schemas) return out;
    for (int i = 0; i < schemas->getChildCount(); i++) {
        auto* table = static_cast<ObjectFields*>(schemas->getChild(i));
        std::string line = std::string(table->m_name.c_str()) + ":";
        for (int f = 0; f < table->getFieldCount(); f++) {
            ClassFieldInfo* field = table->getField(f);
            line += std::string(" ") + field->m_name.c_str() + "/";
            line += TypeVector::s_class.isKindOf(field->m_type)   ? "vector"
                    : TypeObject::s_class.isKindOf(field->m_type) ? "object"
                                                                  : "string";
            if (field->hasFlag(ClassFieldInfo::kPrimaryKey)) line += "/pk";
            if (field->hasFlag(ClassFieldInfo::kNotNull)) line += "/notnull";
        }
        out.push_back(line);
    }
    return out;
}

struct SchemaCase {
    const char* name;
    const char* text;
    std::vector<std::string> schemas;
};

const SchemaCase s_schemaCases[] = {
    {"NoDeclarations", "<a>x</a>", {}},
    {"AttributeTypes",
     "<!ELEMENT n EMPTY><!ATTLIST n key ID #REQUIRED ref IDREF #IMPLIED refs IDREFS #IMPLIED v CDATA 'x'>",
     {"n: key/string/pk/notnull ref/object refs/vector v/string"}},
    {"NameListGivesTwoTables", "<!ELEMENT (p1|p2) - O (#PCDATA)><!ATTLIST (p1|p2) al CDATA #IMPLIED>",
     {"p1: al/string", "p2: al/string"}},
    {"SharedEntityCopiedPerElement",
     "<!ENTITY % core \"k1 CDATA #IMPLIED k2 NMTOKEN #REQUIRED\">"
     "<!ATTLIST e1 %core;><!ATTLIST e2 %core; own CDATA #IMPLIED>",
     {"e1: k1/string k2/string/notnull", "e2: k1/string k2/string/notnull own/string"}},
    {"EntitiesReachedTwiceAddFieldsOnce",
     "<!ENTITY % a \"x CDATA #IMPLIED\"><!ENTITY % b \"%a; y CDATA #IMPLIED\">"
     "<!ENTITY % c \"%a; %b;\"><!ATTLIST e %c; %a;>",
     {"e: x/string y/string"}},
};

class ClassSchemaTest : public testing::TestWithParam<SchemaCase> {};

TEST_P(ClassSchemaTest, MakesTables) {
    const SchemaCase& c = GetParam();
    SmartObject<HtmlDocument> root = parseMarkup(c.text);
    SmartObject<ObjectBlock> schemas = dtdToClassSchemas(root.get());
    EXPECT_EQ(describeSchemas(schemas.get()), c.schemas);
    if (c.schemas.empty()) {
        EXPECT_FALSE(schemas);
    }
}

INSTANTIATE_TEST_SUITE_P(Declarations, ClassSchemaTest, testing::ValuesIn(s_schemaCases),
                         [](const testing::TestParamInfo<SchemaCase>& info) { return std::string(info.param.name); });

}  // namespace
