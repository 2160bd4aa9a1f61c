/*
 * Holds one object for display and routes commands, keys and menus on its selection to the
 * dispatcher. A command is offered to the viewer first; otherwise fillContext describes the
 * selection, the dispatcher acts on it, and a consumed context leads to postUpdate, afterCommand
 * and reportChanges, in that order. Changing the object goes through show and clear, which
 * subclasses fill in, so m_pObject must already be set when show runs.
 */
#include "ComponentEx.h"

#include <cstdlib>

#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "reflect/DataObject.h"

LARK_IMPLEMENT_CLASS(ComponentEx, CodeObject)

// The rows, then the control as the aggregate that answers the rest.
LARK_BEGIN_INTERFACE_MAP(ComponentEx, CodeObject)
LARK_INTERFACE(ComponentEx, IObjectViewer)
LARK_INTERFACE(ComponentEx, ISaveFile)
LARK_INTERFACE(ComponentEx, ActionListener)
LARK_INTERFACE(ComponentEx, ActionListenerEx)
LARK_AGGREGATE_MEMBER(ComponentEx, m_pControl)
LARK_END_INTERFACE_MAP()

int parseCommandId(const String& text) {
    const char* chars = text.c_str();
    if (!chars || !*chars) return 0;
    char* end = nullptr;
    long value = std::strtol(chars, &end, 10);
    // The whole text must be a number: "12" gives 12, while "12a" stops at the letter and gives 0.
    // The range test matters where long is wider than int.
    if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int>(value);
}

ComponentEx::ComponentEx()
    : m_filter(this), m_events(this), m_itemListener(this), m_focusListener(this), m_pControl(nullptr),
      m_pObject(nullptr), m_pActions(nullptr), m_pOwner(nullptr) {}

ComponentEx::~ComponentEx() {
    if (m_pObject) m_pObject->Release();
    if (m_pControl) {
        // The link to the viewer is cut before the release, so that the control no longer refers
        // to an outer object that is being destroyed.
        m_pControl->setOuter(nullptr);
        m_pControl->Release();
    }
}

void ComponentEx::createControl(const char* className) {
    SmartObject<CodeObject> control = globalRuntime()->createCodeObject(String(className), static_cast<Object*>(this));
    m_pControl = control.detach();
}

Component* ComponentEx::getComponent() const { return controlInterface<Component>(IID_Component); }

void ComponentEx::setObject(Object* object) {
    if (object == m_pObject) return;
    // The new object is referenced before the old one is released, since the old one may hold the
    // last other reference to it.
    if (object) object->AddRef();
    Object* old = m_pObject;
    m_pObject = object;
    if (old) old->Release();
    if (m_pObject)
        show();
    else
        clear();
}

void ComponentEx::refresh() {
    if (!m_pObject) return;
    // setObject ignores the object already shown, so the view is emptied first. This reference
    // keeps the object alive while the viewer's own is given up.
    SmartObject<Object> kept(m_pObject);
    setObject(nullptr);
    setObject(kept.get());
}

void ComponentEx::postUpdate() {
    if (m_pActions) m_pActions->postUpdate();
}

// A removed node leaves its parent with one child less.
void ComponentEx::reportChanges(const ObjectActionContext& ctx) {
    // When both flags are set, the object's own change is the one reported.
    if (ctx.m_flags & ObjectActionContext::kChildrenChanged)
        ObjectActions::reportChildrenChanged(ctx.m_pObject);
    else if (ctx.m_flags & ObjectActionContext::kRemoved)
        ObjectActions::reportChildrenChanged(ctx.m_pParent);
}

bool ComponentEx::handleLocalCommand(int id) {
    if (!getSelectedObject()) return handleViewerCommand(id);
    return false;
}

void ComponentEx::fillContext(ObjectActionContext& ctx, bool withComponent) {
    ctx = ObjectActionContext(getSelectedObject(), m_pActions);
    ctx.m_pParent = getSelectedParent();
    if (withComponent) ctx.m_pOwner = getComponent();
    ctx.m_bRecursive = m_pActions && m_pActions->isRecursive();
}

void ComponentEx::actionPerformed(ActionEvent* event) {
    if (!event) return;
    int id = parseCommandId(event->getActionCommand());
    if (handleLocalCommand(id)) {
        postUpdate();
        return;
    }
    if (!m_pActions) return;
    ObjectActionContext ctx;
    fillContext(ctx, true);
    // The command may remove the selected object, yet reportChanges still reads it from the
    // context afterwards, so a reference is held until the end.
    SmartObject<Object> held(ctx.m_pObject);
    LogContext log(m_pActions->getProjectLog());
    ctx.m_pLog = &log;
    m_pActions->actionPerformed(&ctx, event);
    if (ctx.isConsumed()) {
        postUpdate();
        afterCommand(ctx.m_flags);
        reportChanges(ctx);
    }
}

int ComponentEx::getCommandState(const String& command) {
    int state = getLocalCommandState(parseCommandId(command));
    // A local answer is final; the dispatcher is asked only when the viewer does not handle the
    // command.
    if (state != STATE_NOT_HANDLED || !m_pActions) return state;
    ObjectActionContext ctx;
    fillContext(ctx, true);
    return m_pActions->getCommandState(&ctx, command);
}

void ComponentEx::openSelected(KeyEvent* event) {
    if (!getSelectedObject() || !m_pActions) return;
    ObjectActionContext ctx;
    fillContext(ctx, true);
    SmartObject<Object> held(ctx.m_pObject);
    m_pActions->keyPressed(&ctx, event);
    if (ctx.isConsumed()) {
        postUpdate();
        afterCommand(ctx.m_flags);
        reportChanges(ctx);
    }
}

void ComponentEx::activateSelected() {
    Component* component = getComponent();
    // A made-up Enter key sends activation down the same path as a real key press.
    SmartObject<KeyEvent> enter = makeObject<KeyEvent>(component ? CodeObject::objectPtr(component) : nullptr, KeyEvent::KEY_PRESSED, 0,
                                                       0, KeyEvent::VK_ENTER, KeyEvent::CHAR_UNDEFINED);
    openSelected(enter.get());
}

SmartObject<Menu> ComponentEx::buildPopupMenu() {
    if (!getSelectedObject() || !m_pActions) return SmartObject<Menu>(getViewerMenu().get());
    ObjectActionContext ctx;
    fillContext(ctx, false);
    SmartObject<Object> held(ctx.m_pObject);
    return m_pActions->getPopupMenu(&ctx);
}

void ComponentEx::showPopupMenu() {
    SmartObject<Menu> menu = buildPopupMenu();
    if (!menu) return;
    MenuHelper helper(menu.get());
    // The chosen item comes back through actionPerformed.
    helper.show(getComponent(), -1, -1, static_cast<ActionListenerEx*>(this));
}

bool ComponentEx::saveState(const String& fileName) {
    if (fileName.isEmpty() || !m_pObject) return false;
    return DataObject::saveObject(m_pObject, fileName);
}

bool ComponentEx::loadState(const String& fileName) {
    // The view is cleared while the old object still exists. The old object is gone even if
    // loading then fails, which leaves the viewer empty and returns false.
    clear();
    if (m_pObject) {
        m_pObject->Release();
        m_pObject = nullptr;
    }
    if (fileName.isEmpty()) return false;
    SmartObject<Object> loaded = DataObject::loadObject(nullptr, fileName);
    if (!loaded) return false;
    // detach hands the loaded reference over to m_pObject, so no AddRef is needed.
    m_pObject = loaded.detach();
    show();
    return true;
}

// Every viewer's registration asks for the base; only the first registers it.
void registerComponentExClass() {
    if (globalRuntime()->findClass(ComponentEx::s_className) == &ComponentEx::s_class) return;
    ComponentEx::registerCodeObject();
    ComponentEx::s_class.setElementsPerBlock(32);
}
