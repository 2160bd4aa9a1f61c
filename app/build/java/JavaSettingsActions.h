// The JDK settings as objects of the workbench: named "Java Compiler" and
// "Java Run", with their values as properties, a context menu with
// "Properties...", their page as an options page, and an icon.
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;

class SettingsJavaCompileActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 97;

    void getName(String& name, ObjectActionContext*) override { name = String("Java Compiler"); }
    bool hasProperties(ObjectActionContext*) override { return true; }
    // The three texts, the four switches as 0 or 1, the debug value 0 to 3.
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    // The eight names, built once and shared.
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext*) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

class SettingsJavaRunActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 96;

    void getName(String& name, ObjectActionContext*) override { name = String("Java Run"); }
    bool hasProperties(ObjectActionContext*) override { return true; }
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext*) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

// Puts the handlers of the Java log entries and of the two settings classes
// into the dispatcher (the handlers are made on the first call).
void registerJavaObjectActions(ObjectActions* actions);
