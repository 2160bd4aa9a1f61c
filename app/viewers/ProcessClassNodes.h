// The inspector's mirror of the class system: one node per registered
// class (and the same class again in the inheritance tree), per interface
// identifier, per interface map (the code objects) and per loaded module,
// and the handler that gives class nodes their table columns, row values
// and menu in the inspector's own dispatcher.
#pragma once

#include "ProcessViewer.h"
#include "actions/ObjectActionContext.h"

class CodeModule;
class FixedMemory;

class ObjectClass : public ProcessObjectBase {
    LARK_DECLARE_CLASS(ObjectClass)
public:
    ObjectClass() : m_pClass(nullptr) {}
    explicit ObjectClass(IClass* cls) : m_pClass(cls) {}

    String toString() const override;
    IClass* getClassOf() const { return m_pClass; }
    // The base class's name, empty without a base.
    String getBaseName() const;
    // The live objects of the class, from every block of its pool.
    SmartObject<VectorObject> getInstances() const;

    IClass* m_pClass;  // not owned
};

// The class as a node of the inheritance tree; its children are its
// subclasses, which the tree places itself.
class ObjectClass2 : public ObjectClass {
    LARK_DECLARE_CLASS(ObjectClass2)
public:
    ObjectClass2() {}
    explicit ObjectClass2(IClass* cls) : ObjectClass(cls) {}
};

class ObjectInterface : public ProcessObjectBase {
    LARK_DECLARE_CLASS(ObjectInterface)
public:
    ObjectInterface() {}
    explicit ObjectInterface(const String& name) : m_name(name) {}
    String toString() const override { return m_name; }

    String m_name;
};

class ObjectComClass : public ProcessObjectBase {
    LARK_DECLARE_CLASS(ObjectComClass)
public:
    ObjectComClass() : m_pMap(nullptr) {}
    explicit ObjectComClass(InterfaceMap* map) : m_pMap(map) {}
    String toString() const override;

    InterfaceMap* m_pMap;  // not owned
};

// "name : 0x<handle>".
class ObjectCodeModule : public ProcessObjectBase {
    LARK_DECLARE_CLASS(ObjectCodeModule)
public:
    ObjectCodeModule() : m_pModule(nullptr) {}
    explicit ObjectCodeModule(CodeModule* module) : m_pModule(module) {}
    String toString() const override;

    CodeModule* m_pModule;  // not owned
};

// "Allocated Objects": the class nodes whose class has a pool.
class ObjectAllocatedClasses : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectAllocatedClasses)
public:
    ObjectAllocatedClasses() : m_pClasses(nullptr) {}
    explicit ObjectAllocatedClasses(OrderedVector* classes);
    ~ObjectAllocatedClasses() override;
    String toString() const override { return String("Allocated Objects"); }
    SmartObject<VectorObject> getChildren() override;

private:
    OrderedVector* m_pClasses;  // counted
};

// The class rows of the inspector's tables and the class nodes' menu.
class ObjectClassActions : public ObjectActionHandler {
public:
    enum { kSaveAsArchive = 1, kSaveToTable = 2, kSaveAsXml = 3 };

    bool hasProperties(ObjectActionContext*) override { return true; }
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext* ctx) override;
    void getRow(SmartObject<Object>& row, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    // The three commands of the menu are enabled.
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 24; }

    // The eight values of a class row, in column order.
    static SmartObject<VectorObject> getRowValues(IClass* cls);
    // "Save To Table" writes the class's table into "TestDatabase"; tests
    // put a writer of their own in its place.
    typedef void (*TableWriter)(IClass* cls, ObjectActionContext* ctx);
    static void setTableWriter(TableWriter writer);
};

// Puts the class-node handler into a dispatcher (the inspector's own).
void registerProcessActions(ObjectActions* actions);
void registerProcessClassNodeClasses();
