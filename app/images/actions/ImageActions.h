// The object-action handlers of PNG and BMP files: a popup with "Show" and
// "Save As ..." before the standard items. "Show" of a PNG decodes the
// picture anew and opens it, wrapped in an ObjectImage, in the viewer the
// registry finds for it (the image viewer); "Show" of a BMP hands the whole
// file to the image viewer. "Save As ..." asks for a file name and writes
// the file's bytes there unchanged.
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;
class ObjectByteArray;
class Picture;

class ImageObjectActions : public ObjectActionHandler {
public:
    enum Command { kShow = 1, kSaveAs = 2 };

    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    // 1 for "1" and "2", 0 for every other command.
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    // Other commands leave the context unconsumed for the base classes.
    void performCommand(ObjectActionContext* ctx, int command) override;

protected:
    virtual void show(ObjectActionContext* ctx) = 0;
    // Writes the file's bytes unchanged under the name the user chooses.
    virtual void saveAs(ObjectActionContext* ctx);
};

class PngObjectActions : public ImageObjectActions {
protected:
    void show(ObjectActionContext* ctx) override;
};

class BmpObjectActions : public ImageObjectActions {
protected:
    void show(ObjectActionContext* ctx) override;
};

// The dispatcher of the context, or the global one.
ObjectActions* objectActionsOf(ObjectActionContext* ctx);

// Shows a decoded picture, wrapped in a new ObjectImage, in the viewer the
// registry finds for it, titled with the object's text; without a picture
// nothing is shown.
void showDecodedPicture(Picture* picture, Object* object, ObjectActions* actions);

// Asks for a file name to save an object under, proposing its text; an
// empty name is a cancelled prompt.
String askSaveName(Object* object);

// Write the bytes of a format object to a path, through a file beside it
// that replaces the target only once complete.
void saveImageBytes(ObjectByteArray* object, const String& path);

void registerPngActions(ObjectActions* actions);
void registerBmpActions(ObjectActions* actions);
