/*
 * Builds the small pieces of text that statements and expressions are rendered from.
 */
#include "codemodel/StatementHelpers.h"

#include "codemodel/CodeKeyword.h"
#include "lang/StringBuffer.h"

namespace codemodel {

String joinWithBlank(const String& first, const String& second) {
    StringBuffer text(128);
    text.append(first);
    text.append(' ');
    text.append(second);
    return text.toString();
}

// Without a dictionary, or with one that has no keywords, the separator is ".".
String memberSeparator(const TokenDictionary* dictionary) {
    KeywordDictionary* keywords = dictionary ? dictionary->getKeywords() : nullptr;
    bool cFamily = keywords && keywords->getKeyword(KeywordId::kVolatile);
    return CodeOperator::getName(cFamily ? OperatorId::kArrow : OperatorId::kDot);
}

void appendTextOf(const Object* object, StringBuffer& text) {
    if (object) text.append(object->toString());
}

// A missing element still gets its brackets, so the dimensions 2 and null give "[2][]" and the
// number of dimensions stays visible.
void appendBracketed(const ObjectGroup& elements, StringBuffer& text) {
    for (int i = 0; i < elements.size(); i++) {
        text.append('[');
        appendTextOf(elements.get(i), text);
        text.append(']');
    }
}

}  // namespace codemodel
