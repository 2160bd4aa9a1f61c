// Small helpers the code model's source files share.
#pragma once

#include <initializer_list>
#include <utility>

#include "core/Class.h"
#include "lang/String.h"

class Archive;
class ObjectGroup;
class StringBuffer;
class TypeBase;
class TypeFlags;
class VectorObject;

namespace codemodel {

using ::asKind;

// The head alone without a tail object; otherwise the head, the separator
// and the tail's text.
String headAndTail(const String& head, const char* separator, const Object* tail);

// One modifier keyword and whether its bit is set.
struct KeywordFlag {
    bool set;
    int keyword;
};

// Appends, for each set flag in order, one blank and the keyword's text.
void appendKeywordFlags(StringBuffer& text, std::initializer_list<KeywordFlag> flags);

// A field type for Token members (equal types are shared when the table
// is compacted).
SmartObject<TypeBase> tokenFieldType();

// A flags type over a basic integer type, cut into the named bit fields
// from bit 0 up.
SmartObject<TypeFlags> flagsFieldType(const char* basicType, std::initializer_list<std::pair<const char*, int>> bits);

// Checks of members read from an archive. The loader stores whatever object
// the archive names in a member, whatever class the member declares; a
// member holding a kind it may not hold is dropped (an owned reference given
// back, the member cleared) so that nothing, not even the destructor, uses
// it as what it is not. Each check answers false when it dropped something;
// the loading class then refuses the archive with refuseDropped.

// Null, or of one of the kinds.
bool isOneOfKinds(const Object* object, std::initializer_list<IClass*> kinds);

// A member holding one reference.
template <class T>
bool keepOwned(T*& slot, std::initializer_list<IClass*> kinds) {
    // The slot holds the loader's Object pointer, whatever its type says.
    Object* object = reinterpret_cast<Object*>(slot);
    if (isOneOfKinds(object, kinds)) return true;
    slot = nullptr;
    object->Release();
    return false;
}

// A member holding one reference, of the kind it declares.
template <class T>
bool keepOwned(T*& slot) {
    return keepOwned(slot, {&T::s_class});
}

// A member holding no reference (the archive's other references keep the
// object), of the kind it declares.
template <class T>
bool keepWeak(T*& slot) {
    if (isOneOfKinds(reinterpret_cast<Object*>(slot), {&T::s_class})) return true;
    slot = nullptr;
    return false;
}

// A group whose every element is null or of one of the kinds; otherwise
// the group is emptied.
bool keepElements(ObjectGroup& group, std::initializer_list<IClass*> kinds);
// The same for a vector member holding one reference; the vector itself
// must be a VectorObject.
bool keepElements(VectorObject*& vector, std::initializer_list<IClass*> kinds);

// Refuses the archive being loaded (EArchive kBadFormat) when a check
// dropped a member.
void refuseDropped(Archive& ar, bool kept);

}  // namespace codemodel
