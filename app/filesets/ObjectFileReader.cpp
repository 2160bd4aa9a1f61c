#include "filesets/ObjectFileReader.h"

#include "archive/Archive.h"
#include "reflect/DataObject.h"

namespace {
// The growth step of the loaded-object table: a file cannot make the
// reader reserve more than this before it has delivered the objects.
constexpr uint32_t kLoadGrowSize = 4096;
}  // namespace

SmartObject<Object> loadObjectFile(InputStream* in, const String& path, Object* owner) {
    if (!in) return SmartObject<Object>();
    Archive ar(in, path, Archive::kLoading);
    ar.setOwner(owner);
    ar.setLoadParams(kLoadGrowSize);
    SmartObject<Object> root;
    root.attach(ar.readObject(&DataObject::s_class));
    return root;
}
