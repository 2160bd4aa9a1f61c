#include "archive/LoadedKinds.h"

#include "archive/Archive.h"
#include "util/ObjectGroup.h"
#include "util/Vector.h"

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
