/*
 * Builds directive nodes for the tests and flattens a model tree into indented lines, one per
 * node, so that a test can compare a whole tree as a list of strings.
 */
#include "ExpressionKit.h"

SmartObject<UnknownPre> ExpressionKit::directive(const char* keyword, std::initializer_list<const char*> words) const {
    SmartObject<UnknownPre> node = makeObject<UnknownPre>();
    node->m_preKeyword = m.dictionary()->getPreToken(String(keyword));
    node->setTokens(m.dictionary(), m.tokens(words));
    return node;
}

namespace {

// Writes a node before its children. The depth counts blanks, two per level, and a null child
// still gets a line, so a gap stays visible.
void describe(Object* node, int depth, std::vector<std::string>& lines) {
    if (!node) {
        lines.push_back(std::string(depth, ' ') + "<null>");
        return;
    }
    lines.push_back(std::string(depth, ' ') + text(node->getClass()->getClassName()) + ": " + text(node));
    ObjectCollection* collection = codemodel::asKind<ObjectCollection>(node);
    if (!collection || !collection->hasChildren()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; i < children->size(); i++) describe(static_cast<Object*>(children->get(i)), depth + 2, lines);
}

}  // namespace

std::vector<std::string> describeTree(Object* root) {
    std::vector<std::string> lines;
    describe(root, 0, lines);
    return lines;
}
