// The actions of gzip files: "decompress" inflates the first member of a
// .gz file into a memory file, "gzip" compresses a data file into a new
// .gz file the user names.
#pragma once

#include "core/Uncounted.h"
#include "actions/IObjectAction.h"
#include "io/ByteArray.h"

class DataFile;

// One process-wide object, never counted.
class DecompressGzipAction : public StaticUncounted<IObjectAction> {
public:
    String getName() override { return String("decompress"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    // 1 for a data file of the type "gz".
    int32_t appliesTo(ObjectActionContext* ctx) override;
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    // The memory file of the bytes' first member, named after the context's
    // data file; null when they are not gzip.
    void decompressBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray* bytes);

    IActionRegistry* m_pRegistry = nullptr;  // the registry it was filed with; not used later
};

// The two interface parts keep their own states: the object part's depends
// on the file, the file-set part's does not.
class GzipObjectActionPart : public IObjectAction {
public:
    int32_t appliesTo(ObjectActionContext* ctx) override { return objectState(ctx); }
    virtual int32_t objectState(ObjectActionContext* ctx) = 0;

protected:
    ~GzipObjectActionPart() = default;
};

class GzipFileSetActionPart : public IFileSetAction {
public:
    int32_t appliesTo(ObjectActionContext* ctx) override { return fileSetState(ctx); }
    virtual int32_t fileSetState(ObjectActionContext* ctx) = 0;

protected:
    ~GzipFileSetActionPart() = default;
};

class CreateGzipAction : public WithInterfaces<CodeObject, GzipObjectActionPart, GzipFileSetActionPart> {
    LARK_DECLARE_CLASS(CreateGzipAction)
    LARK_DECLARE_INTERFACE_MAP()
public:
    CreateGzipAction() {}

    String getName() override { return String("gzip"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    // 3 (shown, not run) for a file that is gzip already, else 1.
    int32_t objectState(ObjectActionContext* ctx) override;
    // Compresses the context's data file; the result is 1 also when
    // nothing was written.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    int32_t fileSetState(ObjectActionContext*) override { return 1; }
    // A folder is not compressed into one member: nothing happens.
    void performOnFileSet(ObjectActionContext*) override {}

    // Asks for the name of the new file (the file's path and ".gz"
    // proposed) and writes it; a cancelled dialog writes nothing. The new
    // file shows beside the old one and the project log says what was written.
    void createGzip(DataFile* file, ObjectActionContext* ctx);
};

// Registers the gzip classes, then files "decompress" and "gzip" with the
// registry, and "gzip" as the file-set action of its name.
void registerGzipParser(IActionRegistry* registry);
// At process end: lets go of the "gzip" action, which the registries hold
// unowned.
void releaseGzipParser();
