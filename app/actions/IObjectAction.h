// The interfaces of the file-action registry that the dispatcher asks: an
// action on one object, and the registry that files actions by name.
#pragma once

#include "core/Class.h"

struct ObjectActionContext;
class Vector;

class IObjectAction : public IUnknown {
public:
    virtual String getName() = 0;
    // An options object shown in the settings dialog, or null.
    virtual SmartObject<Object> getOptions() = 0;
    virtual bool isCacheable(ObjectActionContext* ctx) = 0;
    // Non-zero when the action can work on the context's object.
    virtual int32_t appliesTo(ObjectActionContext* ctx) = 0;
    // The result (one reference for the caller) or null.
    virtual void perform(SmartObject<Object>& result, ObjectActionContext* ctx) = 0;

protected:
    ~IObjectAction() = default;
};

// An action on a whole folder, filed under a name beside the object actions.
class IFileSetAction : public IUnknown {
public:
    virtual String getName() = 0;
    virtual SmartObject<Object> getOptions() = 0;
    // Non-zero when the action works on the context's folder.
    virtual int32_t appliesTo(ObjectActionContext* ctx) = 0;
    virtual void performOnFileSet(ObjectActionContext* ctx) = 0;

protected:
    ~IFileSetAction() = default;
};

class ActionCacheObject;

class IActionRegistry : public IUnknown {
public:
    virtual int32_t isActionAvailable(const String& name, ObjectActionContext* ctx) = 0;
    virtual void performAction(SmartObject<Object>& result, const String& name, ObjectActionContext* ctx) = 0;
    virtual void getCachedObject(SmartObject<Object>& result, const String& name, ObjectActionContext* ctx) = 0;
    // Not counted.
    virtual IObjectAction* getAction(const String& name, ObjectActionContext* ctx) = 0;
    // A new vector of every filed action.
    virtual void getAllActions(SmartObject<Vector>& actions) = 0;
    virtual void addAction(IObjectAction* action) = 0;
    virtual void removeAction(IObjectAction* action) = 0;
    virtual void setFileSetAction(IFileSetAction* action) = 0;
    virtual void clearFileSetAction(IFileSetAction* action) = 0;
    // A file's cached results; a new entry when there is none and create
    // is true, else null. Not counted.
    virtual ActionCacheObject* getCacheObject(Object* file, bool create) = 0;
    virtual void removeCacheObject(Object* file) = 0;

protected:
    ~IActionRegistry() = default;
};

extern const IID IID_IActionRegistry;
extern const IID IID_IObjectAction;
extern const IID IID_IFileSetAction;

// The program's file-action registry; not counted for the caller. Null
// until a registry is installed.
IActionRegistry* globalActionRegistry();
void setGlobalActionRegistry(IActionRegistry* registry);
