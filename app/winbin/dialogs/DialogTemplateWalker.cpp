/*
 * Drives a DialogBuilder from a dialog template, working on a mutable copy of each item's style.
 * addComponent comes first and makes exactly one add call, clearing the bits that call expresses;
 * applyWindowBits and applyCommonRule then act on that newest component and clear the shared
 * window bits. If bits are still set, or the kind is marked custom, walkItem hands the item to
 * attachNativeWindow. Bounds follow in a second pass, where components are named by their index in
 * the template instead of by being the newest.
 */
#include "core/Object.h"
#include "larkwin/Values.h"
#include "winbin/dialogs/DialogBuilder.h"
#include "winbin/dialogs/Win32DialogTemplate.h"

namespace {

constexpr uint32_t kButtonTypeMask = 0xF;
constexpr uint32_t BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3;
constexpr uint32_t BS_RADIOBUTTON = 4, BS_3STATE = 5, BS_AUTO3STATE = 6, BS_GROUPBOX = 7;
constexpr uint32_t BS_AUTORADIOBUTTON = 9, BS_OWNERDRAW = 11;
constexpr uint32_t BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_TOP = 0x400, BS_BOTTOM = 0x800;
constexpr uint32_t kStaticTypeMask = 0x1F;
constexpr uint32_t SS_RIGHT = 2;
constexpr uint32_t SBS_VERT = 0x1;
constexpr uint32_t LBS_EXTENDEDSEL = 0x800;
constexpr uint32_t kComboTypeMask = 3, CBS_DROPDOWNLIST = 3;
constexpr uint32_t ES_MULTILINE = 0x4, ES_PASSWORD = 0x20;
constexpr int kListRows = 4;

// Alignment bits of push buttons, check boxes and radio buttons: the
// portable component has none, so they are dropped together.
void removeAlignment(uint32_t& style) {
    // Both bits of a pair set together mean centred, so a pair is cleared as a whole: 0x301
    // becomes 0x001.
    if (style & (BS_LEFT | BS_RIGHT)) style &= ~(BS_LEFT | BS_RIGHT);
    if (style & (BS_TOP | BS_BOTTOM)) style &= ~(BS_TOP | BS_BOTTOM);
}

}  // namespace

// What the walk decided about the item's kind.
struct DialogTemplateWalker::ItemKind {
    String nativeClass;
    // Selects which combination of bits applyCommonRule treats as needing no call.
    bool defaultTabStop = true;
    // Forces attachNativeWindow even when no style bits remain, since the label added for such an
    // item only stands in for the real control.
    bool custom = false;
};

void DialogTemplateWalker::walk(Win32DialogTemplate* dialog, const String& className) {
    if (!m_pBuilder) return;
    walkHeader(dialog, className);
    // A null dialog counts as one without items, so the builder still receives the complete begin
    // and end sequence.
    int count = dialog ? dialog->getItemCount() : 0;
    for (int i = 0; i < count; ++i) {
        SmartObject<Win32DialogItem> item = dialog->getItem(i);
        if (item) walkItem(item.get());
    }
    m_pBuilder->endConstructor();
    m_pBuilder->beginLayout();
    walkLayout(dialog);
    m_pBuilder->endLayout();
    m_pBuilder->endDialog();
}

void DialogTemplateWalker::walkHeader(Win32DialogTemplate* dialog, const String& className) {
    m_pBuilder->beginDialog(className);
    m_pBuilder->setTitle(dialog ? dialog->getTitle() : String());
    // The local holds the font while the builder is given a bare pointer, which is null when there
    // is no dialog.
    SmartObject<Font> font = dialog ? dialog->getFont() : SmartObject<Font>();
    m_pBuilder->setFont(font.get());
    m_pBuilder->headerDone();
}

void DialogTemplateWalker::walkItem(Win32DialogItem* item) {
    // A default push button with style 0x50010001 loses 0x1 in addButtonItem, WS_CHILD and
    // WS_VISIBLE in applyWindowBits, and WS_TABSTOP in applyCommonRule. That leaves 0, so without
    // extended style bits it gets no native window.
    DialogItemStyle style{item->getStyle(), item->getExStyle(), 0, item};
    ItemKind kind;
    addComponent(item, style, kind);
    applyWindowBits(style);
    applyCommonRule(style, kind.defaultTabStop);
    // The style record lives on this stack frame, so the pointer is valid only during the call.
    if (kind.custom || style.style != 0 || style.exStyle != 0) m_pBuilder->attachNativeWindow(&style, kind.nativeClass);
}

void DialogTemplateWalker::addComponent(Win32DialogItem* item, DialogItemStyle& style, ItemKind& kind) {
    String classText = item->getClassName();
    // Kept as it is for unknown classes; the branches for known ones replace the template's
    // wording, such as "List box", with the window class name.
    kind.nativeClass = classText;
    if (classText.equals(String("Button"))) {
        addButtonKind(item, style, kind);
    } else if (classText.equals(String("Static"))) {
        addStaticItem(item, style);
        kind.nativeClass = String("STATIC");
        kind.defaultTabStop = false;
    } else if (classText.equals(String("Scroll bar"))) {
        addScrollbarItem(style);
        kind.nativeClass = String("SCROLLBAR");
        kind.defaultTabStop = false;
    } else if (classText.equals(String("List box"))) {
        addListBoxItem(style);
        kind.nativeClass = String("LISTBOX");
    } else if (classText.equals(String("Combo box"))) {
        addComboBoxItem(style);
        kind.nativeClass = String("COMBOBOX");
    } else if (classText.equals(String("Edit"))) {
        addEditItem(item, style);
        kind.nativeClass = String("EDIT");
    } else {
        m_pBuilder->addLabel(classText, 0);
        kind.custom = true;
    }
}

void DialogTemplateWalker::addButtonKind(Win32DialogItem* item, DialogItemStyle& style, ItemKind& kind) {
    kind.nativeClass = String("BUTTON");
    uint32_t type = style.style & kButtonTypeMask;
    if (type == BS_GROUPBOX || type == BS_OWNERDRAW) {
        m_pBuilder->addStatic(item->getText(), 0);
        style.handledMask = kButtonTypeMask;
        // With the border bit gone, a group box that has only WS_GROUP matches the default in
        // applyCommonRule and causes no setComponentProps call.
        style.style &= ~(kButtonTypeMask | WS_BORDER);
        kind.defaultTabStop = false;
        return;
    }
    if (addButtonItem(item, style)) return;
    // A button type with no portable form (user buttons and the reserved
    // types) shows its text and gets its native window, so that the item
    // still has a component of its own.
    m_pBuilder->addLabel(item->getText(), 0);
    // addButtonItem has set handledMask but left the type bits in the style, so the native window
    // still learns which button type it is.
    kind.custom = true;
}

void DialogTemplateWalker::addScrollbarItem(DialogItemStyle& style) {
    int orientation = (style.style & SBS_VERT) != 0 ? 1 : 0;
    style.style &= ~SBS_VERT;
    style.handledMask = SBS_VERT;
    m_pBuilder->addScrollbar(orientation);
}

void DialogTemplateWalker::addListBoxItem(DialogItemStyle& style) {
    bool multiple = (style.style & LBS_EXTENDEDSEL) != 0;
    // The border is dropped without being reported; otherwise a bordered list box with a plain tab
    // stop would no longer count as default in applyCommonRule.
    style.style &= ~(LBS_EXTENDEDSEL | WS_BORDER);
    m_pBuilder->addListBox(kListRows, multiple);
}

// A drop-down list is what the portable choice is; simple and drop-down
// combo boxes keep their type for the native window.
void DialogTemplateWalker::addComboBoxItem(DialogItemStyle& style) {
    style.handledMask = kComboTypeMask;
    // Types 1 and 2 stay set, so the style cannot reach 0 and a native window is requested. A
    // drop-down list with style 0x50210003 ends at 0 and stays purely portable.
    if ((style.style & kComboTypeMask) == CBS_DROPDOWNLIST) style.style &= ~kComboTypeMask;
    style.style &= ~WS_VSCROLL;
    m_pBuilder->addChoice();
}

bool DialogTemplateWalker::addButtonItem(Win32DialogItem* item, DialogItemStyle& style) {
    style.handledMask = kButtonTypeMask;
    // Held in a local because the push button case clears the type bits before it compares the
    // type with BS_DEFPUSHBUTTON.
    uint32_t type = style.style & kButtonTypeMask;
    switch (type) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            removeAlignment(style.style);
            style.style &= ~kButtonTypeMask;
            m_pBuilder->addButton(item->getText(), type == BS_DEFPUSHBUTTON, static_cast<int>(item->getId()));
            return true;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            removeAlignment(style.style);
            style.style &= ~kButtonTypeMask;
            m_pBuilder->addCheckbox(item->getText());
            return true;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            removeAlignment(style.style);
            style.style &= ~kButtonTypeMask;
            m_pBuilder->addRadioButton(item->getText());
            return true;
        case BS_3STATE:
        case BS_AUTO3STATE:
            // The type stays in the style and reaches the native window.
            m_pBuilder->addButton(item->getText(), false, 0);
            return true;
        default:
            return false;
    }
}

void DialogTemplateWalker::addStaticItem(Win32DialogItem* item, DialogItemStyle& style) {
    style.handledMask = kStaticTypeMask;
    uint32_t type = style.style & kStaticTypeMask;
    // The values 0, 1 and 2 are left, centre and right in both the static style and addLabel, so
    // the type passes through as the alignment.
    if (type <= SS_RIGHT) {
        style.style &= ~kStaticTypeMask;
        m_pBuilder->addLabel(item->getText(), static_cast<int>(type));
        return;
    }
    // Icons, frames, rectangles and bitmaps keep their type for the native
    // window; the label behind them is left-aligned.
    m_pBuilder->addLabel(item->getText(), 0);
}

void DialogTemplateWalker::addEditItem(Win32DialogItem* item, DialogItemStyle& style) {
    char echo = 0;
    // The bit is cleared because the echo character now carries its meaning.
    if (style.style & ES_PASSWORD) {
        style.style &= ~ES_PASSWORD;
        echo = '*';
    }
    style.style &= ~WS_BORDER;
    SmartObject<RectangleOb> bounds = item->getBounds();
    // Bounds are in dialog units, about 4 to a character's width and 8 to its height, and the
    // division rounds down: 50 by 40 gives 12 columns and 5 rows. ES_MULTILINE stays in the style,
    // so a text area also gets a native window.
    if (style.style & ES_MULTILINE)
        m_pBuilder->addTextArea(bounds->m_nHeight / 8, bounds->m_nWidth / 4);
    else
        m_pBuilder->addTextField(bounds->m_nWidth / 4, echo);
}

void DialogTemplateWalker::applyWindowBits(DialogItemStyle& style) {
    style.style &= ~WS_CHILD;
    if (style.style & WS_DISABLED) {
        m_pBuilder->setEnabled(false);
        style.style &= ~WS_DISABLED;
    }
    // Only the hidden state is announced; a visible item just loses the bit, which would otherwise
    // request a native window.
    if (style.style & WS_VISIBLE)
        style.style &= ~WS_VISIBLE;
    else
        m_pBuilder->setVisible(false);
}

// Tab stop, group and border go to the component unless they are what the
// component has anyway: a tab stop alone for items that take the focus, a
// group alone for the others.
void DialogTemplateWalker::applyCommonRule(DialogItemStyle& style, bool defaultTabStop) {
    bool tabStop = (style.style & WS_TABSTOP) != 0;
    bool group = (style.style & WS_GROUP) != 0;
    bool border = (style.style & WS_BORDER) != 0;
    style.style &= ~(WS_TABSTOP | WS_GROUP | WS_BORDER);
    // An item with none of the three bits is not default in either case, so it gets a call with
    // three false values.
    bool isDefault = defaultTabStop ? tabStop && !group && !border : group && !tabStop && !border;
    if (!isDefault) m_pBuilder->setComponentProps(tabStop, group, border);
}

void DialogTemplateWalker::walkLayout(Win32DialogTemplate* dialog) {
    SmartObject<RectangleOb> bounds = dialog ? dialog->getBounds() : makeObject<RectangleOb>();
    SmartObject<Dimension> size = makeObject<Dimension>(bounds->m_nWidth, bounds->m_nHeight);
    m_pBuilder->setFixedSize(size.get());
    int count = dialog ? dialog->getItemCount() : 0;
    for (int i = 0; i < count; ++i) {
        SmartObject<Win32DialogItem> item = dialog->getItem(i);
        if (!item) continue;
        SmartObject<RectangleOb> itemBounds = item->getBounds();
        // The index counts skipped items too, so it remains the item's position in the template.
        m_pBuilder->setItemBounds(i, itemBounds.get());
    }
}
