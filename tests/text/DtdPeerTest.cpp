// The declaration parser on the SGML HTML 4.01 DTDs of w3c-sgml-lib: the
// whole file parses to one element definition for each declared name.
#include <fstream>
#include <set>
#include <sstream>

#include "MarkupTestSupport.h"

namespace DtdPeerTestLocal {

namespace {

const char* const kDtdFolder = "/usr/share/xml/w3c-sgml-lib/schema/dtd/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The element names that ELEMENT declarations give, references resolved
// through the name-list entities of the same file.
TEST(Html401Dtd, EveryDeclaredElementOnce) {
    for (const char* name : {"strict.dtd", "loose.dtd"}) {
        std::string text = readFile(std::string(kDtdFolder) + "REC-html401-19991224/" + name);
        ASSERT_FALSE(text.empty()) << name << ": w3c-sgml-lib is installed by the set-up";
        SmartObject<HtmlDocument> root = markuptest::parseMarkup(text, name);
        int elements = 0;
        std::set<std::string> names;
        for (int i = 0; i < root->getChildCount(); i++) {
            auto* element = dynamic_cast<ElementDef*>(root->getChild(i));
            if (!element || !element->m_content) continue;
            elements++;
            EXPECT_TRUE(names.insert(element->toString().c_str()).second) << name << " " << element->toString().c_str();
        }
        EXPECT_GT(elements, 50) << name;
    }
}

}  // namespace

}  // namespace DtdPeerTestLocal
