// The object-browser handlers of the program's data objects: any data
// object (its declared fields as a table row and as properties, the
// standard object menu with Copy, View As Text and View Detached, saving as
// an object file, Delete and Copy Project handed to the parent), hash
// tables (their fields followed by one entry per bucket), field tables and
// their fields (the field's type, name and key flags).
#pragma once

#include "actions/ObjectActionContext.h"

class ClassFieldInfo;
class HashTableHelper;
class ObjectActions;
class ObjectFields;
class OutputStream;
class Component;
class DataObject;

// Shows a data object's properties dialog; installed by the dialog's module.
typedef void (*PropertiesDialog)(DataObject* object, Component* owner);
// "Properties..." is enabled only while a dialog is installed.
void setDataObjectPropertiesDialog(PropertiesDialog dialog);

// Command ids of the data-object menu.
enum DataObjectCommand {
    kCommandSaveObject = 1107,
    kCommandConvertToTable = 1114,
    kCommandCopyProject = 1117,
};

class DataObjectActions : public ObjectActionHandler {
public:
    // The object-file filter of the save prompt.
    static constexpr const char* kObjectFileFilter = "Object File (*.src)|*.src|All Files (*.*)|*.*||";
    // The tracking columns of classes whose pool records where each object was made.
    static constexpr const char* kTrackFileName = "File Name";
    static constexpr const char* kTrackLine = "Line";
    static constexpr const char* kTrackPointer = "Pointer";

    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext* ctx) override;
    void getRow(SmartObject<Object>& row, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    // extra is the item's open state.
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void keyPressed(ObjectActionContext* ctx, KeyEvent* event) override;

    // Which declared fields: every one (properties), or only those whose
    // values read as text, never as an address or as raw bytes of the
    // object (a table's columns and cells).
    enum class FieldChoice { all, text };

    // The names of the chosen declared fields of the class and its bases,
    // most derived class first, then the tracking columns when the class's
    // pool keeps tracking records. A new vector of ObjectString.
    static SmartObject<VectorObject> getPropertyNames(IClass* cls, FieldChoice choice = FieldChoice::all);
    // The values in the same order (a field without a value gives none),
    // then the tracking values when the object lies in a tracking pool.
    static SmartObject<VectorObject> getFieldValues(Object* object, FieldChoice choice = FieldChoice::all);
    // Writes the object's name, then one line for each property and each
    // child, one level deep.
    static void writeAsText(ObjectActionContext* ctx, OutputStream* out);

private:
    static void viewAsText(ObjectActionContext* ctx);
    static void viewDetached(ObjectActionContext* ctx);
    static void saveAsObjectFile(ObjectActionContext* ctx);
    static void copyName(ObjectActionContext* ctx);
    static void showProperties(ObjectActionContext* ctx);
};

// Hash tables: the data-object answers, with the buckets as children.
class HashTableActions : public DataObjectActions {
public:
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;

    // Each property as "name = value", then one entry per bucket: "[i]" = 0
    // for an empty bucket, else a list "[i] = hash" of the chain's
    // "key = value" lines. Buckets are read by field name.
    static SmartObject<VectorObject> getBuckets(HashTableHelper* table);
};

// A field table: its record name, its fields as children.
class ObjectFieldsActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

// One field: "type name" and its key flags.
class ClassFieldInfoActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;

    // " PRIMARY" hides not-null, unique and transient; not-null hides unique;
    // " PARENT" shows in every case.
    static String getFieldText(ClassFieldInfo* field);
};

// Builds the handlers once and puts them for ObjectFields, ClassFieldInfo,
// DataObject and HashTableHelper, in this order.
void registerDataObjectActions(ObjectActions* actions);
