// An action with options: it may ask for its options in a dialog first, runs
// over one object, every file of a folder tree or every element of a
// collection, may time its run in the project log, and runs on the calling
// thread under a wait cursor or on a worker thread.
#pragma once

#include "core/Uncounted.h"
#include "IObjectAction.h"
#include "ObjectActionContext.h"
#include "core/SharedCount.h"

class ObjectCollection;

// How the walks list a folder; the registration hub installs the file-set
// model's. Until then no object is walked as a folder.
struct FolderListing {
    IClass* folderClass = nullptr;
    SmartObject<VectorObject> (*getFiles)(Object* folder) = nullptr;
    SmartObject<VectorObject> (*getFileSets)(Object* folder) = nullptr;
    // The folder on the disk (device and node, through links); false for a
    // folder the disk does not hold. A walk enters each such folder once.
    bool (*getDiskId)(Object* folder, uint64_t id[2]) = nullptr;
    // Whether a walk that began at start goes down into folder: not through
    // a link that leads outside start.
    bool (*mayDescend)(Object* start, Object* folder) = nullptr;
};
void setFolderListing(const FolderListing& listing);
// Folders are file sets: their files and child sets in list order, the set
// loaded first.
FolderListing fileSetFolderListing();

class ActionOptions : public SharedCount<CodeObject> {
    LARK_DECLARE_CLASS(ActionOptions)
    LARK_DECLARE_INTERFACE_MAP()
public:
    enum Flags : uint8_t {
        kRecursive = 1,        // a folder run also runs on the subfolders
        kNoNestedDialog = 2,   // a nested run under these options asks nothing
        kPerformElements = 4,  // elements run through perform, else performOn
        kTimed = 8,            // a timing line with the run's lines under it
        kBackground = 16,      // on a worker thread, else under a wait cursor
    };

    ActionOptions();

    // Asks the user for the options; false cancels.
    virtual bool showDialog() { return false; }
    // The text of the run's timing line.
    virtual void describe(String& text, Object* target);
    // The work on one object.
    virtual int performOn(ObjectActionContext*) { return 2; }
    // Called once at the end of a run.
    virtual void finished(ObjectActionContext*) {}
    virtual String getName() { return String("unknown"); }
    virtual SmartObject<Object> getOptions() { return SmartObject<Object>(); }
    virtual bool isCacheable(ObjectActionContext*) { return false; }
    virtual int32_t appliesTo(ObjectActionContext*) { return 1; }
    // Asks for the options, then runs here or on a worker; no result.
    virtual void perform(SmartObject<Object>& result, ObjectActionContext* ctx);

    // The run itself.
    void run(ObjectActionContext* ctx);
    IObjectAction* getObjectAction() { return &m_action; }

    uint8_t m_flags;

protected:
    // The walk over the run's object: a folder's files (and subfolders),
    // a collection's elements, or the object itself, each through
    // performOn; within the run's timing entry.
    virtual void dispatch(ObjectActionContext* ctx);

private:
    // The action interface of the object; it does not count references.
    class Action : public MemberOf<ActionOptions, IObjectAction> {
    public:
        explicit Action(ActionOptions* owner) : MemberOf(owner) {}
        String getName() override { return m_pOwner->getName(); }
        SmartObject<Object> getOptions() override { return m_pOwner->getOptions(); }
        bool isCacheable(ObjectActionContext* ctx) override { return m_pOwner->isCacheable(ctx); }
        int32_t appliesTo(ObjectActionContext* ctx) override { return m_pOwner->appliesTo(ctx); }
        void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override { m_pOwner->perform(result, ctx); }
    };

    bool askOptions(ObjectActionContext* ctx);
    void walkFolder(Object* folder, ObjectActionContext* ctx);
    void walkCollection(ObjectCollection* collection, ObjectActionContext* ctx);
    void runElement(ObjectActionContext* ctx);

    Action m_action;
};
