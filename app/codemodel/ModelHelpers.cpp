#include "codemodel/ModelHelpers.h"

#include "codemodel/CodeKeyword.h"
#include "lang/StringBuffer.h"
#include "reflect/TypeEx.h"
#include "token/Token.h"

namespace codemodel {

String headAndTail(const String& head, const char* separator, const Object* tail) {
    if (!tail) return head;
    StringBuffer text(128);
    text.append(head);
    text.append(separator);
    text.append(tail->toString());
    return text.toString();
}

void appendKeywordFlags(StringBuffer& text, std::initializer_list<KeywordFlag> flags) {
    for (const KeywordFlag& flag : flags) {
        if (!flag.set) continue;
        text.append(' ');
        text.append(CodeKeyword::getName(flag.keyword));
    }
}

SmartObject<TypeBase> tokenFieldType() { return SmartObject<TypeBase>(makeObject<TypeToken>()); }

SmartObject<TypeFlags> flagsFieldType(const char* basicType, std::initializer_list<std::pair<const char*, int>> bits) {
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String(basicType));
    for (const auto& [name, width] : bits) flags->addBitfield(String(name), width);
    return flags;
}

}  // namespace codemodel
