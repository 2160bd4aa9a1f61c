// Events and listener interfaces. Listeners registered with a source are not
// counted: a listener removes itself or outlives the source. An event holds
// its source as a plain pointer, valid while the event is delivered; events
// count their references atomically because they may be made on one thread
// and delivered on the UI thread.
#pragma once

#include "larkwin/Larkwin.h"

// Describes user input and commands as objects and declares the interfaces that receive them. A
// source builds an event from itself, an id and the details, then passes it to a method of the
// matching listener interface, which reads it through the getters. The id separates events that
// share a class, such as a key press and its release. Default constructors leave the id 0, which
// matches none of the ids declared here. The values have no setters after construction, except
// that a listener may mark an InputEvent consumed to end its delivery.
class LARKWIN_API EventObject : public ObjectSyncRefCount {
    LARK_DECLARE_CLASS(EventObject)
public:
    EventObject() : m_pSource(nullptr), m_nId(0) {}
    EventObject(Object* source, int id) : m_pSource(source), m_nId(id) {}

    Object* getSource() const { return m_pSource; }
    int getID() const { return m_nId; }

protected:
    Object* m_pSource;
    int m_nId;
};

// A command: its text is the decimal command id.
class LARKWIN_API ActionEvent : public EventObject {
    LARK_DECLARE_CLASS(ActionEvent)
public:
    enum { ACTION_PERFORMED = 1001 };

    ActionEvent() {}
    ActionEvent(Object* source, int id, const String& command) : EventObject(source, id), m_strCommand(command) {}

    String getActionCommand() const { return m_strCommand; }
    String toString() const override;

private:
    String m_strCommand;
};

class LARKWIN_API InputEvent : public EventObject {
    LARK_DECLARE_CLASS(InputEvent)
public:
    // Bits to combine in one modifiers value. They stay below the masks of MouseEvent::Buttons, so
    // one value can carry both: Ctrl with button 1 is 2 + 16 = 18, for which isControlDown answers
    // true and isShiftDown false.
    enum Modifiers { SHIFT_MASK = 1, CTRL_MASK = 2, META_MASK = 4, ALT_MASK = 8 };

    InputEvent() : m_nWhen(0), m_nModifiers(0), m_bConsumed(false) {}
    InputEvent(Object* source, int id, int64_t when, int modifiers)
        : EventObject(source, id), m_nWhen(when), m_nModifiers(modifiers), m_bConsumed(false) {}

    int64_t getWhen() const { return m_nWhen; }
    int getModifiers() const { return m_nModifiers; }
    bool isShiftDown() const { return (m_nModifiers & SHIFT_MASK) != 0; }
    bool isControlDown() const { return (m_nModifiers & CTRL_MASK) != 0; }
    bool isAltDown() const { return (m_nModifiers & ALT_MASK) != 0; }
    // A consumed event goes to no further listener and not to the control.
    void consume() { m_bConsumed = true; }
    // Consuming only sets this flag, so the code that delivers the event must test it after each
    // listener. Nothing here clears it again: a consumed event object cannot be reused for another
    // delivery.
    bool isConsumed() const { return m_bConsumed; }

private:
    int64_t m_nWhen;
    int m_nModifiers;
    bool m_bConsumed;
};

class LARKWIN_API KeyEvent : public InputEvent {
    LARK_DECLARE_CLASS(KeyEvent)
public:
    enum { KEY_TYPED = 400, KEY_PRESSED = 401, KEY_RELEASED = 402 };
    // Letters have their ASCII codes and the function keys run without gaps, so VK_F1 + 4 = 116 is
    // VK_F5. Several values differ from the Win32 virtual keys (Enter is 13 there, Delete 46), so
    // a native code must be translated before it is compared with these.
    enum KeyCode {
        VK_ENTER = 10,
        VK_ESCAPE = 27,
        VK_A = 65,
        VK_Z = 90,
        VK_F1 = 112,
        VK_F3 = 114,
        VK_F4 = 115,
        VK_F5 = 116,
        VK_F12 = 123,
        VK_DELETE = 127,
        VK_INSERT = 155,
    };
    // Marks an event that carries no character. 0xFFFF is not a character in Unicode, so real text
    // does not collide with it. As an int it is 65535, not -1: a signed 16-bit value widened to
    // int would fail the comparison.
    static constexpr int CHAR_UNDEFINED = 0xFFFF;

    KeyEvent() : m_nKeyCode(0), m_nKeyChar(CHAR_UNDEFINED) {}
    KeyEvent(Object* source, int id, int64_t when, int modifiers, int keyCode, int keyChar)
        : InputEvent(source, id, when, modifiers), m_nKeyCode(keyCode), m_nKeyChar(keyChar) {}

    int getKeyCode() const { return m_nKeyCode; }
    int getKeyChar() const { return m_nKeyChar; }

private:
    int m_nKeyCode;
    int m_nKeyChar;
};

class LARKWIN_API MouseEvent : public InputEvent {
    LARK_DECLARE_CLASS(MouseEvent)
public:
    enum {
        MOUSE_CLICKED = 500,
        MOUSE_PRESSED = 501,
        MOUSE_RELEASED = 502,
        MOUSE_MOVED = 503,
        MOUSE_ENTERED = 504,
        MOUSE_EXITED = 505,
        MOUSE_DRAGGED = 506,
    };
    enum Buttons { BUTTON1_MASK = 16, BUTTON2_MASK = 32, BUTTON3_MASK = 64 };

    MouseEvent() : m_x(0), m_y(0), m_nClickCount(0), m_bPopupTrigger(false) {}
    MouseEvent(Object* source, int id, int64_t when, int modifiers, int x, int y, int clickCount, bool popupTrigger)
        : InputEvent(source, id, when, modifiers), m_x(x), m_y(y), m_nClickCount(clickCount),
          m_bPopupTrigger(popupTrigger) {}

    int getX() const { return m_x; }
    int getY() const { return m_y; }
    int getClickCount() const { return m_nClickCount; }
    // Stored as the maker passed it, not worked out from the button masks, so whoever builds the
    // event must decide it.
    bool isPopupTrigger() const { return m_bPopupTrigger; }

private:
    int m_x;
    int m_y;
    int m_nClickCount;
    bool m_bPopupTrigger;
};

// Adds no data of its own: the id alone tells a gain from a loss.
class LARKWIN_API FocusEvent : public EventObject {
    LARK_DECLARE_CLASS(FocusEvent)
public:
    enum { FOCUS_GAINED = 1004, FOCUS_LOST = 1005 };
    FocusEvent() {}
    FocusEvent(Object* source, int id) : EventObject(source, id) {}
};

// A selection change: the item is an index (lists, choices, check boxes) or
// an object (trees), as the source says.
class LARKWIN_API ItemEvent : public EventObject {
    LARK_DECLARE_CLASS(ItemEvent)
public:
    enum { ITEM_STATE_CHANGED = 701 };
    enum { SELECTED = 1, DESELECTED = 2 };

    // Index -1 with a null item means that no item is named. The state reads SELECTED even so, so
    // check the item before trusting the state.
    ItemEvent() : m_nItem(-1), m_pItem(nullptr), m_nStateChange(SELECTED) {}
    ItemEvent(Object* source, int index, Object* item, int stateChange)
        : EventObject(source, ITEM_STATE_CHANGED), m_nItem(index), m_pItem(item), m_nStateChange(stateChange) {}

    int getItemIndex() const { return m_nItem; }
    Object* getItem() const { return m_pItem; }
    int getStateChange() const { return m_nStateChange; }

private:
    int m_nItem;
    // Copied as a plain pointer without taking a reference, like the source: a listener that keeps
    // the item beyond the delivery must hold its own reference.
    Object* m_pItem;
    int m_nStateChange;
};

// --- Listener interfaces --------------------------------------------------

class LARKWIN_API ActionListener : public IUnknown {
public:
    virtual void actionPerformed(ActionEvent* event) = 0;

protected:
    // Protected, so that code holding an ActionListener pointer cannot delete through it; the
    // implementing class decides its own lifetime. The other interfaces below do the same.
    ~ActionListener() = default;
};

// A listener that also answers the state of a command text: 0 not handled,
// 1 enabled, 2 enabled and checked, 3 disabled.
class LARKWIN_API ActionListenerEx : public ActionListener {
public:
    virtual int getState(const String& command) = 0;

protected:
    ~ActionListenerEx() = default;
};

// Values to compare for equality, not flags to mask: STATE_DISABLED (3) has the bits of both
// STATE_ENABLED (1) and STATE_CHECKED (2), so testing a bit would take a disabled command for an
// enabled one.
enum CommandState { STATE_NOT_HANDLED = 0, STATE_ENABLED = 1, STATE_CHECKED = 2, STATE_DISABLED = 3 };

class LARKWIN_API ActionEventSource : public IUnknown {
public:
    virtual void addActionListener(ActionListener* listener) = 0;
    virtual void removeActionListener(ActionListener* listener) = 0;

protected:
    ~ActionEventSource() = default;
};

// One method reports both selecting and deselecting; the listener tells them apart by the event's
// getStateChange.
class LARKWIN_API ItemListener : public IUnknown {
public:
    virtual void itemStateChanged(ItemEvent* event) = 0;

protected:
    ~ItemListener() = default;
};

class LARKWIN_API ItemSelectable : public IUnknown {
public:
    virtual void addItemListener(ItemListener* listener) = 0;
    virtual void removeItemListener(ItemListener* listener) = 0;

protected:
    ~ItemSelectable() = default;
};

class LARKWIN_API FocusListener : public IUnknown {
public:
    virtual void focusGained(FocusEvent* event) = 0;
    virtual void focusLost(FocusEvent* event) = 0;

protected:
    ~FocusListener() = default;
};

class LARKWIN_API KeyListener : public IUnknown {
public:
    virtual void keyTyped(KeyEvent* event) = 0;
    virtual void keyPressed(KeyEvent* event) = 0;
    virtual void keyReleased(KeyEvent* event) = 0;

protected:
    ~KeyListener() = default;
};

class LARKWIN_API MouseListener : public IUnknown {
public:
    virtual void mouseClicked(MouseEvent* event) = 0;
    virtual void mousePressed(MouseEvent* event) = 0;
    virtual void mouseReleased(MouseEvent* event) = 0;
    virtual void mouseEntered(MouseEvent* event) = 0;
    virtual void mouseExited(MouseEvent* event) = 0;

protected:
    ~MouseListener() = default;
};

// Separate from MouseListener, so a listener interested in clicks need not implement the frequent
// move and drag calls.
class LARKWIN_API MouseMotionListener : public IUnknown {
public:
    virtual void mouseDragged(MouseEvent* event) = 0;
    virtual void mouseMoved(MouseEvent* event) = 0;

protected:
    ~MouseMotionListener() = default;
};

extern LARKWIN_API const IID IID_ActionListener;
extern LARKWIN_API const IID IID_ActionListenerEx;
extern LARKWIN_API const IID IID_ActionEventSource;
extern LARKWIN_API const IID IID_ItemListener;
extern LARKWIN_API const IID IID_ItemSelectable;
extern LARKWIN_API const IID IID_FocusListener;
extern LARKWIN_API const IID IID_KeyListener;
extern LARKWIN_API const IID IID_MouseListener;
extern LARKWIN_API const IID IID_MouseMotionListener;

// Registers a class whose objects are made on any thread. Class pools are
// not locked, so such objects come from the general heap, which is.
template <class X>
void registerSharedClass() {
    X::initClass();
    // Zero elements per block is what keeps this class out of the pools. It is set before
    // registerClass, so that the class is not offered for creation while still pooled. X must also
    // count its references atomically, as EventObject does through ObjectSyncRefCount, because the
    // heap's lock protects allocation and not the count.
    X::s_class.setElementsPerBlock(0);
    X::registerClass();
}

LARKWIN_API void registerEventClasses();
