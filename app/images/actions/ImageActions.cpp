#include "images/actions/ImageActions.h"

#include <cinttypes>
#include <cstdio>

#include "actions/ActionMenus.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "images/BmpParser.h"
#include "images/PngRenderer.h"
#include "io/MemoryFile.h"
#include "io/SaveInterfaces.h"
#include "io/ReplacementFile.h"
#include "larkwin/Images.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "resources/ProgramModule.h"

namespace {

// A stream over the object's bytes that starts at their first byte, whoever
// else reads the byte array.
InputStreamPtr streamOverBytes(ObjectByteArray* object) {
    IByteArray* bytes = object ? object->m_pByteArray : nullptr;
    if (!bytes || !bytes->getData()) return InputStreamPtr();
    SmartObject<MemoryFile> file = makeObject<MemoryFile>();
    char address[32];
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(bytes->getData()));
    if (!file->open(String(address), 0)) return InputStreamPtr();
    file->setLength(bytes->getLength());
    return InputStreamPtr(static_cast<InputStream*>(file.get()));
}

}  // namespace

ObjectActions* objectActionsOf(ObjectActionContext* ctx) {
    return ctx && ctx->m_pActions ? ctx->m_pActions : globalObjectActions();
}

void showDecodedPicture(Picture* picture, Object* object, ObjectActions* actions) {
    if (!picture || !object) return;
    SmartObject<ObjectImage> shown = makeObject<ObjectImage>();
    shown->setImage(picture);
    (actions ? actions : globalObjectActions())->showObject(shown, object->toString());
}

String askSaveName(Object* object) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt || !object) return String();
    prompt->setMode(FileDialog::SAVE);
    prompt->setFile(object->toString());
    prompt->show();
    return prompt->getPath();
}

// ---------------------------------------------------------------------------
// Shared by both formats

void ImageObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext*) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Show"), kShow);
    helper.addItem(String("Save As ..."), kSaveAs);
    addStandardMenuItems(helper.getMenu(), 0);
    menu = helper.getMenu();
}

int ImageObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    return command.equals(String("1")) || command.equals(String("2")) ? 1 : 0;
}

void ImageObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    if (command == kShow)
        show(ctx);
    else if (command == kSaveAs)
        saveAs(ctx);
    else
        return;
    ctx->setConsumed();
}

// The name proposed is the object's display text; a cancelled prompt
// writes nothing.
void ImageObjectActions::saveAs(ObjectActionContext* ctx) {
    auto* object = dynamic_cast<ObjectByteArray*>(ctx->m_pObject);
    if (!object) return;
    String path = askSaveName(object);
    if (!path.isEmpty()) saveImageBytes(object, path);
}

void saveImageBytes(ObjectByteArray* object, const String& path) {
    IByteArray* bytes = object ? object->m_pByteArray : nullptr;
    const uint8_t* data = bytes ? bytes->getData() : nullptr;
    int length = data ? bytes->getLength() : 0;
    replaceFile(path, [&](OutputStream* out) {
        if (length > 0) out->write(data, 0, length);
    });
}

// ---------------------------------------------------------------------------
// The formats

namespace {

// A file cut short before its header or its image data has no picture; the
// log says which part is missing, so "Show" does not just do nothing.
void reportMissingPngPicture(ObjectPng* png, ObjectActions* actions) {
    ProjectLog* log = actions ? actions->getProjectLog() : nullptr;
    if (!log) return;
    const char* missing = !png->m_pHeader ? "IHDR" : "IDAT";
    log->addText(String("No picture in ") + png->m_name + String(": the file has no ") + String(missing) +
                 String(" chunk"));
}

}  // namespace

// Decoded at every "Show": nothing is kept between two. A picture that
// cannot be decoded or held is refused with a message naming the file.
void PngObjectActions::show(ObjectActionContext* ctx) {
    auto* png = dynamic_cast<ObjectPng*>(ctx->m_pObject);
    if (!png) return;
    try {
        SmartObject<Picture> picture = buildPngPicture(png);
        if (!picture) {
            reportMissingPngPicture(png, objectActionsOf(ctx));
            return;
        }
        showDecodedPicture(picture, png, objectActionsOf(ctx));
    } catch (Throwable* e) {
        String text = String("Cannot show ") + png->toString() + String(": ") + e->getMessage();
        Throwable::Delete(e);
        globalCodeModule().messageBox(text);
    }
}

// The image viewer reads the whole file itself.
void BmpObjectActions::show(ObjectActionContext* ctx) {
    auto* bmp = dynamic_cast<ObjectBmp*>(ctx->m_pObject);
    if (!bmp) return;
    SmartObject<Object> viewer = globalRuntime()->createObject(String("ImageViewer"));
    Component* component = queryInterfaceOf<Component>(viewer, IID_Component);
    ISaveIOStream* loader = queryInterfaceOf<ISaveIOStream>(viewer, IID_ISaveIOStream);
    if (!component || !loader) return;
    InputStreamPtr in = streamOverBytes(bmp);
    if (!in) return;
    loader->loadStream(in);
    objectActionsOf(ctx)->showViewer(component, bmp->toString());
}

void registerPngActions(ObjectActions* actions) {
    static PngObjectActions* s_handler = nullptr;  // kept until exit: the dispatcher holds it unowned
    if (!s_handler) s_handler = new PngObjectActions();
    if (actions) actions->put(&ObjectPng::s_class, s_handler);
}

void registerBmpActions(ObjectActions* actions) {
    static BmpObjectActions* s_handler = nullptr;
    if (!s_handler) s_handler = new BmpObjectActions();
    if (actions) actions->put(&ObjectBmp::s_class, s_handler);
}
