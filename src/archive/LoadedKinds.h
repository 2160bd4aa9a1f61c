// Checks of members read from an archive. The loader stores whatever object
// the archive names in an object member, whatever class the member
// declares; a class whose readers rely on the kind checks it after loading.
// A member holding a kind it may not hold is dropped (an owned reference
// given back, the member cleared) so that nothing, not even the destructor,
// uses it as what it is not. Each check answers false when it dropped
// something; the loading class then refuses the archive with refuseDropped.
// They run only while loading: a model being saved is left as it is.
//
// A class may also check what its loaded graph holds as a whole: its
// serialize opens a LoadingPass. A weak member naming an object that
// nothing but the archive holds would point to freed memory once the
// archive is gone: it refuses the archive.
#pragma once

#include <initializer_list>

#include "archive/Archive.h"
#include "core/Class.h"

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

// A member owning the first link of a chain (next gives a link's successor,
// or null): a chain that leads back to self within the loader's depth would
// be followed for ever, so the member is dropped.
template <class T, class Next>
bool keepNoLoopTo(const void* self, T*& slot, Next next) {
    const T* link = slot;
    for (int step = 0; link && step < Archive::kMaxLoadDepth; ++step) {
        if (link == self) {
            T* loop = slot;
            slot = nullptr;
            loop->Release();
            return false;
        }
        link = next(link);
    }
    return true;
}

// Notes the object a weak member read in the current loading pass names;
// when the outermost pass finishes, the object must be held by more than
// the archive. Outside a pass nothing is noted.
LARKOBJ_API void noteWeakTarget(Object* object);

// A member holding no reference, of the kind it declares, whose object
// the loaded graph must hold: checked as keepWeak does, then noted.
template <class T>
bool keepWeakHeld(T*& slot) {
    if (!keepWeak(slot)) return false;
    noteWeakTarget(reinterpret_cast<Object*>(slot));
    return true;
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

// The loading of one object, opened at the start of its serialize and
// finished at its end; storing opens nothing. Passes nest with the objects
// read inside one another (a class's serialize and its base's may both
// open one for the same object). The outermost pass finishes when every
// object it read is in place: only then do the weak members noted during
// it show whether the graph holds their objects. A pass left by a throw
// forgets what it noted.
class LARKOBJ_API LoadingPass {
public:
    LoadingPass(Archive& ar, Object* object);
    virtual ~LoadingPass();
    LoadingPass(const LoadingPass&) = delete;
    LoadingPass& operator=(const LoadingPass&) = delete;

    // In the outermost pass, refuses the archive (kBadFormat) when a noted
    // weak member names an object only the archive holds.
    void finish();
    // Whether the pass is open and no other pass encloses it.
    bool isOutermost() const;

protected:
    // Whether the graph read in the pass holds the target, which more than
    // the archive holds; by default, any holder will do.
    virtual bool holds(Object* target) { return true; }

    Archive& m_ar;
    Object* m_pObject;
    bool m_bOpen;
};
