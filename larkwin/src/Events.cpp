/*
 * Defines the identifiers of the event interfaces, registers each under its name while static
 * objects are built, and ties the event classes into one tree under EventObject. KeyEvent and
 * MouseEvent descend from it through InputEvent, the others directly. The classes are registered
 * in a separate step, when registerEventClasses() is called.
 */
#include "larkwin/Events.h"

// Identifiers of the layer's interfaces; registered by name at load.
const IID IID_ActionListener = {0x5A3C0001, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x01}};
// The ids in this family differ only in the first field and the last byte, which count up
// together. A new interface needs a number of its own, since a repeated id would make two
// interfaces look the same.
const IID IID_ActionListenerEx = {0x5A3C0002, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x02}};
const IID IID_ActionEventSource = {0x5A3C0003, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x03}};
const IID IID_ItemListener = {0x5A3C0004, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x04}};
const IID IID_ItemSelectable = {0x5A3C0005, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x05}};
const IID IID_FocusListener = {0x5A3C0006, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x06}};
const IID IID_KeyListener = {0x5A3C0007, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x07}};
const IID IID_MouseListener = {0x5A3C0008, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x08}};
const IID IID_MouseMotionListener = {0x5A3C0009, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x09}};

// Placed below the ids because objects in one file are initialised from top to bottom.
static RegisterIIDHelper s_registerActionListener("ActionListener", &IID_ActionListener);
static RegisterIIDHelper s_registerActionListenerEx("ActionListenerEx", &IID_ActionListenerEx);
static RegisterIIDHelper s_registerActionEventSource("ActionEventSource", &IID_ActionEventSource);
static RegisterIIDHelper s_registerItemListener("ItemListener", &IID_ItemListener);
static RegisterIIDHelper s_registerItemSelectable("ItemSelectable", &IID_ItemSelectable);
static RegisterIIDHelper s_registerFocusListener("FocusListener", &IID_FocusListener);
static RegisterIIDHelper s_registerKeyListener("KeyListener", &IID_KeyListener);
static RegisterIIDHelper s_registerMouseListener("MouseListener", &IID_MouseListener);
static RegisterIIDHelper s_registerMouseMotionListener("MouseMotionListener", &IID_MouseMotionListener);

LARK_IMPLEMENT_CLASS(EventObject, ObjectRefCount)
LARK_IMPLEMENT_CLASS(ActionEvent, EventObject)
LARK_IMPLEMENT_CLASS(InputEvent, EventObject)
LARK_IMPLEMENT_CLASS(KeyEvent, InputEvent)
LARK_IMPLEMENT_CLASS(MouseEvent, InputEvent)
LARK_IMPLEMENT_CLASS(FocusEvent, EventObject)
LARK_IMPLEMENT_CLASS(ItemEvent, EventObject)

String ActionEvent::toString() const {
    // Only the id goes through the buffer: 12 characters of prefix, at most 11 for an int and a
    // comma fit in 32. The command can be longer, so it is joined as a string; id 7 with "OK"
    // gives "ActionEvent[7,OK]".
    char text[32];
    formatC(text, sizeof text, "ActionEvent[%d,", m_nId);
    return text + m_strCommand + "]";
}

// Keeps each base class ahead of the classes derived from it.
void registerEventClasses() {
    registerSharedClass<EventObject>();
    registerSharedClass<ActionEvent>();
    registerSharedClass<InputEvent>();
    registerSharedClass<KeyEvent>();
    registerSharedClass<MouseEvent>();
    registerSharedClass<FocusEvent>();
    registerSharedClass<ItemEvent>();
}
