#include "ClassSetViewers.h"

#include "actions/ObjectActions.h"
#include "resources/ProgramModule.h"
#include "core/Module.h"
#include "filesets/FileSet.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(DataClassSetViewer, ObjectTreeViewer)
LARK_IMPLEMENT_CLASS(CppJavaClassSetViewer, DataClassSetViewer)

namespace {

int checkState(bool on) { return on ? STATE_CHECKED : STATE_ENABLED; }

}  // namespace

DataClassSetViewer::DataClassSetViewer() {
    setDropCollapsedChildren(false);
    setExpandFirstRoot(false);
}

DataClassSetViewer::~DataClassSetViewer() = default;

SmartObject<PopupMenu> DataClassSetViewer::getViewerMenu() {
    MenuHelper helper;
    helper.newPopup();
    helper.addCheckItem(String("Recurse"), kRecurse);
    helper.addCheckItem(String("Include Variables"), kIncludeVariables);
    helper.addCheckItem(String("Include Method Parameters"), kIncludeMethodParameters);
    helper.addCheckItem(String("Show Interfaces"), kShowInterfaces);
    helper.addCheckItem(String("Show Include Files"), kShowIncludeFiles);
    helper.addItem(String("Refresh"), kRefresh);
    helper.addSeparator();
    helper.addItem(String("Options..."), kOptions);
    helper.addSeparator();
    helper.setState(kRecurse, checkState(m_pActions && m_pActions->isRecursive()));
    helper.setState(kIncludeVariables, checkState(m_classSet.m_bIncludeVariables));
    helper.setState(kIncludeMethodParameters, checkState(m_classSet.m_bIncludeMethodParameters));
    helper.setState(kShowInterfaces, checkState(m_classSet.m_bShowInterfaces));
    helper.setState(kShowIncludeFiles, checkState(m_classSet.m_bShowIncludeFiles));
    return SmartObject<PopupMenu>(helper.getPopup());
}

bool DataClassSetViewer::handleViewerCommand(int id) {
    switch (id) {
    case kRecurse:
        if (m_pActions) m_pActions->setRecursive(!m_pActions->isRecursive());
        break;
    case kIncludeVariables:
        m_classSet.m_bIncludeVariables = !m_classSet.m_bIncludeVariables;
        break;
    case kIncludeMethodParameters:
        m_classSet.m_bIncludeMethodParameters = !m_classSet.m_bIncludeMethodParameters;
        break;
    case kShowInterfaces:
        m_classSet.m_bShowInterfaces = !m_classSet.m_bShowInterfaces;
        break;
    case kShowIncludeFiles:
        m_classSet.m_bShowIncludeFiles = !m_classSet.m_bShowIncludeFiles;
        break;
    case kRefresh:
        break;
    default:
        return false;
    }
    CursorHelper wait = globalCodeModule().setWaitCursor();
    refresh();
    return true;
}

void DataClassSetViewer::setObjectActions(ObjectActions* actions) {
    ObjectTreeViewer::setObjectActions(actions);
    registerDependencyActions(actions);
}

void DataClassSetViewer::fillRoots() {
    if (!m_pModel) return;
    m_classSet.build(m_pObject);
    addInheritance(m_classSet.getRoots());
}

void DataClassSetViewer::addInheritance(VectorObject* roots) {
    if (!roots || roots->size() == 0) return;
    SmartObject<ObjectDepGroup> inheritance = makeObject<ObjectDepGroup>(String("Inheritance"));
    for (int i = 0; i < roots->size(); ++i) {
        Object* root = static_cast<Object*>(roots->get(i));
        if (root && ObjectDepGroup::s_class.isKindOf(root))
            m_pModel->addItem(root, nullptr);
        else
            inheritance->addObject(root);
    }
    m_pModel->addItem(inheritance.get(), nullptr);
}

CppJavaClassSetViewer::CppJavaClassSetViewer() {
    m_classSet.m_bShowInterfaces = true;
    m_classSet.m_bShowIncludeFiles = true;
}

CppJavaClassSetViewer::~CppJavaClassSetViewer() = default;

void CppJavaClassSetViewer::fillRoots() {
    if (!m_pModel || !m_pObject || !FileSet::s_class.isKindOf(m_pObject)) return;
    m_classSet.clear();
    ObjectDependencyBuilder builder;
    m_classSet.collectFileSet(static_cast<FileSet*>(m_pObject), builder, m_pActions);
    m_classSet.attachMembers(builder);
    addStatistics();
    addInheritance(builder.getRoots().get());
}

void CppJavaClassSetViewer::addStatistics() {
    const DataClassSet& set = m_classSet;
    SmartObject<ObjectVector> statistics = makeObject<ObjectVector>(String("Statistics"));
    auto count = [&](const char* name, int32_t value) {
        if (value > 0) statistics->addIntegerProp(String(name), value);
    };
    statistics->addIntegerProp(String("Packages"), set.m_nPackages);
    count("Files", set.m_nFiles);
    count("Lines of code", set.m_nLinesOfCode);
    count("Import count", set.m_nImports);
    count("Include count", set.m_nIncludes);
    count("Define count", set.m_nDefines);
    count("Comments", set.m_nComments);
    count("Comment line count", set.m_nCommentLines);
    if (set.getClasses()->size() > 0) {
        statistics->addObject(set.getClasses());
        statistics->addIntegerProp(String("Class methods"), set.m_nClassMethods);
        statistics->addIntegerProp(String("Class variables"), set.m_nClassVariables);
    }
    if (set.getInterfaces()->size() > 0) {
        statistics->addObject(set.getInterfaces());
        statistics->addIntegerProp(String("Interface methods"), set.m_nInterfaceMethods);
    }
    ObjectVector* lists[] = {set.getTypedefs(), set.getGlobalMethods(), set.getGlobalVariables(), set.getNativeMethods()};
    for (ObjectVector* list : lists)
        if (list->size() > 0) statistics->addObject(list);
    VectorObject* unresolved = set.getUnresolved();
    if (unresolved->size() > 0) {
        SmartObject<ObjectVector> objects = makeObject<ObjectVector>(String("Unresolved Objects"));
        for (int i = 0; i < unresolved->size(); ++i) objects->addObject(static_cast<Object*>(unresolved->get(i)));
        statistics->addObject(objects.get());
    }
    m_pModel->addItem(statistics.get(), nullptr);
}

SmartObject<GraphModel> getClassGraph(Object* component) {
    if (!component || !DataClassSetViewer::s_class.isKindOf(component)) return SmartObject<GraphModel>();
    return SmartObject<GraphModel>(static_cast<DataClassSetViewer*>(component)->getClassSet().getClassGraph());
}

void registerClassSetViewers() {
    registerObjectTreeViewer(nullptr);
    registerDependencyClasses();
    DataClassSet::registerClass();
    DataClassSet::s_class.setElementsPerBlock(32);
    DataClassSetViewer::registerClass();
    DataClassSetViewer::s_class.setElementsPerBlock(2);
    CppJavaClassSetViewer::registerClass();
    CppJavaClassSetViewer::s_class.setElementsPerBlock(2);
}
