// Reads a markup file of many sibling elements in a fresh process, as the
// workbench opens one, and writes it back with the markup formatter. Prints
// the root element and its count of elements, then its first and last
// child (the tag, name=value of each attribute with the quotes taken off,
// the text), as the ElementTree peer of MarkupPeerTest prints them. Exits 1
// when the file is not parsed, 2 on a bad call.
//
//   MarkupSiblingsProgram <file> <formatted file>
#include <cstdio>
#include <string>
#include <vector>

#include "../MarkupTestSupport.h"
#include "TempDir.h"

namespace {

XmlElement* documentElement(HtmlDocument* document) {
    for (int i = 0; i < document->getChildCount(); i++) {
        auto* element = dynamic_cast<XmlElement*>(document->getChild(i));
        if (element && element->m_type == XmlElement::kElement) return element;
    }
    return nullptr;
}

std::string attributeText(XmlAttribute* attribute) {
    std::string value = attribute->tokenToString(attribute->m_value).c_str();
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return std::string(attribute->tokenToString(attribute->m_name).c_str()) + "=" + value;
}

std::string describe(XmlElement* element) {
    std::string line = element->toString().c_str();
    for (int i = 0; i < element->m_props.size(); i++)
        if (auto* attribute = dynamic_cast<XmlAttribute*>(element->m_props.get(i))) line += " " + attributeText(attribute);
    std::string text;
    for (int i = 0; i < element->getChildCount(); i++) text += element->getChild(i)->toString().c_str();
    return line + " " + text;
}

std::vector<std::string> summary(XmlElement* root) {
    std::vector<XmlElement*> children;
    for (int i = 0; i < root->getChildCount(); i++) {
        auto* child = dynamic_cast<XmlElement*>(root->getChild(i));
        if (child && (child->m_type == XmlElement::kElement || child->m_type == XmlElement::kEmptyElement))
            children.push_back(child);
    }
    std::vector<std::string> lines{std::string(root->toString().c_str()) + " " + std::to_string(children.size())};
    if (children.empty()) return lines;
    lines.push_back(describe(children.front()));
    lines.push_back(describe(children.back()));
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file> <formatted file>\n", argv[0]);
        return 2;
    }
    texttest::registerTextClasses();
    SmartObject<HtmlDocument> document = markuptest::parseMarkup(TempDir::read(argv[1]), "siblings.xml");
    XmlElement* root = document ? documentElement(document.get()) : nullptr;
    if (!root) {
        std::fprintf(stderr, "not parsed\n");
        return 1;
    }
    TempDir::write(argv[2], markuptest::formatTree(document.get()));
    for (const std::string& line : summary(root)) std::printf("%s\n", line.c_str());
    return 0;
}
