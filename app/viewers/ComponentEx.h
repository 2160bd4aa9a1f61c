// The base of every viewer component: it shows one object in a window-layer
// control that it creates and aggregates (a QueryInterface the viewer does
// not answer goes to the control), keeps a counted reference to the object,
// saves and loads it through a file name, and turns keys, double clicks,
// context menus and commands into object actions on the selection, which go
// to the ObjectActions dispatcher with a context describing the selection.
// Subclasses create the control and override the small set of virtuals.
#pragma once

#include "actions/IObjectAction.h"
#include "actions/ObjectActionContext.h"
#include "core/Uncounted.h"
#include "io/SaveInterfaces.h"
#include "larkwin/Component.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Events.h"
#include "larkwin/Menu.h"
#include "larkwin/ScrollComponent.h"

class ObjectActions;

// The include filter handed to the dispatcher and to table models.
class IObjectFilter {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual bool includeObject(Object* object) = 0;

protected:
    ~IObjectFilter() = default;
};

// A control's viewer events handed to the owner's operations of the same
// names; the owner answers for references and interfaces.
template <class Owner>
class ViewerEventsOf : public MemberOf<Owner, IViewerEvents> {
public:
    explicit ViewerEventsOf(Owner* owner) : MemberOf<Owner, IViewerEvents>(owner) {}
    void openSelected(KeyEvent* event) override { this->m_pOwner->openSelected(event); }
    void showPopupMenu() override { this->m_pOwner->showPopupMenu(); }
    void activateSelected() override { this->m_pOwner->activateSelected(); }
    void viewerNotify(int row) override { this->m_pOwner->viewerNotify(row); }
};

class ComponentEx : public WithInterfaces<CodeObject, IObjectViewer, ISaveFile, ActionListenerEx> {
    LARK_DECLARE_CLASS(ComponentEx)
    LARK_DECLARE_INTERFACE_MAP()
public:
    ComponentEx();
    ~ComponentEx() override;

    // --- IObjectViewer ------------------------------------------------------
    Object* getObject() override { return m_pObject; }
    // Rebuilds the view unless the object is the one shown.
    void setObject(Object* object) override;
    ObjectActions* getOwner() override { return m_pActions; }
    void setOwner(ObjectActions* actions) override { setObjectActions(actions); }

    // --- ISaveFile ----------------------------------------------------------
    bool saveFile(const String& fileName) override { return saveState(fileName); }
    bool loadFile(const String& fileName) override { return loadState(fileName); }

    // --- Action listeners ---------------------------------------------------
    void actionPerformed(ActionEvent* event) override;
    int getState(const String& command) override { return getCommandState(command); }

    // Builds the view again over the same object, after a filter changed.
    void refresh();
    ObjectActions* getObjectActions() const { return m_pActions; }
    // The owner interface a frame or browser gives the viewer; never read here.
    void setOwnerInterface(IUnknown* owner) { m_pOwner = owner; }
    IUnknown* getOwnerInterface() const { return m_pOwner; }
    // The control, no reference.
    CodeObject* getControl() const { return m_pControl; }
    // The control's Component interface, no reference.
    Component* getComponent() const;
    IObjectFilter* getObjectFilter() { return &m_filter; }
    IViewerEvents* getViewerEvents() { return &m_events; }
    ItemListener* getItemListener() { return &m_itemListener; }
    FocusListener* getFocusListener() { return &m_focusListener; }

    // --- The virtuals subclasses override --------------------------------------
    virtual void show() {}
    virtual void clear() {}
    virtual SmartObject<PopupMenu> getViewerMenu() { return SmartObject<PopupMenu>(); }
    virtual bool handleViewerCommand(int) { return false; }
    // No reference is added.
    virtual Object* getSelectedObject() { return nullptr; }
    virtual Object* getSelectedParent() { return nullptr; }
    virtual bool afterCommand(int) { return false; }
    virtual bool handleLocalCommand(int id);
    virtual int getLocalCommandState(int) { return STATE_NOT_HANDLED; }
    virtual void setObjectActions(ObjectActions* actions) { m_pActions = actions; }
    void revealObject(Object*) override {}
    virtual bool includeObject(Object*) { return true; }
    virtual bool loadState(const String& fileName);
    virtual bool saveState(const String& fileName);
    virtual int getCommandState(const String& command);
    virtual void openSelected(KeyEvent* event);
    virtual void activateSelected();
    virtual void showPopupMenu();
    // The menu the context key gives: the selected item's, or the viewer's
    // own without a selection.
    virtual SmartObject<Menu> buildPopupMenu();
    virtual void viewerNotify(int) {}

protected:
    // Creates the control of the class with the viewer as its outer object.
    void createControl(const char* className);
    // The context of the selection: object, parent, dispatcher, component.
    void fillContext(ObjectActionContext& ctx, bool withComponent);
    // The dispatcher's refresh of command states, when there is one.
    void postUpdate();
    // What a command did to an object's children is reported, for the
    // other views that show the object.
    void reportChanges(const ObjectActionContext& ctx);
    template <class I>
    I* controlInterface(REFIID iid) const {
        if (!m_pControl) return nullptr;
        void* found = nullptr;
        if (m_pControl->QueryInterface(iid, &found) != S_OK || !found) return nullptr;
        static_cast<I*>(found)->Release();  // the control lives as long as the viewer
        return static_cast<I*>(found);
    }

private:
    // The uncounted sub-objects answer QueryInterface for the viewer.
    class Filter : public MemberOf<ComponentEx, IObjectFilter> {
    public:
        explicit Filter(ComponentEx* owner) : MemberOf(owner) {}
        bool includeObject(Object* object) override { return m_pOwner->includeObject(object); }
    };
    class SelectionListener : public MemberOf<ComponentEx, ItemListener> {
    public:
        explicit SelectionListener(ComponentEx* owner) : MemberOf(owner) {}
        void itemStateChanged(ItemEvent*) override { m_pOwner->postUpdate(); }
    };
    class Focus : public MemberOf<ComponentEx, FocusListener> {
    public:
        explicit Focus(ComponentEx* owner) : MemberOf(owner) {}
        void focusGained(FocusEvent*) override { m_pOwner->postUpdate(); }
        void focusLost(FocusEvent*) override { m_pOwner->postUpdate(); }
    };

    Filter m_filter;
    ViewerEventsOf<ComponentEx> m_events;
    SelectionListener m_itemListener;
    Focus m_focusListener;

protected:
    CodeObject* m_pControl;  // owned; the aggregate row of the interface map
    Object* m_pObject;       // owned
    ObjectActions* m_pActions;
    IUnknown* m_pOwner;
};

// Parses a decimal command id; 0 for anything else.
int parseCommandId(const String& text);

// One interface of an object, asked through its Object base (a class with
// several interface bases has no single IUnknown); null for none.
template <class I>
I* interfaceOf(Object* object, REFIID iid) {
    return object ? queryInterfaceOf<I>(object, iid) : nullptr;
}

// The window-layer component and the viewer interface of a viewer object.
inline Component* componentOf(Object* object) { return interfaceOf<Component>(object, IID_Component); }
inline IObjectViewer* viewerOf(Object* object) { return interfaceOf<IObjectViewer>(object, IID_IObjectViewer); }

void registerComponentExClass();
