#include "build/cpp/SettingsViewer.h"

#include "build/cpp/CppSettingsActions.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(SettingsViewer, ObjectTreeViewer)

// The entries stand for the settings and reach them only when opened: a
// start that never opens the tab loads no settings.
SettingsViewer::SettingsViewer() {
    SmartObject<VectorObject> entries = makeObject<VectorObject>();
    entries->add(makeObject<CppSettingsOptions>().get());
    setObject(entries.get());
}

void registerSettingsViewerClass() {
    if (globalRuntime()->findClass(SettingsViewer::s_className) == &SettingsViewer::s_class) return;
    // The start-up has registered the tree with the viewers by now; alone,
    // the tree's class goes in here.
    if (!globalRuntime()->findClass(ObjectTreeViewer::s_className)) registerObjectTreeViewer(nullptr);
    SettingsViewer::registerClass();
    SettingsViewer::s_class.setElementsPerBlock(4);
}
