// The object-action handler of GIF files: "Show" decodes the last image of
// the file; "Save As ..." encodes that image again into a new GIF file
// under the chosen name. The properties of a GIF object are its screen
// descriptor, its last image descriptor, and that image's LZW code size and
// data size.
#pragma once

#include "images/actions/ImageActions.h"

class GifObjectActions : public ImageObjectActions {
public:
    bool hasProperties(ObjectActionContext* ctx) override;
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;

protected:
    void show(ObjectActionContext* ctx) override;
    // A failure to write is shown to the user and leaves the target as it was.
    void saveAs(ObjectActionContext* ctx) override;
};

void registerGifActions(ObjectActions* actions);
