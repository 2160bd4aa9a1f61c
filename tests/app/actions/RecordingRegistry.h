// What the action tests share: a registry that records what is filed
// instead of dispatching, and in-memory folders of named files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "actions/IObjectAction.h"
#include "actions/ObjectActionContext.h"
#include "core/Uncounted.h"
#include "filesets/MemFileSet.h"

namespace recording_registry {

// Filing an action or a file set action appends its raw pointer to a public list, in filing order,
// where a test can inspect it. Removing and clearing leave both lists as they are, so a record
// outlives its removal. Lookup by name reads the first list, while the dispatch and cache calls do
// nothing or answer 0 or null. Separately, folderOf builds a root folder and adds one data file
// per pair of name and bytes.
class RecordingRegistry : public Uncounted<IActionRegistry> {
public:
    int32_t isActionAvailable(const String&, ObjectActionContext*) override { return 0; }
    void performAction(SmartObject<Object>&, const String&, ObjectActionContext*) override {}
    void getCachedObject(SmartObject<Object>&, const String&, ObjectActionContext*) override {}
    IObjectAction* getAction(const String& name, ObjectActionContext*) override {
        // With two actions of the same name, the one filed first wins.
        for (IObjectAction* action : m_actions)
            if (action->getName().equals(name)) return action;
        return nullptr;
    }
    void getAllActions(SmartObject<Vector>&) override {}
    void addAction(IObjectAction* action) override { m_actions.push_back(action); }
    void removeAction(IObjectAction*) override {}
    void setFileSetAction(IFileSetAction* action) override { m_fileSetActions.push_back(action); }
    void clearFileSetAction(IFileSetAction*) override {}
    ActionCacheObject* getCacheObject(Object*, bool) override { return nullptr; }
    void removeCacheObject(Object*) override {}

    // The pointers are not deleted here, so a filed action must outlive its use through getAction.
    std::vector<IObjectAction*> m_actions;
    std::vector<IFileSetAction*> m_fileSetActions;
};

// A root folder at the path holding the named files with their bytes.
inline SmartObject<RootMemFileSet> folderOf(const char* path, const std::vector<std::pair<std::string, std::string>>& files) {
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String(path), nullptr);
    for (const auto& [name, bytes] : files) {
        SmartObject<MemDataFile> file = makeObject<MemDataFile>(String(name.c_str()));
        // The explicit size lets the bytes hold zeros, whereas a name ends at its first zero.
        file->copyData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        root->addFile(file);
    }
    return root;
}

}  // namespace recording_registry

using recording_registry::folderOf;
using recording_registry::RecordingRegistry;
