// The class schemas of the XHTML 1.0 DTDs of w3c-sgml-lib against libxml2
// (through Python's lxml): every declared element gets one table, and its
// attribute fields are the attribute names libxml2 reads from the same DTD.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "MarkupTestSupport.h"
#include "RunProgram.h"
#include "reflect/ObjectFields.h"

namespace XhtmlDtdPeerTestLocal {

namespace {

const char* const kXhtmlFolder = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-xhtml1-20020801/";
using Schemas = std::map<std::string, std::set<std::string>>;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One line per element: its name, then its attribute names (prefixed).
const char* const kPeerScript =
    "import sys\n"
    "from lxml import etree\n"
    "for e in etree.DTD(sys.argv[1]).iterelements():\n"
    "    names = [(a.prefix + ':' if a.prefix else '') + a.name for a in e.iterattributes()]\n"
    "    print(' '.join([e.name] + names))\n";

Schemas peerSchemas(const std::string& path, bool* ok) {
    ProgramResult peer = runProgram({"/usr/bin/python3", "-c", kPeerScript, path});
    *ok = peer.ok();
    Schemas out;
    std::istringstream lines(peer.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string element, name;
        words >> element;
        std::set<std::string>& fields = out[element];
        while (words >> name) fields.insert(name);
    }
    return out;
}

// The fields of each table: one per attribute (references as object or
// vector fields, the rest as strings).
Schemas ourSchemas(const std::string& text, const char* name) {
    SmartObject<HtmlDocument> root = markuptest::parseMarkup(text, name);
    SmartObject<ObjectBlock> schemas = dtdToClassSchemas(root.get());
    Schemas out;
    if (!schemas) return out;
    for (int i = 0; i < schemas->getChildCount(); i++) {
        auto* table = static_cast<ObjectFields*>(schemas->getChild(i));
        std::set<std::string>& fields = out[table->m_name.c_str()];
        for (int f = 0; f < table->getFieldCount(); f++) {
            fields.insert(table->getField(f)->m_name.c_str());
        }
    }
    return out;
}

TEST(XhtmlDtdPeerTest, SchemaFieldsAreTheAttributesLibxml2Reads) {
    ASSERT_TRUE(runProgram({"/usr/bin/python3", "-c", "import lxml"}).ok()) << "the set-up installs python3-lxml";
    for (const char* name : {"xhtml1-strict.dtd", "xhtml1-transitional.dtd", "xhtml1-frameset.dtd"}) {
        std::string path = std::string(kXhtmlFolder) + name;
        std::string text = readFile(path);
        ASSERT_FALSE(text.empty()) << name << ": w3c-sgml-lib is installed by the set-up";
        bool ok = false;
        Schemas expected = peerSchemas(path, &ok);
        ASSERT_TRUE(ok) << name;
        ASSERT_GT(expected.size(), 70u) << name;
        Schemas ours = ourSchemas(text, name);
        EXPECT_EQ(ours.size(), expected.size()) << name;
        for (const auto& [element, attributes] : expected) {
            auto found = ours.find(element);
            if (found == ours.end()) {
                ADD_FAILURE() << name << ": no schema for " << element;
                continue;
            }
            EXPECT_EQ(found->second, attributes) << name << ": " << element;
        }
    }
}

}  // namespace

}  // namespace XhtmlDtdPeerTestLocal
