#include "archive/LoadedKinds.h"

#include <vector>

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

// The passes open on this thread and the weak targets noted in them.
struct OpenPasses {
    int depth = 0;
    std::vector<Object*> weakTargets;
};

thread_local OpenPasses t_passes;

// The archive's table holds one reference of every object read.
constexpr ULONG kArchiveReferences = 1;

ULONG referenceCount(Object* object) {
    object->AddRef();
    return object->Release();
}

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

void noteWeakTarget(Object* object) {
    if (object && t_passes.depth > 0) t_passes.weakTargets.push_back(object);
}

LoadingPass::LoadingPass(Archive& ar, Object* object) : m_ar(ar), m_pObject(object), m_bOpen(ar.IsLoading()) {
    if (m_bOpen) ++t_passes.depth;
}

LoadingPass::~LoadingPass() {
    if (!m_bOpen) return;
    if (--t_passes.depth == 0) t_passes.weakTargets.clear();
}

bool LoadingPass::isOutermost() const { return m_bOpen && t_passes.depth == 1; }

void LoadingPass::finish() {
    if (!isOutermost()) return;
    // The archive's table still holds every object read, so each target
    // is alive here; one nothing else holds goes with the archive.
    for (Object* target : t_passes.weakTargets)
        if (referenceCount(target) <= kArchiveReferences || !holds(target))
            throwArchiveException(EArchive::kBadFormat, m_ar.getName());
}
