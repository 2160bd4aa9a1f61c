/*
 * Extracts one member of an opened cabinet into a memory file. perform and decompressBytes share
 * one path: cabinetOf checks the object, extractToMemory reads the member, and a failure becomes a
 * log line when there is a log. Files extracted from one cabinet share a memory root kept by that
 * cabinet.
 */
#include "actions/CabActions.h"

#include "actions/LogItems.h"
#include "actions/ObjectActionContext.h"
#include "actions/ObjectActions.h"
#include "containers/Cab.h"
#include "containers/InflateSink.h"
#include "io/FileException.h"
#include "lang/Throwable.h"

namespace {

// The cabinet behind a member of an opened cabinet's tree, or null.
ObjectCab* cabinetOf(Object* object) {
    // The file, its root and its driver must each be of the cabinet kind. The cabinet returned is
    // not counted for the caller.
    CabDataFile* file = dynamic_cast<CabDataFile*>(object);
    if (!file || !dynamic_cast<RootCabFileSet*>(file->getRoot())) return nullptr;
    SmartObject<IFileSetActions> driver = file->getType();
    CabFileSetType* type = dynamic_cast<CabFileSetType*>(driver.get());
    return type ? type->m_archive : nullptr;
}

}  // namespace

int32_t DecompressCabAction::appliesTo(ObjectActionContext* ctx) { return ctx && cabinetOf(ctx->m_pObject) ? 1 : 0; }

// The member is read from its cabinet; nothing is opened first.
void DecompressCabAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    decompressBytes(result, ctx, nullptr);
}

void DecompressCabAction::decompressBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray*) {
    result = SmartObject<Object>();
    // This check also makes the cast to CabDataFile below valid.
    if (!ctx || !cabinetOf(ctx->m_pObject)) return;
    SmartObject<MemDataFile> copy;
    try {
        bool onDisk = false;
        copy = extractToMemory(static_cast<CabDataFile*>(ctx->m_pObject), &onDisk);
        ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
        if (copy && onDisk && log) log->addText(keptOnDiskText(copy->getPath(), copy->m_size));
    } catch (Throwable* e) {
        // A member that cannot be extracted says why (its message names it)
        // in the log the user sees.
        ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
        // With no log the same exception goes on to the caller, who must then delete it. Otherwise
        // it is deleted here, after its text is read, and the result is null.
        if (!log) throw;
        log->addText(e->toString());
        Throwable::Delete(e);
    }
    result = SmartObject<Object>(copy.get());
}

SmartObject<MemDataFile> DecompressCabAction::extractToMemory(CabDataFile* file, bool* onDisk) {
    ObjectCab* cab = cabinetOf(file);
    const uint8_t* entry = cab ? cab->getEntry(file->m_entryIndex) : nullptr;
    if (!entry) return SmartObject<MemDataFile>();
    String failure;
    InputStreamPtr stream = CabExtractor::extract(cab, entry, &failure, onDisk);
    ByteArrayPtr bytes(stream.get());
    // No bytes with a message is a failure and throws; no bytes without one gives null.
    if (!bytes && !failure.isEmpty()) throw new IOException(failure);
    if (!bytes) return SmartObject<MemDataFile>();
    SmartObject<MemDataFile> copy = makeObject<MemDataFile>(file->getPath());
    // The bytes belong to the stream, so the memory file gets it as owner.
    copy->setOwner(stream.get());
    copy->setData(bytes->getData(), static_cast<uint32_t>(bytes->getLength()));
    // Made at the first extraction; detach leaves the reference with the cabinet, and later
    // members reuse the root.
    if (!cab->m_decompressed) cab->m_decompressed = makeObject<RootMemFileSet>(String("Memory"), nullptr).detach();
    copy->m_pParent = cab->m_decompressed;
    return copy;
}

void registerCabActions(IActionRegistry* registry) {
    static DecompressCabAction s_decompress;
    // Every registry filed gets the action, not only the first one.
    if (!registry) return;
    // Filed with two registries, the action is in both, while this field names the second.
    s_decompress.m_pRegistry = registry;
    registry->addAction(&s_decompress);
}
