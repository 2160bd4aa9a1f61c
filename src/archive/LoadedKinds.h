// Checks of members read from an archive. The loader stores whatever object
// the archive names in an object member, whatever class the member
// declares; a class whose readers rely on the kind checks it after loading.
// A member holding a kind it may not hold is dropped (an owned reference
// given back, the member cleared) so that nothing, not even the destructor,
// uses it as what it is not. Each check answers false when it dropped
// something; the loading class then refuses the archive with refuseDropped.
// They run only while loading: a model being saved is left as it is.
#pragma once

#include <initializer_list>

#include "core/Class.h"

class Archive;
class ObjectGroup;
class VectorObject;

// Null, or of one of the kinds.
LARKOBJ_API bool isOneOfKinds(const Object* object, std::initializer_list<IClass*> kinds);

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
LARKOBJ_API bool keepElements(ObjectGroup& group, std::initializer_list<IClass*> kinds);
// The same for a vector member holding one reference; the vector itself
// must be a VectorObject.
LARKOBJ_API bool keepElements(VectorObject*& vector, std::initializer_list<IClass*> kinds);

// Refuses the archive being loaded (EArchive kBadFormat) when a check
// dropped a member.
LARKOBJ_API void refuseDropped(Archive& ar, bool kept);
