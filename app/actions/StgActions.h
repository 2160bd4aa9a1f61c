// Compound files in the workbench: the menu of an opened compound file
// ("Save As ...", "Enable Compression"), "initNew", which makes an empty
// compound file of a missing or empty document, and "backup", which copies
// a folder into a new, compressed compound file.
#pragma once

#include <vector>

#include "core/Uncounted.h"
#include "actions/IObjectAction.h"
#include "actions/ObjectActionContext.h"

class FileSet;
class ObjectActions;
class ObjectStg;

class StgObjectActions : public ObjectActionHandler {
public:
    static constexpr int kSaveAs = 1;
    static constexpr int kEnableCompression = 2;

    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;

    // A new compound file at the path holding the file's folders and streams;
    // answers the paths of the streams and storages it left out.
    static std::vector<String> saveAs(ObjectStg* stg, const String& path);
};

// One process-wide object, never counted.
class InitNewStgAction : public StaticUncounted<IObjectAction> {
public:
    String getName() override { return String("initNew"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    // 1 for documents, spreadsheets and storage files ("doc", "dot", "xls",
    // "stg", "ssh").
    int32_t appliesTo(ObjectActionContext* ctx) override;
    // The new compound file; a file that holds bytes is left alone.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;

    IActionRegistry* m_pRegistry = nullptr;
};

class BackupStgAction : public WithInterfaces<CodeObject, IObjectAction, IFileSetAction> {
    LARK_DECLARE_CLASS(BackupStgAction)
    LARK_DECLARE_INTERFACE_MAP()
public:
    BackupStgAction() : m_pRegistry(nullptr) {}

    String getName() override { return String("backup"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext*) override { return 1; }
    // On a data file nothing changes: the result is -1.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    void performOnFileSet(ObjectActionContext* ctx) override;

    // Copies the set, folders and all, into a new compressed compound file
    // at the path, whose root takes the set's name. Throws IOException for
    // a path inside the set or a file that cannot be made. Answers the
    // paths of the files and folders it left out.
    static std::vector<String> backup(FileSet* set, const String& path);

    IActionRegistry* m_pRegistry;
};

// Tells the user which entries a copy into the compound file at the path
// left out; says nothing when none were.
void reportLeftOut(const String& path, const std::vector<String>& names);

// Registers the compound-file classes and puts the menu handler for
// ObjectStg into the dispatcher.
void registerStgClasses(ObjectActions* actions);
// Files "initNew" and "backup" with the registry.
void registerStgActions(IActionRegistry* registry);
// At process end: lets go of the "backup" action, which the registries hold
// unowned.
void releaseStgActions();
