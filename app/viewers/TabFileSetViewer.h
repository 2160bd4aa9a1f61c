// The document viewer of a file set: a tab sheet with "Files" (a table of
// the set's files), "ClassView" (the classes declared in its sources) and,
// once the class view has shown the set, "Diagram" (a graph of those
// classes). Only the selected tab is given the set; the other fills when it
// is selected. The tab sheet answers for the viewer as a component.
#pragma once

#include "core/Uncounted.h"
#include "ComponentEx.h"
#include "larkwin/TabSheet.h"

class FileSet;

class TabFileSetViewer : public WithInterfaces<CodeObject, IObjectViewer> {
    LARK_DECLARE_CLASS(TabFileSetViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The class graph a class-set viewer built for its set (one reference),
    // none for any other component.
    typedef SmartObject<Object> (*ClassGraphSource)(Object* classViewer);

    TabFileSetViewer();
    ~TabFileSetViewer() override;

    // --- IObjectViewer ---------------------------------------------------------------
    Object* getObject() override;
    void setObject(Object* object) override;
    ObjectActions* getOwner() override { return m_pActions; }
    void setOwner(ObjectActions* actions) override;

    // Fills the viewer of the selected tab with the shown set.
    void show();
    void clear();
    ITabSheet* getTabSheet() const;
    Object* getFileTable() const { return m_fileTable.get(); }
    Object* getClassViewer() const { return m_classViewer.get(); }
    Object* getDiagram() const { return m_diagram.get(); }

    // Where the "Diagram" tab takes its graph from; set by the class-set
    // viewers' registration.
    static void setClassGraphSource(ClassGraphSource source);

private:
    class TabListener : public MemberOf<TabFileSetViewer, ItemListener> {
    public:
        explicit TabListener(TabFileSetViewer* owner) : MemberOf(owner) {}
        void itemStateChanged(ItemEvent*) override { m_pOwner->tabChanged(); }
    };

    void tabChanged();
    void showClasses();
    void addDiagram();

    TabListener m_tabListener;
    SmartObject<Object> m_fileTable;
    SmartObject<Object> m_classViewer;
    SmartObject<Object> m_diagram;       // the graph viewer while its tab exists
    SmartObject<CodeObject> m_tabSheet;  // the aggregate: the viewer's component
    ObjectActions* m_pActions;           // not counted
    // Counted: a set dropped from its tree while shown stays valid here.
    SmartObject<FileSet> m_fileSet;
};

// Registers the viewer's class and binds it to class FileSet.
void registerFileSetViewer(IDocViewerRegistryConfig* registry);
