/*
 * Handles PSD files and their layers with one handler, which tells them apart by dynamic_cast.
 * Showing works on the object itself, whereas saving goes through owningFile to reach the bytes of
 * the whole file.
 */
#include "images/actions/PsdActions.h"

#include "actions/ObjectActions.h"
#include "images/PsdParser.h"
#include "images/PsdRenderer.h"
#include "larkwin/Images.h"

namespace {

// Gives a file itself, a layer its parent, and null for any other object; callers take null as
// nothing to do.
ObjectPsd* owningFile(Object* object) {
    if (auto* psd = dynamic_cast<ObjectPsd*>(object)) return psd;
    auto* layer = dynamic_cast<ObjectPsdLayer*>(object);
    return layer ? layer->m_pParent : nullptr;
}

}  // namespace

void PsdObjectActions::getName(String& name, ObjectActionContext* ctx) {
    name = dynamic_cast<ObjectPsdLayer*>(ctx->m_pObject) ? String("Layer") : String();
}

bool PsdObjectActions::hasProperties(ObjectActionContext* ctx) {
    // Consumed for a layer too, so its answer of false is marked as handled.
    ctx->setConsumed();
    return dynamic_cast<ObjectPsd*>(ctx->m_pObject) != nullptr;
}

// The object's own fields: m_layers, whose entries are the layers.
void PsdObjectActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    auto* psd = dynamic_cast<ObjectPsd*>(ctx->m_pObject);
    if (!psd) return;
    properties = makeObject<VectorObject>();
    ObjectProperties::appendObjectFields(properties, ObjectPsd::s_fields.get(), psd, false);
    ctx->setConsumed();
}

void PsdObjectActions::show(ObjectActionContext* ctx) { showPsdPicture(ctx->m_pObject, objectActionsOf(ctx)); }

void PsdObjectActions::saveAs(ObjectActionContext* ctx) { savePsdAs(ctx->m_pObject); }

// Decoded at every "Show": nothing is kept between two.
void showPsdPicture(Object* object, ObjectActions* actions) {
    // Just a check: the object itself is passed on, so a layer gives its own picture and not the
    // file's.
    if (!owningFile(object)) return;
    SmartObject<Picture> picture = buildPsdPicture(object);
    showDecodedPicture(picture, object, actions);
}

void savePsdAs(Object* object) {
    ObjectPsd* psd = owningFile(object);
    if (!psd) return;
    // The prompt proposes the text of the object chosen, which may be a layer, though the bytes
    // written are the file's. A cancelled prompt writes nothing.
    String path = askSaveName(object);
    if (!path.isEmpty()) saveImageBytes(psd, path);
}

void registerPsdActions(ObjectActions* actions) {
    static PsdObjectActions* s_handler = nullptr;  // kept until exit: the dispatcher holds it unowned
    if (!s_handler) s_handler = new PsdObjectActions();
    if (!actions) return;
    actions->put(&ObjectPsd::s_class, s_handler);
    actions->put(&ObjectPsdLayer::s_class, s_handler);
}
