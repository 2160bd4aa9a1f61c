/*
 * Gives markup nodes their popup menu, tree icons and three commands: view as class, view
 * formatted and save formatted. One handler object serves every node and takes the node to work on
 * from the context of each call. Registration must run before the formatting commands, because
 * they create the formatter by its class name.
 */
#include "text/actions/XmlObjectActions.h"

#include "actions/ActionMenus.h"
#include "actions/FormatVisitor.h"
#include "resources/ProgramModule.h"
#include "actions/ObjectActions.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "larkwin/Menu.h"
#include "text/FormaterXml.h"
#include "text/XmlDocument.h"

namespace {

constexpr int kImageCollapsed = 0;
constexpr int kImageExpanded = 1;
constexpr int kImageText = 3;
constexpr int kImageAttribute = 20;
constexpr int kImageEntity = 21;
constexpr int kImageElement = 24;

// Declarations and attributes have icons of their own; an attribute list is
// a folder of attributes, shown like any other node.
int imageOf(Object* node, bool expanded) {
    int folder = expanded ? kImageExpanded : kImageCollapsed;
    // This test must come before the one for EntityDef: an attribute list is also an EntityDef and
    // would otherwise get the entity icon.
    if (asKind<EntityAttrListDef>(node)) return folder;
    if (asKind<EntityDef>(node)) return kImageEntity;
    if (asKind<AttributeDef>(node) || asKind<XmlAttribute>(node)) return kImageAttribute;
    if (asKind<ElementDef>(node)) return kImageElement;
    if (asKind<ObjectText>(node)) return kImageText;
    return folder;
}

}  // namespace

void XmlObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("View As Class"), kCommandViewAsClass);
    addFormattedMenuItems(helper.getMenu());
    helper.addSeparator();
    addStandardMenuItems(helper.getMenu(), 0);
    // States are updated last, once all the items are in the menu.
    updateMenuStates(helper.getMenu(), ctx);
    menu = SmartObject<Menu>(helper.getMenu());
    ctx->setConsumed();
}

int XmlObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    int id = Integer::parseInt(command);
    // The command arrives as decimal text; the three commands handled here give 1 and any other
    // gives 0.
    return id == kCommandViewFormatted || id == kCommandSaveFormatted || id == kCommandViewAsClass ? 1 : 0;
}

void XmlObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int extra) {
    index = imageOf(ctx->m_pObject, extra != 0);
}

void XmlObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    if (command == kCommandViewAsClass)
        viewAsClass(ctx);
    else if (command == kCommandViewFormatted)
        viewFormatted(ctx);
    else if (command == kCommandSaveFormatted)
        saveFormatted(ctx);
    else
        return;
    // Unknown commands return earlier, so they are not marked as consumed.
    ctx->setConsumed();
}

void XmlObjectActions::viewAsClass(ObjectActionContext* ctx) {
    SmartObject<ObjectBlock> schemas = dtdToClassSchemas(ctx->m_pObject);
    // A null result shows nothing, though performCommand still marks the command as consumed.
    if (!schemas) return;
    ctx->actions()->showObject(schemas.get(), schemas->toString());
}

// The node is written into memory, then shown as text titled with its name.
void XmlObjectActions::viewFormatted(ObjectActionContext* ctx) {
    SmartObject<Object> created = globalRuntime()->createObject(String("FormaterXml"));
    Formater* formatter = dynamic_cast<Formater*>(created.get());
    if (!formatter) return;
    OutputStreamPtr out = newByteArrayStream();
    bool written;
    {
        // The inner block ends the wait cursor's lifetime as soon as formatting is done, before
        // the text is shown.
        CursorHelper wait = globalCodeModule().setWaitCursor();
        written = formatter->format(ctx->m_pObject, out.get());
    }
    if (!written) return;
    // Asks the memory stream just written for its reading interface; without one there is nothing
    // to show.
    InputStreamPtr text(static_cast<IUnknown*>(out.get()));
    if (!text) return;
    ctx->actions()->viewStream(ctx, text.get(), true);
}

// The file holds what "View Formatted" shows: the same formatter writes the
// node the same way.
void XmlObjectActions::saveFormatted(ObjectActionContext* ctx) {
    SmartObject<Object> created = globalRuntime()->createObject(String("FormaterXml"));
    Formater* formatter = dynamic_cast<Formater*>(created.get());
    if (formatter) FormatVisitor().saveFormattedTo(ctx, formatter);
}

void registerXmlObjectActions(ObjectActions* actions) {
    static XmlObjectActions* s_handler = nullptr;  // kept until exit: the dispatcher holds it unowned
    registerFormaterXmlClass();
    if (!s_handler) s_handler = new XmlObjectActions();
    // A null dispatcher still gets this far, so the formatter class is registered and the handler
    // made in that case too.
    if (!actions) return;
    // Two entries are needed because ObjectXml and BlockXml have no common markup base.
    actions->put(&ObjectXml::s_class, s_handler);
    actions->put(&BlockXml::s_class, s_handler);
}
