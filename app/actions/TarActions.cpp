#include "actions/TarActions.h"

#include "actions/ObjectActionContext.h"
#include "actions/WrittenArchive.h"
#include "containers/Tar.h"
#include "larkwin/Larkwin.h"
#include "larkwin/Prompts.h"
#include "lang/Number.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(CreateTarAction, CodeObject)
LARK_BEGIN_INTERFACE_MAP(CreateTarAction, CodeObject)
LARK_INTERFACE(CreateTarAction, IObjectAction)
LARK_INTERFACE(CreateTarAction, IFileSetAction)
LARK_END_INTERFACE_MAP()

void CreateTarAction::perform(SmartObject<Object>& result, ObjectActionContext*) {
    result = SmartObject<Object>(makeObject<Integer>(-1).get());
}

void CreateTarAction::performOnFileSet(ObjectActionContext* ctx) {
    if (FileSet* set = ctx ? dynamic_cast<FileSet*>(ctx->m_pObject) : nullptr) createTar(set, ctx);
}

void CreateTarAction::createTar(FileSet* set, ObjectActionContext* ctx) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt) return;
    prompt->setMode(FileDialog::SAVE);
    prompt->setFile(set->getPath() + String(".tar"));
    prompt->show();
    String path = prompt->getPath();
    if (path.isEmpty()) return;
    // The archive is written beside the chosen file and replaces it only
    // when complete; a failure (a full disk, a folder that cannot be
    // written) leaves the old file and is shown.
    try {
        TarWriter writer;
        writer.writeFileSet(set, path);
        showWrittenArchive(ctx, set, path, writer.getEntryCount(), writer.getLength());
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
    }
}

namespace TarActionsLocal {
namespace {
// The one "tar" action, made by the first registration with a registry.
CreateTarAction* s_create = nullptr;
}  // namespace
}  // namespace TarActionsLocal

void registerTarParser(IActionRegistry* registry) {
    registerTarClasses();
    if (!registry) return;
    if (!TarActionsLocal::s_create) {
        CreateTarAction::initClass();
        CreateTarAction::s_class.setElementsPerBlock(4);
        CreateTarAction::s_interfaceMap.registerInterfaceMap();
        TarActionsLocal::s_create = makeObject<CreateTarAction>().detach();
    }
    registry->addAction(static_cast<IObjectAction*>(TarActionsLocal::s_create));
    registry->setFileSetAction(static_cast<IFileSetAction*>(TarActionsLocal::s_create));
}

void releaseTarParser() {
    if (TarActionsLocal::s_create) TarActionsLocal::s_create->Release();
    TarActionsLocal::s_create = nullptr;
}
