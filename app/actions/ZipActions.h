// The actions of ZIP archives: "decompress" makes an in-memory copy of an
// entry of an opened archive, "compress" writes the files of a folder into
// a new archive the user names.
#pragma once

#include "core/Uncounted.h"
#include "actions/IObjectAction.h"

class FileSet;

// One process-wide object, never counted.
class DecompressZipAction : public StaticUncounted<IObjectAction> {
public:
    String getName() override { return String("decompress"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext* ctx) override;
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;

    IActionRegistry* m_pRegistry = nullptr;  // the registry it was filed with; not used later
};

// "compress" both as an object action and as the file-set action of its
// name, which the file-set command "Compress..." runs.
class CompressZipAction : public WithInterfaces<CodeObject, IObjectAction, IFileSetAction> {
    LARK_DECLARE_CLASS(CompressZipAction)
    LARK_DECLARE_INTERFACE_MAP()
public:
    CompressZipAction() {}

    // The same answers through both interfaces.
    String getName() override { return String("compress"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    int32_t appliesTo(ObjectActionContext*) override { return 1; }

    bool isCacheable(ObjectActionContext*) override { return false; }
    // On a folder: asks for the archive's name and writes it (result 0);
    // on anything else nothing is written (result -1).
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    // Writes the context's folder as the object action does.
    void performOnFileSet(ObjectActionContext* ctx) override;

    // Asks for the name of the new archive (the folder's path and ".zip"
    // proposed) and writes it; a cancelled dialog writes nothing. The new
    // file shows in the folder's tree and the context's log says what was
    // written.
    void compressFileSet(FileSet* set, ObjectActionContext* ctx);
};

// Files "decompress" and "compress" with the registry, and "compress" as
// the file-set action of its name.
void registerZipActions(IActionRegistry* registry);
// At process end: lets go of the "compress" action, which the registries
// hold unowned.
void releaseZipActions();
