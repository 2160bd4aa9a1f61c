// The class browser: object tree viewers whose top level is made from a
// DataClassSet. DataClassSetViewer shows one parsed file as its dependency
// groups ("Include", "System Include", "typedef", "Types") and an
// "Inheritance" group holding the class hierarchy; CppJavaClassSetViewer
// shows a file set, parsing every source file of it, with a "Statistics"
// node first. Below the top level, items are filled lazily by the object
// actions of their objects.
#pragma once

#include "DataClassSet.h"
#include "ObjectTreeViewer.h"

class DataClassSetViewer : public ObjectTreeViewer {
    LARK_DECLARE_CLASS(DataClassSetViewer)
public:
    static constexpr int kRecurse = 1200;
    static constexpr int kIncludeVariables = 1201;
    static constexpr int kIncludeMethodParameters = 1202;
    static constexpr int kShowInterfaces = 1203;
    static constexpr int kRefresh = 1204;
    static constexpr int kShowIncludeFiles = 1205;
    static constexpr int kOptions = 58112;

    DataClassSetViewer();
    ~DataClassSetViewer() override;

    SmartObject<PopupMenu> getViewerMenu() override;
    // Flips an option (or the shared Recursive switch) and rebuilds.
    bool handleViewerCommand(int id) override;
    void setObjectActions(ObjectActions* actions) override;
    void fillRoots() override;

    DataClassSet& getClassSet() { return m_classSet; }

protected:
    // The groups among the roots as top-level items, every other root in
    // an "Inheritance" group after them.
    void addInheritance(VectorObject* roots);

    DataClassSet m_classSet;
};

class CppJavaClassSetViewer : public DataClassSetViewer {
    LARK_DECLARE_CLASS(CppJavaClassSetViewer)
public:
    CppJavaClassSetViewer();
    ~CppJavaClassSetViewer() override;

    void fillRoots() override;

private:
    void addStatistics();
};

// The class graph of a class-set viewer, with a reference; none for any
// other component.
SmartObject<GraphModel> getClassGraph(Object* component);

// Enters DataClassSet and the two viewers in the class registry.
void registerClassSetViewers();
