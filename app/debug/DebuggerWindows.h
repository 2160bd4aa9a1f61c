// The faces of the debugger model's records in the workbench's trees and
// tables: a frame, a thread (with its menu of thread commands while the
// program is stopped), an object variable that asks the debugger for its
// fields when first opened, and a plain variable.
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;

// Thread commands of the thread menu.
enum ThreadCommand {
    kThreadSuspend = 1063,
    kThreadResume = 1064,
    kThreadSetActive = 1065,
    kThreadTerminate = 1066,
};

class CallStackItemActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int) override;
};

class ThreadDataActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasProperties(ObjectActionContext*) override { return true; }
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext* ctx) override;
    void getRow(SmartObject<Object>& row, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
};

class VarDataObjectActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int) override;
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
};

class VarDataOtherActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int) override;
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
};

// The model's classes and the handlers of its records.
void registerDebuggerActions(ObjectActions* actions);
