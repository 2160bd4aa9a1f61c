// The markup formatter and the class schemas of declarations, on parsed
// documents.
#include "MarkupTestSupport.h"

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
    {"ElementWithContent", "<a1><b1>x y</b1></a1>", "<a1>\r\n\t<b1>\r\n\t\tx y\r\n\t</b1>\r\n</a1>\r\n"},
    {"EmptyXmlElementClosesItself", "<c/>", "<c/>\r\n"},
    {"HtmlLeafStaysAStartTag", "<br/><img src=a>", "<br>\r\n<img src=a>\r\n"},
    {"ProcessingInstruction", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>\r\n"},
    {"OrphanEndTag", "</zz>", "</zz>\r\n"},
    {"CommentIsOneRun", "<!-- a  b -->", "<!-- a  b -->\r\n"},
    {"ScriptVerbatim", "<script>\nif (a < b) {\n  x = 1;\n}\n</script>",
     "<script>\r\n\tif (a < b) {\r\n\t  x = 1;\r\n\t}\r\n\t\r\n</script>\r\n"},
    {"StyleSignificantTokens", "<style>p  {  color:red }</style>", "<style>\r\n\tp { color : red }\r\n</style>\r\n"},
};

class XmlFormatterTest : public testing::TestWithParam<FormatCase> {};

TEST_P(XmlFormatterTest, WritesMarkup) {
    const FormatCase& c = GetParam();
    SmartObject<HtmlDocument> root = parseMarkup(c.text);
    EXPECT_EQ(markuptest::formatTree(root.get()), c.formatted);
}

INSTANTIATE_TEST_SUITE_P(Markup, XmlFormatterTest, testing::ValuesIn(s_formatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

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
    if (c.schemas.empty()) EXPECT_FALSE(schemas);
}

INSTANTIATE_TEST_SUITE_P(Declarations, ClassSchemaTest, testing::ValuesIn(s_schemaCases),
                         [](const testing::TestParamInfo<SchemaCase>& info) { return std::string(info.param.name); });

}  // namespace
