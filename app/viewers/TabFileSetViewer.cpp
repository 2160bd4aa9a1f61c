/*
 * Shows a file set in a tab sheet whose child viewers fill lazily: selecting a tab reaches
 * tabChanged(), and show() hands the set only to the viewer of the selected tab. The constructor
 * makes the two child viewers by class name through the runtime and aggregates the tab sheet. A
 * third tab, Diagram, comes and goes with the shown set, and the tab count, 2 or 3, tells whether
 * it exists. setObject() clears before it shows a new set, so the old set's Diagram does not stay
 * beside the new files.
 */
#include "TabFileSetViewer.h"

#include "resources/ProgramModule.h"
#include "actions/DocViewers.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"

LARK_IMPLEMENT_CLASS(TabFileSetViewer, CodeObject)

// The one row, then the tab sheet as the aggregate that answers the rest.
LARK_BEGIN_INTERFACE_MAP(TabFileSetViewer, CodeObject)
LARK_INTERFACE(TabFileSetViewer, IObjectViewer)
{nullptr, static_cast<ptrdiff_t>(reinterpret_cast<char*>(&reinterpret_cast<TabFileSetViewer*>(0x1000)->m_tabSheet) -
                                 reinterpret_cast<char*>(0x1000))},
LARK_END_INTERFACE_MAP()

namespace {

// Positions in the order the constructor adds the tabs; show() switches on them, so the two must
// change together. The Diagram, when present, follows at position 2.
constexpr int kFilesTab = 0;
constexpr int kClassViewTab = 1;
constexpr int kFilesImage = 3;
constexpr int kClassViewImage = 24;
constexpr int kDiagramImage = 29;

// Shared by all viewers of this class; while it is null, addDiagram() leaves the Diagram tab out.
TabFileSetViewer::ClassGraphSource s_classGraphSource = nullptr;


}  // namespace

void TabFileSetViewer::setClassGraphSource(ClassGraphSource source) { s_classGraphSource = source; }

TabFileSetViewer::TabFileSetViewer() : m_tabListener(this), m_pActions(nullptr) {
    m_fileTable = globalRuntime()->createObject(String("FileSetTableViewer"));
    m_classViewer = globalRuntime()->createObject(String("CppJavaClassSetViewer"));
    // Passing this viewer as the outer object makes the sheet part of it, a link the destructor
    // has to cut again.
    m_tabSheet = globalRuntime()->createCodeObject(String("JTabSheet"), static_cast<IObjectViewer*>(this));
    if (ITabSheet* sheet = getTabSheet()) {
        if (Component* files = componentOf(m_fileTable.get())) sheet->addTab(files, String("Files"), kFilesImage);
        if (Component* classes = componentOf(m_classViewer.get()))
            sheet->addTab(classes, String("ClassView"), kClassViewImage);
        // Attached after the tabs are in, so that adding them does not call tabChanged() on a
        // half-built viewer.
        if (ItemSelectable* selectable = interfaceOf<ItemSelectable>(m_tabSheet.get(), IID_ItemSelectable))
            selectable->addItemListener(&m_tabListener);
        SmartObject<Font> font = makeObject<Font>(String("MS Sans Serif"), 0, 10);
        if (Component* strip = sheet->getTabStrip()) strip->setFont(font.get());
    }
    setOwner(globalObjectActions());
}

// The listener is a member, so the sheet must drop it before it is destroyed. The tabs go while
// the child viewers behind their components still exist. The outer pointer is cut before the last
// release, so a sheet that someone else still holds does not point back at a destroyed viewer.
TabFileSetViewer::~TabFileSetViewer() {
    if (ItemSelectable* selectable = interfaceOf<ItemSelectable>(m_tabSheet.get(), IID_ItemSelectable))
        selectable->removeItemListener(&m_tabListener);
    if (ITabSheet* sheet = getTabSheet()) sheet->removeAll();
    if (m_tabSheet) m_tabSheet->setOuter(nullptr);
    m_tabSheet = nullptr;
}

void registerFileSetViewer(IDocViewerRegistryConfig* registry) {
    TabFileSetViewer::registerCodeObject();
    TabFileSetViewer::s_class.setElementsPerBlock(4);
    // Static: the registry keeps a plain pointer to it for the life of the process.
    static ClassDocViewer s_entry(String("TabFileSetViewer"));
    if (registry) registry->registerClass(&FileSet::s_class, &s_entry);
}

ITabSheet* TabFileSetViewer::getTabSheet() const { return interfaceOf<ITabSheet>(m_tabSheet.get(), IID_ITabSheet); }

Object* TabFileSetViewer::getObject() { return m_fileSet.get(); }

void TabFileSetViewer::setObject(Object* object) {
    // An object of any other class counts as no set and empties the viewer; picking the shown set
    // again returns early and keeps its Diagram.
    FileSet* set = object && FileSet::s_class.isKindOf(object) ? static_cast<FileSet*>(object) : nullptr;
    if (set == m_fileSet.get()) return;
    clear();
    m_fileSet = set;
    show();
}

void TabFileSetViewer::setOwner(ObjectActions* actions) {
    m_pActions = actions;
    for (Object* viewer : {m_classViewer.get(), m_fileTable.get()})
        if (IObjectViewer* shown = viewerOf(viewer)) shown->setOwner(actions);
    if (ITabSheet* sheet = getTabSheet()) sheet->setImageList(actions ? actions->getImageList() : nullptr);
}

void TabFileSetViewer::show() {
    if (!m_fileSet) {
        clear();
        return;
    }
    CursorHelper wait = globalCodeModule().setWaitCursor();
    ITabSheet* sheet = getTabSheet();
    if (!sheet) return;
    // The Diagram at index 2 falls to the default: addDiagram() gave its viewer the graph before
    // the tab appeared.
    switch (sheet->getSelectedIndex()) {
    case kFilesTab:
        if (IObjectViewer* table = viewerOf(m_fileTable.get())) table->setObject(m_fileSet.get());
        break;
    case kClassViewTab:
        showClasses();
        break;
    default:
        break;
    }
}

// Showing the set runs the class view's parse, handling events meanwhile;
// a set picked during it replaces this one, and the ClassView tab picked
// again during it finds the parse still adding to its graph. The Diagram
// comes when the set shown has a finished graph, from whichever call
// sees it first.
void TabFileSetViewer::showClasses() {
    IObjectViewer* classes = viewerOf(m_classViewer.get());
    if (classes) classes->setObject(m_fileSet.get());
    if (!classes || !m_fileSet || classes->getObject() != m_fileSet.get()) return;
    // A count of 2 means Files and ClassView alone. Adding the Diagram makes it 3, so selecting
    // ClassView again does not add a second one.
    if (ITabSheet* sheet = getTabSheet(); sheet && sheet->getTabCount() == 2) addDiagram();
}

// The class view's graph once finished; none yet, or a missing graph
// viewer class, leaves the tab out.
void TabFileSetViewer::addDiagram() {
    // Each return before addTab() leaves the count at 2, so the next showClasses() for the set
    // tries again.
    SmartObject<Object> graph = s_classGraphSource ? s_classGraphSource(m_classViewer.get()) : SmartObject<Object>();
    if (!graph) return;
    SmartObject<Object> graphViewer = globalRuntime()->createObject(String("GraphViewer"));
    IObjectViewer* viewer = viewerOf(graphViewer.get());
    Component* component = componentOf(graphViewer.get());
    if (!viewer || !component) return;
    viewer->setOwner(m_pActions);
    viewer->setObject(graph.get());
    getTabSheet()->addTab(component, String("Diagram"), kDiagramImage);
    m_diagram = graphViewer;
}

void TabFileSetViewer::clear() {
    for (Object* viewer : {m_classViewer.get(), m_fileTable.get()})
        if (IObjectViewer* shown = viewerOf(viewer)) shown->setObject(nullptr);
    // The tab goes first and its viewer after it, because m_diagram is what keeps the viewer alive
    // while the sheet shows its component.
    if (ITabSheet* sheet = getTabSheet(); sheet && sheet->getTabCount() == 3) sheet->removeTab(2);
    m_diagram = nullptr;
}

void TabFileSetViewer::tabChanged() {
    show();
    if (m_pActions) m_pActions->postUpdate();
}
