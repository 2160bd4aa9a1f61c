#include "codemodel/ModelHelpers.h"

#include "archive/Archive.h"
#include "codemodel/CodeKeyword.h"
#include "lang/StringBuffer.h"
#include "reflect/TypeEx.h"
#include "token/Token.h"
#include "util/ObjectGroup.h"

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

bool isOneOfKinds(const Object* object, std::initializer_list<IClass*> kinds) {
    if (!object) return true;
    for (IClass* kind : kinds)
        if (kind->isKindOf(object)) return true;
    return false;
}

namespace {

bool allOfKinds(const VectorObject* vector, std::initializer_list<IClass*> kinds) {
    for (int i = 0; i < vector->size(); ++i)
        if (!isOneOfKinds(static_cast<const Object*>(vector->get(i)), kinds)) return false;
    return true;
}

}  // namespace

bool keepElements(ObjectGroup& group, std::initializer_list<IClass*> kinds) {
    Object* content = group;
    if (!content) return true;
    // A group holds one element directly, or a vector of several.
    if (VectorObject* vector = asKind<VectorObject>(content)) {
        if (allOfKinds(vector, kinds)) return true;
    } else if (isOneOfKinds(content, kinds)) {
        return true;
    }
    group.clear();
    return false;
}

bool keepElements(VectorObject*& vector, std::initializer_list<IClass*> kinds) {
    if (!keepOwned(vector)) return false;
    if (!vector || allOfKinds(vector, kinds)) return true;
    vector->Release();
    vector = nullptr;
    return false;
}

void refuseDropped(Archive& ar, bool kept) {
    if (ar.IsLoading() && !kept) throwArchiveException(EArchive::kBadFormat, ar.getName());
}

}  // namespace codemodel
