// The object-action handler of parsed XML, HTML and DTD documents: icons by
// the kind of node, and a context menu with "View As Class" (the DTD's
// element definitions as class schemas), "View Formatted" and "Save
// Formatted..." (the node written back by the XML formatter, shown or saved
// alike). Fonts and viewers are left to the token-object handlers up the
// class chain.
#pragma once

#include "actions/ObjectActionContext.h"

class ObjectActions;

class XmlObjectActions : public ObjectActionHandler {
public:
    static constexpr int kCommandViewAsClass = 1113;

    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    // extra is the node's expanded state in its tree.
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
    void performCommand(ObjectActionContext* ctx, int command) override;

    // Shows the class schemas of the node's DTD; nothing without one.
    static void viewAsClass(ObjectActionContext* ctx);
    // Shows the node as XML text; nothing when it cannot be written.
    static void viewFormatted(ObjectActionContext* ctx);
    // Asks for a file and writes the node into it as "View Formatted" shows
    // it; a cancelled dialog writes nothing.
    static void saveFormatted(ObjectActionContext* ctx);
};

// Registers FormaterXml, builds the handler on the first call and puts it
// for ObjectXml and BlockXml.
void registerXmlObjectActions(ObjectActions* actions);
