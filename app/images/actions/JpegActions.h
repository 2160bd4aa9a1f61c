// The object-action handlers of JPEG files and of their MCU tiles. A file
// offers "Show" (the whole picture, decoded anew) and "Save As ..." (the
// file's bytes under a chosen name); a tile offers "Show", the picture of
// that one MCU as its blocks hold it.
#pragma once

#include "images/actions/ImageActions.h"

class JpegTile;
class ObjectJpeg;

class JpegObjectActions : public ImageObjectActions {
protected:
    void show(ObjectActionContext* ctx) override;
};

class JpegTileObjectActions : public ObjectActionHandler {
public:
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    // 1 for "1" only: a tile has nothing of its own to save.
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
};

void showJpegPicture(ObjectJpeg* jpeg, ObjectActions* actions);
void showJpegTilePicture(JpegTile* tile, ObjectActions* actions);

void registerJpegActions(ObjectActions* actions);
