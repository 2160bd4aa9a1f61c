// The "tar" action: "Create Tar..." on a folder writes the data files
// directly inside it into a new tar file the user names.
#pragma once

#include "actions/IObjectAction.h"

class FileSet;

class CreateTarAction : public WithInterfaces<CodeObject, IObjectAction, IFileSetAction> {
    LARK_DECLARE_CLASS(CreateTarAction)
    LARK_DECLARE_INTERFACE_MAP()
public:
    CreateTarAction() {}

    String getName() override { return String("tar"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext*) override { return 1; }
    // On a data file nothing is written; the result is -1.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    void performOnFileSet(ObjectActionContext* ctx) override;

    // Asks for the name of the new archive (the folder's path and ".tar"
    // proposed) and writes it; a cancelled dialog writes nothing. The new
    // file shows in the folder's tree and the context's log says what was
    // written.
    void createTar(FileSet* set, ObjectActionContext* ctx);
};

// Registers the tar classes, then files "tar" with the registry, as an
// object action and as the file-set action of its name.
void registerTarParser(IActionRegistry* registry);
// At process end: lets go of the "tar" action, which the registries hold
// unowned.
void releaseTarParser();
