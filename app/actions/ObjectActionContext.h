// The record every object-action call gets, and the per-class handler
// interface whose operations the dispatcher asks up an object's class chain.
#pragma once

#include "core/Class.h"

class ObjectActions;
class ActionOptions;
class LogContext;
class Component;
class Menu;
class Font;
class Image;
class KeyEvent;
class VectorObject;

// The tabs of a tabbed viewer, offered to the handlers of what it shows so
// that they can add pages of their own. The set keeps each viewer added as
// long as its page: a viewer that goes empties the component on its page.
class IViewerTabSet {
public:
    virtual void addTab(Object* viewer, const String& title) = 0;

protected:
    ~IViewerTabSet() = default;
};

// Restricts which files an action on a folder touches; only accept is
// asked, with the file (or any other element being listed).
class FileFilter : public ObjectRefCount {
public:
    virtual bool accept(Object* file) = 0;
};

// A tree that the dispatcher fills node by node. Nodes are the tree's own
// handles; the object tree viewer answers these.
class ObjectTree {
public:
    typedef void* Node;
    virtual Node getParentNode(Node node) = 0;
    // The object shown by a node, or null (the root of a tree has none).
    virtual Object* getNodeObject(Node node) = 0;
    virtual void addChild(Object* child, Node parent) = 0;
    // Adds the elements the filter accepts (every one without a filter), in
    // their order, after any added before. A tree may add the first of many
    // at once and the rest later.
    virtual void addChildren(VectorObject* elements, FileFilter* filter, Node parent);

protected:
    ~ObjectTree() = default;
};

// Callers build it on the stack; it holds no references.
struct ObjectActionContext {
    enum Flags : uint8_t {
        kConsumed = 1,         // handled: the walk stops
        kRemoved = 2,          // the object went: the view drops its node
        kChildrenChanged = 4,  // the view reloads the object's children
        kCancelled = 16,
    };

    ObjectActionContext() { clear(); }
    ObjectActionContext(Object* object, ObjectActions* actions) {
        clear();
        m_pObject = object;
        m_pActions = actions;
    }
    // Everything from another context but the object, with the flags cleared.
    ObjectActionContext(Object* object, const ObjectActionContext& other) : ObjectActionContext(other) {
        m_pObject = object;
    }
    ObjectActionContext(const ObjectActionContext& other);
    ObjectActionContext& operator=(const ObjectActionContext&) = default;

    // Clears every field except the object and the dispatcher.
    void reset();

    // The dispatcher the context names, else the program's own.
    ObjectActions* actions() const;

    bool isConsumed() const { return (m_flags & kConsumed) != 0; }
    bool isCancelled() const { return (m_flags & kCancelled) != 0; }
    void setConsumed() { m_flags |= kConsumed; }

    Object* m_pObject;
    Object* m_pParent;
    Object* m_pChild;  // set while a command is handed from a child to its parent
    ObjectActions* m_pActions;
    ActionOptions* m_pOptions;
    uint8_t m_flags;
    Component* m_pOwner;
    LogContext* m_pLog;
    FileFilter* m_pFilter;
    bool m_bRecursive;
    // Set by a caller that ends its own run when the heap runs out: the
    // registry then lets out-of-memory through rather than logging it as
    // one action's failure, so a partial result is never taken as whole.
    bool m_bPassOutOfMemory;

private:
    void clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};

// Puts the context's log position back when a run ends, however it ends.
class LogPositionScope {
public:
    explicit LogPositionScope(ObjectActionContext* ctx) : m_pCtx(ctx), m_pSaved(ctx->m_pLog) {}
    ~LogPositionScope() { m_pCtx->m_pLog = m_pSaved; }
    LogPositionScope(const LogPositionScope&) = delete;
    LogPositionScope& operator=(const LogPositionScope&) = delete;

private:
    ObjectActionContext* m_pCtx;
    LogContext* m_pSaved;
};

// One per handled class, a static object of its module. The defaults answer
// nothing, so that the walk goes on to the base class. extra is passed
// through unchanged from the asking view.
class ObjectActionHandler {
public:
    virtual ~ObjectActionHandler() = default;

    virtual void getName(String& name, ObjectActionContext* ctx);
    virtual bool hasProperties(ObjectActionContext*) { return false; }
    virtual void getProperties(SmartObject<VectorObject>&, ObjectActionContext*) {}
    // The column titles of a table of such objects.
    virtual void getColumnNames(SmartObject<VectorObject>&, ObjectActionContext*) {}
    // The object's row in such a table.
    virtual void getRow(SmartObject<Object>&, ObjectActionContext*) {}
    virtual bool hasChildren(ObjectActionContext*) { return false; }
    virtual void getChildren(SmartObject<VectorObject>&, ObjectActionContext*) {}
    virtual void getPopupMenu(SmartObject<Menu>&, ObjectActionContext*) {}
    // 0 not handled here, 1 enabled, 2 enabled and checked, 3 disabled.
    virtual int getCommandState(const String&, ObjectActionContext*) { return 0; }
    virtual void getFont(SmartObject<Font>&, ObjectActionContext*) {}
    // An index into the shared image list; -1 answers nothing.
    virtual void getImageIndex(int& index, ObjectActionContext*, int) { index = -1; }
    virtual void getImage(SmartObject<Image>&, ObjectActionContext*, int) {}
    // Fills a tree node's children itself; marks the context consumed when it did.
    virtual void expandNode(ObjectActionContext*, ObjectTree*, ObjectTree::Node) {}
    virtual void getViewer(SmartObject<Object>&, ObjectActionContext*) {}
    virtual void getOptionsPage(SmartObject<Object>&, ObjectActionContext*) {}
    // Adds pages of the object's own to a tabbed viewer's tabs; true when
    // it added any, which ends the walk.
    virtual bool addViewerTabs(ObjectActionContext*, IViewerTabSet*) { return false; }
    virtual void performCommand(ObjectActionContext*, int) {}
    virtual void keyPressed(ObjectActionContext*, KeyEvent*) {}
};
