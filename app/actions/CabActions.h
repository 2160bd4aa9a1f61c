// The action of cabinet files: "decompress" extracts a member of an opened
// cabinet into an in-memory data file. Cabinets are not written: the
// "compress" command of a folder stays with the ZIP writer.
#pragma once

#include "core/Uncounted.h"
#include "actions/IObjectAction.h"
#include "io/ByteArray.h"

class CabDataFile;
class MemDataFile;

// One process-wide object, never counted.
class DecompressCabAction : public StaticUncounted<IObjectAction> {
public:
    String getName() override { return String("decompress"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext* ctx) override;
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    // The member of the context as a memory file; the bytes are not used
    // (the member is read from its cabinet).
    void decompressBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray* bytes);

    // The member's bytes in a memory file named with its path, or null.
    // Throws IOException*, its message naming the member, when the member
    // cannot be extracted.
    SmartObject<MemDataFile> extractToMemory(CabDataFile* file, bool* onDisk = nullptr);

    IActionRegistry* m_pRegistry = nullptr;  // the registry it was filed with; not used later
};

// Files "decompress" with the registry.
void registerCabActions(IActionRegistry* registry);
