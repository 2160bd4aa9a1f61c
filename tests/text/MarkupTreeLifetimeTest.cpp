// Every node of a parsed markup tree goes with the tree: the declarations
// of a DTD refer to each other (an attribute list to its element, entities
// to entities) without keeping each other alive. Run over the fuzz corpus of
// declarations, each input read as the fuzz target reads it.
#include <dirent.h>

#include <fstream>
#include <sstream>

#include "MarkupTestSupport.h"

namespace MarkupTreeLifetimeTestLocal {

namespace {

int liveMarkupNodes() {
    IClass* classes[] = {&ObjectXml::s_class,        &XmlAttribute::s_class,     &ObjectText::s_class,
                         &ObjectScript::s_class,     &EntityDef::s_class,        &EntityPublicDef::s_class,
                         &EntitySystemDef::s_class,  &EntityNameDef::s_class,    &EntityValueDef::s_class,
                         &EntityAttrListDef::s_class, &AttributeDef::s_class,    &ElementContentDef::s_class,
                         &BlockXml::s_class,         &PropBlockXml::s_class,     &XmlElement::s_class,
                         &HtmlDocument::s_class,     &ElementDef::s_class};
    int live = 0;
    for (IClass* cls : classes) live += static_cast<ClassHelper*>(cls)->getObjectCount();
    return live;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(MarkupTreeLifetimeTest, DeclarationTreesLeaveNoNodeBehind) {
    texttest::registerTextClasses();
    std::string folder = std::string(MIROVEX_SOURCE_DIR) + "/fuzz/corpus/dtd";
    DIR* dir = ::opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    static const char* const kStarts[] = {"<!", "<!ENTITY % ", "<!ELEMENT ", "<!ATTLIST "};
    int inputs = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string body = readFile(folder + "/" + entry->d_name);
        for (const char* start : kStarts) {
            int before = liveMarkupNodes();
            {
                // Bytes the tokenizer refuses give no tree, as in the fuzz target.
                SmartObject<HtmlDocument> root = markuptest::parseMarkup(start + body);
                SmartObject<ObjectBlock> schemas = root ? dtdToClassSchemas(root.get()) : SmartObject<ObjectBlock>();
            }
            EXPECT_EQ(liveMarkupNodes(), before) << entry->d_name << " after " << start;
        }
        ++inputs;
    }
    ::closedir(dir);
    EXPECT_GT(inputs, 10);
}

}  // namespace

}  // namespace MarkupTreeLifetimeTestLocal
