/*
 * Shows JPEG files and single tiles as pictures. Both handlers end in a function that builds the
 * picture and passes it to showDecodedPicture, which ignores a null one. The file handler inherits
 * its menu and saving from ImageObjectActions, while the tile handler has its own menu and
 * commands.
 */
#include "images/actions/JpegActions.h"

#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "images/JpegPicture.h"
#include "larkwin/Images.h"
#include "larkwin/Menu.h"

// Decoded at every "Show": nothing is kept between two.
void showJpegPicture(ObjectJpeg* jpeg, ObjectActions* actions) {
    if (!jpeg) return;
    SmartObject<Picture> picture = buildJpegPicture(jpeg);
    showDecodedPicture(picture, jpeg, actions);
}

void showJpegTilePicture(JpegTile* tile, ObjectActions* actions) {
    if (!tile || !tile->m_pOwner) return;
    SmartObject<Picture> picture = buildJpegTilePicture(tile);
    showDecodedPicture(picture, tile, actions);
}

void JpegObjectActions::show(ObjectActionContext* ctx) {
    // An object of another class makes the cast null, which showJpegPicture ignores.
    showJpegPicture(dynamic_cast<ObjectJpeg*>(ctx->m_pObject), objectActionsOf(ctx));
}

void JpegTileObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext*) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Show"), ImageObjectActions::kShow);
    addStandardMenuItems(helper.getMenu(), 0);
    menu = helper.getMenu();
}

int JpegTileObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    // "1" is kShow as text, the id the menu item carries.
    return command.equals(String("1")) ? 1 : 0;
}

void JpegTileObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    // Returns before setConsumed, so other commands stay open to other handlers.
    if (command != ImageObjectActions::kShow) return;
    showJpegTilePicture(dynamic_cast<JpegTile*>(ctx->m_pObject), objectActionsOf(ctx));
    ctx->setConsumed();
}

void registerJpegActions(ObjectActions* actions) {
    // Kept until exit: the dispatcher holds them unowned.
    static JpegObjectActions* s_fileHandler = nullptr;
    static JpegTileObjectActions* s_tileHandler = nullptr;
    // Both handlers are created together, so testing one pointer covers the two.
    if (!s_fileHandler) {
        s_fileHandler = new JpegObjectActions();
        s_tileHandler = new JpegTileObjectActions();
    }
    if (!actions) return;
    actions->put(&ObjectJpeg::s_class, s_fileHandler);
    actions->put(&JpegTile::s_class, s_tileHandler);
}
