// Forms: a container of dialog items (buttons, labels, fields, boxes,
// lists, nested frames, foreign components) laid out in dialog units of the
// form's font (x = a quarter of the average character width, y = an eighth
// of the line height). The items and their values are a model that needs no
// window system; the widgets are made when the form is shown and follow the
// model from then on, writing what the user types back into it.
#pragma once

#include <vector>

#include "larkwin/Component.h"

class IWindowCreate;
class JFormContainer;
class DialogLayout;

enum FormItemKind {
    FORM_BUTTON,
    FORM_LABEL,
    FORM_TEXT_FIELD,
    FORM_TEXT_AREA,
    FORM_CHECKBOX,
    FORM_RADIO_BUTTON,
    FORM_CHOICE,
    FORM_LIST_BOX,
    FORM_SCROLLBAR,
    FORM_STATIC,
    FORM_FRAME,
    FORM_COMPONENT,
};

// The control of a simple item: its Component bounds are the item's bounds
// in dialog units, and its state is the item's.
class LARKWIN_API JFormItem : public JComponent {
    LARK_DECLARE_CLASS(JFormItem)
public:
    JFormItem() : m_pForm(nullptr), m_nIndex(-1) {}
    JFormItem(JFormContainer* form, int index) : m_pForm(form), m_nIndex(index) {}
    ~JFormItem() override;

    void setBounds(int x, int y, int width, int height) override;
    RectangleOb getBounds() override;
    Dimension getPreferredSize() override;
    void setEnabled(bool enabled) override;
    void setVisible(bool visible) override;

    JFormContainer* getForm() const { return m_pForm; }
    int getIndex() const { return m_nIndex; }
    // The form lets go of its items before it dies.
    void detach() { m_pForm = nullptr; }
    // The item's native window is made by the creator (a reference is
    // kept) when the item's widget is made, at the item's bounds.
    void setWindowCreate(IWindowCreate* creator);
    IWindowCreate* getWindowCreate() const { return m_pWindowCreate; }

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    JFormContainer* m_pForm;
    int m_nIndex;
    IWindowCreate* m_pWindowCreate = nullptr;
};

class LARKWIN_API JFormContainer : public JContainer {
    LARK_DECLARE_CLASS(JFormContainer)
public:
    using JContainer::add;
    enum { IDOK_ITEM = 0, IDCANCEL_ITEM = 1 };
    // The margin around the items, in dialog units.
    static constexpr int MARGIN = 7;

    JFormContainer();
    ~JFormContainer() override;

    // The form behind a component, or null when it is none.
    static JFormContainer* cast(Component* component);

    // --- Adding items; each answers the item's control (no reference) -----
    // OK (id 1) and Cancel (id 2) as the next two items.
    void addOkCancelButtons();
    Component* addLabel(const String& text, int style);
    Component* addTextField(int columns);
    Component* addTextArea(int rows, int columns);
    Component* addButton(const String& text, bool isDefault, int id);
    Component* addCheckbox(const String& text);
    Component* addRadioButton(const String& text);
    Component* addChoice();
    Component* addListBox(int rows, bool multipleSelections);
    Component* addScrollbar(bool horizontal);
    Component* addStatic(const String& text);
    // A nested form inside a titled frame.
    Component* addFrame(const String& text, int style);
    // A component of any kind as an item; the form holds a reference.
    Component* addComponent(Component* component);
    // Draws a border around an item's control.
    void setBorder(Component* control);

    int getItemCount() const;
    int getItemKind(int item) const;
    int getItemId(int item) const;
    // The item of a control, or -1.
    int getItemIndex(Component* control) const;
    Component* getItemComponent(int item) const;

    // --- Values of items --------------------------------------------------
    void setText(int item, const String& text);
    void setText(Component* control, const String& text);
    String getText(int item) const;
    void setBoolean(int item, bool value);
    bool getBoolean(int item) const;
    // The selected entry of a choice or list, -1 for none.
    void setSel(int item, int index);
    int getSel(int item) const;
    // Appends an entry to a choice or list.
    void add(int item, const String& text);
    int getEntryCount(int item) const;
    String getEntry(int item, int index) const;
    void setItemEnabled(int item, bool enabled);
    bool isItemEnabled(int item) const;
    void setItemVisible(int item, bool visible);
    bool isItemVisible(int item) const;
    // Visible and not below the form's fixed height: a form cut short
    // (a dialog folded to its first part) hides the items it cuts off.
    bool isItemShown(int item) const;
    // Fields show this character for every character typed (0 = plain).
    void setEchoChar(int item, char echo);
    char getEchoChar(int item) const;
    void setFocusItem(int item) { m_nFocusItem = item; }
    int getFocusItem() const { return m_nFocusItem; }
    // Gives the focus item the keyboard focus; called once the form sits in
    // the window it shows in, since moving a widget to another window drops
    // its focus.
    void focusFocusItem();

    // --- Placement, in dialog units -----------------------------------------
    // Fields go to the top-left margin shifted right by d; the OK and Cancel
    // buttons go to the right of everything placed so far, d below the top
    // margin (a negative d is instead the gap to the items on their left).
    // A width or height of 0 keeps the preferred size.
    void setDefaultBounds(int item, int d, int width, int height);
    void alignBelow(int item, int ref, int gap);
    void alignAbove(int item, int ref, int gap);
    void alignRight(int item, int ref, int gap);
    // dx, dy from the reference's lower-left corner.
    void alignRelative(int item, int ref, int dx, int dy);
    void moveItem(int item, int dx, int dy);
    void setItemSize(int item, int width, int height);
    RectangleOb getItemBounds(int item) const;
    void setItemBounds(int item, const RectangleOb& bounds);
    bool isItemPlaced(int item) const;
    // The margins as width (x) and height (y).
    Dimension getMargins() const { return Dimension(MARGIN, MARGIN); }
    // growX, growY: the item follows the form's size; tabStop: Tab reaches it.
    void setItemProps(int item, bool growX, bool growY, bool tabStop);
    void setComponentProps(Component* control, bool growX, bool growY, bool tabStop);
    // The form keeps its size when the window is resized.
    void setFixedSize(bool fixed) { m_bFixedSize = fixed; }
    // The form keeps this size (in dialog units, margins included) whatever
    // its items span.
    void setFixedSize(const Dimension& size) {
        m_bFixedSize = true;
        m_nFixedWidth = size.m_nWidth;
        m_nFixedHeight = size.m_nHeight;
    }
    bool isFixedSize() const { return m_bFixedSize; }
    // Keeps the width and takes this height, in dialog units.
    void setFixedHeight(int height);
    // Places items that no call placed, below the others.
    void placeRemaining();
    // The extent of the items plus the margins, in dialog units.
    Dimension getFormSize() const;

    void setTitle(const String& title) { m_strTitle = title; }
    String getTitle() const { return m_strTitle; }

    // Every listener gets every event: a button sends its id, a check box,
    // choice or list the index of its item.
    void addActionListener(ActionListener* listener);
    void removeActionListener(ActionListener* listener);
    void fireAction(int command);
    // What a click, a toggled box or a chosen entry does: the owning dialog
    // runs its protocol (buttons by id, other items by index), then the
    // listeners hear the event.
    void activateItem(int item);
    // While the listeners hear an event: whether a button sent it, also
    // when the button sits in a nested form. A check box sends its index,
    // which may equal a button's id.
    bool isActivatingButton() const { return m_bActivatingButton; }
    void setOwnerDialog(DialogLayout* dialog) { m_pOwnerDialog = dialog; }
    DialogLayout* getOwnerDialog() const { return m_pOwnerDialog; }

    // Nested forms place their bounds in the outer form's units.
    void setBounds(int x, int y, int width, int height) override;
    RectangleOb getBounds() override;
    Dimension getPreferredSize() override;
    void removeNotify() override;

    // The widget side: puts every item where the model says.
    void placeWidgets();
    struct Entry;
    Entry* entry(int item) const;

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    Component* addSimple(int kind, const String& text);
    Entry* entryOf(Component* control) const;
    void showEntry(int item);
    RectangleOb preferredBounds(int item) const;
    int rightOfFields() const;
    int bottomOfPlaced() const;

    std::vector<Entry*>* m_pEntries;
    std::vector<ActionListener*>* m_pListeners;
    String m_strTitle;
    int m_nFocusItem;
    bool m_bFixedSize;
    JFormContainer* m_pOuterForm;
    int m_nOuterIndex;
    DialogLayout* m_pOwnerDialog;
    int m_nFixedWidth = 0;
    int m_nFixedHeight = 0;
    bool m_bActivatingButton = false;
};

LARKWIN_API void registerFormClasses();
