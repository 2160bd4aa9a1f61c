#include "images/actions/GifActions.h"

#include "actions/ObjectActions.h"
#include "images/GifDecoder.h"
#include "images/GifEncoder.h"
#include "io/ReplacementFile.h"
#include "lang/Throwable.h"
#include "larkwin/Images.h"

bool GifObjectActions::hasProperties(ObjectActionContext* ctx) {
    ctx->setConsumed();
    return true;
}

void GifObjectActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    auto* gif = dynamic_cast<ObjectGif*>(ctx->m_pObject);
    if (!gif) return;
    properties = buildGifProperties(gif);
    ctx->setConsumed();
}

// Decoded at every "Show": nothing is kept between two.
void GifObjectActions::show(ObjectActionContext* ctx) {
    auto* gif = dynamic_cast<ObjectGif*>(ctx->m_pObject);
    if (!gif) return;
    SmartObject<Picture> picture = decodeGifPicture(gif);
    showDecodedPicture(picture, gif, objectActionsOf(ctx));
}

// The new file is written beside the target and takes its place only when
// complete, so a file that cannot be encoded costs nothing.
void GifObjectActions::saveAs(ObjectActionContext* ctx) {
    auto* gif = dynamic_cast<ObjectGif*>(ctx->m_pObject);
    if (!gif) return;
    String path = askSaveName(gif);
    if (path.isEmpty()) return;
    try {
        replaceFile(path, [&](OutputStream* out) { saveGifAs(gif, out); });
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
    }
}

void registerGifActions(ObjectActions* actions) {
    static GifObjectActions* s_handler = nullptr;  // kept until exit: the dispatcher holds it unowned
    if (!s_handler) s_handler = new GifObjectActions();
    if (actions) actions->put(&ObjectGif::s_class, s_handler);
}
