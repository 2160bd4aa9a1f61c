// The dialog template walker and the builder it drives. A walk goes through
// a template once: the header, then every item mapped to a portable
// component by its class and style bits, then the fixed size and every
// item's bounds, each step one builder call. The walker removes from an
// item's style every bit it turned into a call; what is left (with the
// extended style and the native class name) goes to attachNativeWindow, so
// that a live form can make the real native control.
#pragma once

#include <cstdint>

#include "lang/String.h"

class Dimension;
class Font;
class RectangleOb;
class Win32DialogItem;
class Win32DialogTemplate;

// Style bits of windows and dialog items.
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;

// One item's style while it is walked.
struct DialogItemStyle {
    uint32_t style;        // what the walk has not expressed
    uint32_t exStyle;      // passed on unchanged
    uint32_t handledMask;  // the native style bits the remaining style replaces
    Win32DialogItem* item;
};

class DialogBuilder {
public:
    virtual ~DialogBuilder() = default;

    virtual void beginDialog(const String& className) = 0;
    virtual void headerDone() = 0;
    virtual void endConstructor() = 0;
    virtual void beginLayout() = 0;
    virtual void endLayout() = 0;
    virtual void endDialog() = 0;
    virtual void setTitle(const String& title) = 0;
    virtual void setFixedSize(Dimension* size) = 0;
    // font may be null.
    virtual void setFont(Font* font) = 0;
    virtual void setBackground(int colour) = 0;
    // Each add makes the component that the calls up to the next add act on.
    virtual void addButton(const String& text, bool isDefault, int id) = 0;
    virtual void addTextField(int columns, char echo) = 0;
    virtual void addTextArea(int rows, int columns) = 0;
    virtual void addChoice() = 0;
    virtual void addListBox(int rows, bool multipleSelection) = 0;
    // 0 horizontal, 1 vertical.
    virtual void addScrollbar(int orientation) = 0;
    // 0 left, 1 centre, 2 right.
    virtual void addLabel(const String& text, int alignment) = 0;
    virtual void addStatic(const String& text, int style) = 0;
    virtual void addCheckbox(const String& text) = 0;
    virtual void addRadioButton(const String& text) = 0;
    virtual void setComponentProps(bool tabStop, bool group, bool border) = 0;
    virtual void setItemBounds(int item, RectangleOb* bounds) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void attachNativeWindow(DialogItemStyle* style, const String& nativeClass) = 0;
};

class DialogTemplateWalker {
public:
    explicit DialogTemplateWalker(DialogBuilder* builder) : m_pBuilder(builder) {}

    // One complete walk; everything it makes goes through the builder.
    void walk(Win32DialogTemplate* dialog, const String& className);

private:
    struct ItemKind;

    void walkHeader(Win32DialogTemplate* dialog, const String& className);
    void walkItem(Win32DialogItem* item);
    // Adds the item's component and decides its native class.
    void addComponent(Win32DialogItem* item, DialogItemStyle& style, ItemKind& kind);
    void addButtonKind(Win32DialogItem* item, DialogItemStyle& style, ItemKind& kind);
    // Push buttons, check boxes, radio buttons and three-state boxes; false
    // for a type with no portable component.
    bool addButtonItem(Win32DialogItem* item, DialogItemStyle& style);
    void addScrollbarItem(DialogItemStyle& style);
    void addListBoxItem(DialogItemStyle& style);
    void addComboBoxItem(DialogItemStyle& style);
    void addStaticItem(Win32DialogItem* item, DialogItemStyle& style);
    void addEditItem(Win32DialogItem* item, DialogItemStyle& style);
    void applyWindowBits(DialogItemStyle& style);
    void applyCommonRule(DialogItemStyle& style, bool defaultTabStop);
    void walkLayout(Win32DialogTemplate* dialog);

    DialogBuilder* m_pBuilder;
};
