/*
 * Builds a context menu with three check items, flips the matching flag when one is chosen, and
 * filters the tree's objects by the preprocessor and define flags. The menu is made from the flags
 * at each call, so its checks show their current values. A flipped flag is followed by refresh(),
 * and includeObject leaves whatever it does not reject to the base viewer.
 */
#include "CppJavaTreeViewer.h"

#include "codemodel/Preprocessor.h"

LARK_IMPLEMENT_CLASS(CppJavaTreeViewer, ObjectTreeViewer)

namespace CppJavaTreeViewerLocal {
namespace {

int checkState(bool on) { return on ? STATE_CHECKED : STATE_ENABLED; }

}  // namespace
}  // namespace CppJavaTreeViewerLocal

SmartObject<PopupMenu> CppJavaTreeViewer::getViewerMenu() {
    MenuHelper helper;
    helper.newPopup();
    helper.addCheckItem(String("Show Comments"), kShowComments);
    helper.addCheckItem(String("Show Preprocessor Statements"), kShowPreprocessor);
    helper.addCheckItem(String("Show Define Statements"), kShowDefines);
    helper.addSeparator();
    helper.addItem(String("Options..."), kOptions);
    helper.setState(kShowComments, CppJavaTreeViewerLocal::checkState(m_bShowComments));
    helper.setState(kShowPreprocessor, CppJavaTreeViewerLocal::checkState(m_bShowPreprocessor));
    helper.setState(kShowDefines, CppJavaTreeViewerLocal::checkState(m_bShowDefines));
    return SmartObject<PopupMenu>(helper.getPopup());
}

bool CppJavaTreeViewer::handleViewerCommand(int id) {
    switch (id) {
    case kShowComments:
        m_bShowComments = !m_bShowComments;
        break;
    case kShowPreprocessor:
        m_bShowPreprocessor = !m_bShowPreprocessor;
        break;
    case kShowDefines:
        m_bShowDefines = !m_bShowDefines;
        break;
    default:
        // Other ids, kOptions among them, flip nothing and skip the refresh.
        return false;
    }
    refresh();
    return true;
}

bool CppJavaTreeViewer::includeObject(Object* object) {
    if (object && !m_bShowPreprocessor && PreprocessorC::s_class.isKindOf(object)) {
        // With preprocessor statements off and defines on, a DefinePre goes on to the base
        // viewer's test, while other PreprocessorC objects are rejected here.
        if (!(m_bShowDefines && DefinePre::s_class.isKindOf(object))) return false;
    }
    return ObjectTreeViewer::includeObject(object);
}

void registerCppJavaTreeViewerClass() {
    registerObjectTreeViewer(nullptr);
    CppJavaTreeViewer::registerClass();
    CppJavaTreeViewer::s_class.setElementsPerBlock(2);
}
