// The layer's entry: last in the link order, so every static descriptor of
// the layer is filled before its registration list runs.
#include "larkwin/Bars.h"
#include "larkwin/Dialogs.h"
#include "larkwin/TextViewer.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/TabSheet.h"
#include "larkwin/Grid.h"
#include "larkwin/ScrollComponent.h"
#include "larkwin/Splitter.h"
#include "larkwin/Tree.h"
#include "larkwin/ImageViewer.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageList.h"
#include "larkwin/MenuBar.h"
#include "larkwin/Prompts.h"
#include "larkwin/WinApp.h"

namespace {

class LarkwinInit final : public CodeModuleInit {
public:
    // One call per source file: values and events first, then what is
    // built on them.
    void init() override {
        registerValueClasses();
        registerEventClasses();
        registerEventQueueClasses();
        registerMenuClasses();
        registerImageClasses();
        registerComponentClasses();
        registerLayoutClasses();
        registerBarClasses();
        registerMenuBarClasses();
        registerFrameClasses();
        registerPromptClasses();
        registerFormClasses();
        registerDialogClasses();
        registerTextViewerClasses();
        registerBinaryViewerClasses();
        registerTabSheetClasses();
        registerScrollComponentClasses();
        registerTreeClasses();
        registerTreeControlClasses();
        registerGridClasses();
        registerSplitterClasses();
        registerImageViewerClasses();
        registerWinAppClasses();
    }

    void exit() override { TextFileViewer::releaseGlobalOptions(); }
};

LarkwinInit s_larkwinInit;

struct LarkwinEntry {
    LarkwinEntry() { larkwinModule().init(reinterpret_cast<CodeModule::Handle>(&registerFrameClasses)); }
    ~LarkwinEntry() {
        larkwinModule().exit();
        // Its name goes now, with the layer's other strings, before the
        // heap reports what is left.
        larkwinModule() = CodeModule();
    }
};

}  // namespace

// In static storage that is never destroyed: the module stays usable to the
// process's very end.
CodeModule& larkwinModule() {
    alignas(CodeModule) static unsigned char s_storage[sizeof(CodeModule)];
    static CodeModule* s_module = ::new (s_storage) CodeModule(String(kLarkwinModuleName), &s_larkwinInit);
    return *s_module;
}

static LarkwinEntry s_larkwinEntry;
