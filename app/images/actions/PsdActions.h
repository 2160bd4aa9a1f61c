// The object-action handler of PSD files and of their layers: "Show"
// renders the composite image of a file, or the one layer; "Save As ..."
// writes the file's bytes under a chosen name. A file lists its layers as
// its properties.
#pragma once

#include "images/actions/ImageActions.h"

class PsdObjectActions : public ImageObjectActions {
public:
    // "Layer" for a layer; for a file, its own text.
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasProperties(ObjectActionContext* ctx) override;
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;

protected:
    void show(ObjectActionContext* ctx) override;
    void saveAs(ObjectActionContext* ctx) override;
};

// The picture of an ObjectPsd or an ObjectPsdLayer, decoded anew.
void showPsdPicture(Object* object, ObjectActions* actions);
// A layer is saved as the file it belongs to.
void savePsdAs(Object* object);

void registerPsdActions(ObjectActions* actions);
