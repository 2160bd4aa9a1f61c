// The markup formatter and the class schemas of declarations, on parsed
// documents.
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <sstream>

#include "ArchiveBytes.h"
#include "LxmlPeer.h"
#include "MarkupTestSupport.h"
#include "TempDir.h"

#include "lang/CharArray.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"

namespace XmlFormatterTestLocal {

namespace {

using markuptest::parseMarkup;

struct FormatCase {
    const char* name;
    const char* text;
    const char* formatted;
};

const FormatCase s_formatCases[] = {
    {"ElementWithContent", "<a1><b1>x y</b1></a1>", "<a1>\n\t<b1>x y</b1>\n</a1>\n"},
    {"EmptyXmlElementClosesItself", "<c/>", "<c/>\n"},
    {"HtmlLeafStaysAsWritten", "<br/><img src=a>", "<br/>\n<img src=a>\n"},
    {"ProcessingInstruction", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>\n"},
    {"OrphanEndTag", "</zz>", "</zz>\n"},
    {"CommentIsOneRun", "<!-- a  b -->", "<!-- a  b -->\n"},
    {"ScriptVerbatim", "<script>\nif (a < b) {\n  x = 1;\n}\n</script>",
     "<script>\nif (a < b) {\n  x = 1;\n}\n</script>\n"},
    {"StyleAsWritten", "<style>p  {  color:red }</style>", "<style>p  {  color:red }</style>\n"},
    // Only the layout between elements changes: texts, numbers, names,
    // declarations and instructions keep their characters.
    {"NumbersAndBlanksInText", "<item><price>9.99</price><t> two  words\n  and a line </t></item>",
     "<item>\n\t<price>9.99</price>\n\t<t> two  words\n  and a line </t>\n</item>\n"},
    // Text beside elements is data to the last blank: nothing is added
    // inside an element that has characters of its own.
    {"MixedContentAsWritten", "<r>\n  <q>one <b>bold</b> <i>x</i>.</q>\n</r>",
     "<r>\n\t<q>one <b>bold</b> <i>x</i>.</q>\n</r>\n"},
    {"DoctypeWithInternalSubset",
     "<!DOCTYPE catalog [\n  <!ELEMENT catalog (book+)>\n  <!ELEMENT book (#PCDATA)>\n"
     "  <!ATTLIST book id ID #REQUIRED>\n]>\n<catalog><book id=\"b1\">A</book></catalog>",
     "<!DOCTYPE catalog [\n  <!ELEMENT catalog (book+)>\n  <!ELEMENT book (#PCDATA)>\n"
     "  <!ATTLIST book id ID #REQUIRED>\n]>\n<catalog>\n\t<book id=\"b1\">A</book>\n</catalog>\n"},
    {"InstructionsKeepTheirText", "<?proc instr?><a><?x-y some=\"1\" data?></a>",
     "<?proc instr?>\n<a>\n\t<?x-y some=\"1\" data?>\n</a>\n"},
    {"NamesAndReferencesAsWritten", "<x:a xmlns:x=\"urn:x\" x:b='1'>&amp; &#169;<x:c/></x:a>",
     "<x:a xmlns:x=\"urn:x\" x:b='1'>&amp; &#169;<x:c/></x:a>\n"},
    {"CdataSectionWhole", "<src><![CDATA[a < b && <c>]]></src>", "<src><![CDATA[a < b && <c>]]></src>\n"},
    {"EmptyPairStaysAPair", "<a></a>", "<a></a>\n"},
    // A comment's line breaks stay line breaks, its lines as they were.
    {"CommentLinesStayLines", "<a>\n  <b/>\n  <!-- one\n  two -->\n</a>", "<a>\n\t<b/>\n\t<!-- one\n  two -->\n</a>\n"},
    // Blanks that are all an element holds are its text.
    {"BlankContentIsKept", "<a><t> </t><v>\n</v></a>", "<a>\n\t<t> </t>\n\t<v>\n</v>\n</a>\n"},
    {"StyleKeepsItsLineEnds", "<style>\n p { }\n</style>", "<style>\n p { }\n</style>\n"},
    // An ATTLIST stays after the parameter entity it uses, although its
    // definitions go to the ELEMENT declared before both.
    {"AttlistStaysWhereItStood",
     "<!ELEMENT th EMPTY>\n<!ENTITY % Scope \"(row|col)\">\n<!-- note -->\n<!ATTLIST th scope %Scope; #IMPLIED>",
     "<!ELEMENT th EMPTY>\n<!ENTITY % Scope \"(row|col)\">\n<!ATTLIST th scope %Scope; #IMPLIED>\n<!-- note -->\n"},
};

class XmlFormatterTest : public testing::TestWithParam<FormatCase> {};

TEST_P(XmlFormatterTest, WritesMarkup) {
    const FormatCase& c = GetParam();
    SmartObject<HtmlDocument> root = parseMarkup(c.text);
    EXPECT_EQ(markuptest::formatTree(root.get()), c.formatted);
}

// --- Scale ------------------------------------------------------------------------

// The character buffers made while a document of nested elements is
// written: each line's indentation must cost nothing per run of tabs, so
// twice the depth (twice the lines, each twice as deep on average) makes
// about twice the buffers, never four times as many.
int buffersMadeWriting(int depth) {
    std::string text;
    for (int i = 0; i < depth; i++) text += "<d>";
    text += "x";
    for (int i = 0; i < depth; i++) text += "</d>";
    SmartObject<HtmlDocument> root = parseMarkup(text);
    int before = ConstCharArray::s_class.getAllocCount();
    std::string written = markuptest::formatTree(root.get());
    int made = ConstCharArray::s_class.getAllocCount() - before;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2 * depth - 1) << depth;
    return made;
}

TEST(XmlFormatterScaleTest, DeepContentIsWrittenInLinearWork) {
    int once = buffersMadeWriting(400);
    int twice = buffersMadeWriting(800);
    EXPECT_LE(twice, 2 * once + 16) << once << " buffers for 400 levels, " << twice << " for 800";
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

// Real documents of the system: the MIME database (a DOCTYPE whose internal
// subset holds comments, multi-line comments, text in many scripts), a
// catalog, documents with numbers in attributes and processing
// instructions, and DTDs with parameter entities, among them XHTML's.
const char* const s_xmlFiles[] = {
    "/usr/share/mime/packages/freedesktop.org.xml",
    "/usr/share/xml/w3c-sgml-lib/schema/dtd/catalog.xml",
    "/usr/share/xml/iso-codes/iso_4217.xml",
    "/usr/share/xml/iso-codes/iso_639-5.xml",
    "/etc/fonts/fonts.conf",
    "/usr/share/metainfo/org.freedesktop.appstream.cli.metainfo.xml",
    "/usr/share/glib-2.0/schemas/org.gnome.desktop.wm.preferences.gschema.xml",
    "/usr/share/xml/fontconfig/fonts.dtd",
    "/usr/share/xml/schema/xml-core/catalog.dtd",
    "/usr/share/xml/schema/xml-core/tr9401.dtd",
    "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-xhtml1-20020801/xhtml1-strict.dtd",
};

// An XHTML page of our own: text in several scripts (two, three and four
// bytes a character), comments over several lines in nested element-only
// content, a CDATA section, a script and a style sheet with their line
// breaks, an instruction, an internal subset, a blank that is an
// element's whole content, and the texts the issue named ("9.99", "- 3").
const char* const kOwnDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<?xml-stylesheet type="text/xsl" href="style.xsl"?>
<!DOCTYPE html [
  <!ENTITY store "Corner Store">
  <!ELEMENT item (#PCDATA|note)*>
  <!ATTLIST item price CDATA #REQUIRED
                 currency CDATA "EUR">
]>
<!-- a comment
     before the root -->
<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="de">
  <head>
    <title>Preise – Übersicht</title>
    <style type="text/css">
      p { color: red; }
    </style>
    <script type="text/javascript">
      if (a &lt; b) { x = "9.99"; }
    </script>
  </head>
  <body>
      <!-- Kommentar
           über zwei Zeilen -->
    <div class="prices">
        <item price="9.99">Äpfel &amp; Birnen, 1.5 kg, 9.99 €</item>
      <item price="- 3" currency="JPY">日本語 &store; <note>😀 fresh</note> - 3</item>
    </div>
    <pre>  one
  two  </pre>
    <div><![CDATA[x < y && "quoted" ]]></div>
    <?process this  way?>
    <span xml:space="preserve"> </span>
  </body>
</html>
)";

std::string formatFile(const std::string& path) {
    SmartObject<HtmlDocument> root = parseMarkup(lxmlpeer::readBytes(path));
    return root ? markuptest::formatTree(root.get()) : std::string();
}

TEST(XmlFormatterLxmlPeerTest, FormattedDocumentsReadAsTheOriginals) {
    TempDir dir;
    std::vector<std::string> paths(std::begin(s_xmlFiles), std::end(s_xmlFiles));
    TempDir::write(dir / "page.xml", kOwnDocument);
    paths.push_back(dir / "page.xml");
    for (const std::string& path : paths) {
        ASSERT_EQ(::access(path.c_str(), R_OK), 0) << path;
        std::string formattedPath = dir / ("formatted-" + path.substr(path.rfind('/') + 1));
        std::string formatted = formatFile(path);
        TempDir::write(formattedPath, formatted);
        EXPECT_EQ(lxmlpeer::difference(path, formattedPath), "");
        EXPECT_EQ(formatted.find("/c/r"), std::string::npos) << path;
        EXPECT_EQ(formatted.find('\r'), std::string::npos) << path;
    }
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

}  // namespace XmlFormatterTestLocal
