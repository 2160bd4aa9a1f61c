// Objects that carry their own handler operations instead of having a
// handler registered for their class; the handler registered for this class
// forwards to them.
#pragma once

#include "ObjectActionContext.h"

// Gives a reference-counted object a name and overridable hooks for display, children, menus and
// commands. The defaults describe a plain leaf: no properties, no children, no menu, and commands
// and keys that do nothing, so a subclass overrides just the hooks it needs. Results come back
// through reference parameters, and apart from getName and getImageIndex the defaults leave these
// untouched, so a caller then finds whatever it passed in.
class ObjectWithUI : public ObjectRefCount {
    LARK_DECLARE_CLASS(ObjectWithUI)
public:
    ObjectWithUI() {}
    explicit ObjectWithUI(const String& name) : m_strName(name) {}

    String toString() const override { return m_strName; }

    virtual void getName(String& name, ObjectActionContext*) { name = m_strName; }
    virtual bool hasProperties(ObjectActionContext*) { return false; }
    virtual void getProperties(SmartObject<VectorObject>&, ObjectActionContext*) {}
    virtual void getColumnNames(SmartObject<VectorObject>&, ObjectActionContext*) {}
    virtual void getRow(SmartObject<Object>&, ObjectActionContext*) {}
    virtual bool hasChildren(ObjectActionContext*) { return false; }
    virtual void getChildren(SmartObject<VectorObject>&, ObjectActionContext*) {}
    virtual void getPopupMenu(SmartObject<Menu>&, ObjectActionContext*) {}
    virtual int getCommandState(const String&, ObjectActionContext*) { return 0; }
    // Sets the index to -1 itself, so a caller that did not initialise it still reads a defined
    // value.
    virtual void getImageIndex(int& index, ObjectActionContext*, int) { index = -1; }
    virtual void getImage(SmartObject<Image>&, ObjectActionContext*, int) {}
    virtual void getViewer(SmartObject<Object>&, ObjectActionContext*) {}
    virtual void getOptionsPage(SmartObject<Object>&, ObjectActionContext*) {}
    virtual bool addViewerTabs(ObjectActionContext*, IViewerTabSet*) { return false; }
    virtual void expandNode(ObjectActionContext*, ObjectTree*, ObjectTree::Node) {}
    virtual void performCommand(ObjectActionContext*, int) {}
    virtual void keyPressed(ObjectActionContext*, KeyEvent*) {}

protected:
    String m_strName;
};
