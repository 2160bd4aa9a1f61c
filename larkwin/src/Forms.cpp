/*
 * Keeps a form's items as a model of entries in dialog units and mirrors them onto Qt widgets
 * whenever the form has a peer. Setters write the entry first and then its live widget, if there
 * is one; user input travels back through signal handlers that update the entry and, for buttons,
 * checks and selections, call activateItem. Placement runs from preferred sizes through the align
 * methods to placeRemaining, and placeWidgets turns the result into pixels. Nested frames are
 * forms themselves, stored as one item of their outer form, and pass their actions outward. An
 * item is known by its index, which is its position in the entry vector.
 */
#include "larkwin/Forms.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <utility>
#include <vector>

#include "Peers.h"
#include "larkwin/Dialogs.h"
#include "larkwin/WindowCreate.h"

const IID IID_IWindowCreate = {0x5A3C00A0, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0xA0}};
static RegisterIIDHelper s_registerIWindowCreate("IWindowCreate", &IID_IWindowCreate);

LARK_IMPLEMENT_CLASS(JFormItem, JComponent)
LARK_IMPLEMENT_CLASS(JFormContainer, JContainer)

struct JFormContainer::Entry {
    // The reference that keeps the control alive; the add methods hand out plain pointers to it.
    SmartObject<JComponent> control;
    int kind = FORM_LABEL;
    // The command a button reports when pressed, and the id handed to a window creator; stays 0
    // for items added without one.
    int id = 0;
    // The meaning depends on the kind: for a scroll bar nonzero is vertical, for a list box 1 asks
    // for multiple selections, and labels and frames keep the caller's value.
    int style = 0;
    // Counted in characters, not units: preferredBounds makes 20 columns 20 * 4 + 8 = 88 units
    // wide.
    int columns = 0;
    int rows = 0;
    String text;
    bool isDefault = false;
    bool isOkCancel = false;
    bool value = false;
    // Index into entries, or -1 for no selection; setSel maps an index out of range to -1.
    int sel = -1;
    // The lines of a choice or list box. They live here so that they can be added before there is
    // a widget and copied into it later.
    std::vector<String> entries;
    bool enabled = true;
    bool visible = true;
    bool border = false;
    bool growX = false;
    bool growY = false;
    bool tabStop = true;
    char echo = 0;
    // Set once the item has a position; placeRemaining finds a place for those still without one.
    bool placed = false;
    // Tells whether the width and height in bounds count. While false, getItemBounds works out the
    // size afresh from the item's text and kind and takes just the position from bounds.
    bool sized = false;
    RectangleOb bounds;
};

namespace {

// Proportional faces run wider than their average character: a text gets
// five units a character.
int textWidth(const String& text) { return text.length() * 5; }

// Dialog units of a font: x a quarter of the average character width, y an
// eighth of the line height. The average is that of the 52 letters, rounded
// as the system's dialogs round it: a face's own average width runs narrower
// than its letters, and labels sized in units would cut their texts short.
struct DialogUnits {
    // Pixels per unit, kept as fractions; rounding waits until toPixels so that the error does not
    // grow with the distance.
    double x;
    double y;
    explicit DialogUnits(const QFont& font) {
        QFontMetrics metrics(font);
        int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The 52 letters divided by 26 give twice the average, and (n + 1) / 2 halves it with
        // rounding: 338 pixels give 13, then 14 / 2 = 7, so 6.5 becomes 7 and x is 1.75. The lower
        // bound of 1 keeps widths from collapsing to nothing.
        x = std::max(1, (letters / 26 + 1) / 2) / 4.0;
        y = metrics.height() / 8.0;
    }
    QRect toPixels(const RectangleOb& r) const {
        return QRect(qRound(r.m_x * x), qRound(r.m_y * y), qRound(r.m_nWidth * x), qRound(r.m_nHeight * y));
    }
};

// The form's widget: items sit where the model puts them; growing items
// follow the widget's size.
// A nested form draws the titled frame of its item; an outer one draws
// nothing of its own.
class FormWidget : public QGroupBox {
public:
    // Framed is true for nested forms. Without a frame the title is not set, and paintEvent leaves
    // the base class's drawing out.
    FormWidget(JFormContainer* form, bool framed, const QString& title) : m_pForm(form), m_bFramed(framed) {
        if (framed) setTitle(title);
    }
    // Called by the form's removeNotify before the peer goes, so that a late resize or size query
    // does not reach a form that may be gone.
    void detach() { m_pForm = nullptr; }

    QSize sizeHint() const override {
        // The form's size is in dialog units, so it is scaled by this widget's own font, the same
        // font placeWidgets uses for the items.
        if (!m_pForm) return QWidget::sizeHint();
        Dimension size = m_pForm->getFormSize();
        DialogUnits units(font());
        return QSize(qRound(size.m_nWidth * units.x), qRound(size.m_nHeight * units.y));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QGroupBox::resizeEvent(event);
        // Growing items depend on the widget's size, so each resize places the items again.
        if (m_pForm) m_pForm->placeWidgets();
    }
    void paintEvent(QPaintEvent* event) override {
        if (m_bFramed) QGroupBox::paintEvent(event);
    }

private:
    JFormContainer* m_pForm;
    bool m_bFramed;
};

}  // namespace

// A label this high (in dialog units) holds two lines of text.
constexpr int kTwoLines = 16;

// --- Items -------------------------------------------------------------------------------

void JFormItem::setBounds(int x, int y, int width, int height) {
    // Bounds live in the form's entry, not in the item; an item without a form ignores the call.
    if (m_pForm) m_pForm->setItemBounds(m_nIndex, RectangleOb(x, y, width, height));
}

RectangleOb JFormItem::getBounds() { return m_pForm ? m_pForm->getItemBounds(m_nIndex) : RectangleOb(); }

Dimension JFormItem::getPreferredSize() {
    // This is the size in the form's model, in dialog units, so a size set by the caller wins over
    // one worked out from the text.
    RectangleOb r = getBounds();
    return Dimension(r.m_nWidth, r.m_nHeight);
}

void JFormItem::setEnabled(bool enabled) {
    if (m_pForm) m_pForm->setItemEnabled(m_nIndex, enabled);
}

void JFormItem::setVisible(bool visible) {
    if (m_pForm) m_pForm->setItemVisible(m_nIndex, visible);
}

static QWidget* makeItemWidget(JFormContainer* form, int index, JFormContainer::Entry* e);

JFormItem::~JFormItem() {
    if (m_pWindowCreate) m_pWindowCreate->Release();
}

void JFormItem::setWindowCreate(IWindowCreate* creator) {
    // AddRef comes before Release: if the same creator is set again and the item holds its last
    // reference, the other order would destroy it before it is stored. Null just drops the current
    // creator.
    if (creator) creator->AddRef();
    if (m_pWindowCreate) m_pWindowCreate->Release();
    m_pWindowCreate = creator;
}

ComponentPeer* JFormItem::createPeer() {
    // An item that has lost its form has no entry and gets an empty widget.
    JFormContainer::Entry* e = m_pForm ? m_pForm->entry(m_nIndex) : nullptr;
    ComponentPeer* peer = new ComponentPeer(this, e ? makeItemWidget(m_pForm, m_nIndex, e) : new QWidget);
    // The native window sits beside the widget, at the item's place in
    // dialog units, under the form's widget.
    if (m_pWindowCreate && e) {
        const RectangleOb& r = e->bounds;
        // Turns place and size into edges: an item at 10, 20 of size 50 by 14 gives left 10, top
        // 20, right 60, bottom 34, all still in dialog units.
        WindowRect rect{r.m_x, r.m_y, r.m_x + r.m_nWidth, r.m_y + r.m_nHeight};
        // The form's widget pointer serves as the parent handle; it is 0 while the form has no
        // peer.
        WindowHandle parent = m_pForm->hasPeer() ? reinterpret_cast<WindowHandle>(m_pForm->getPeer()->widget()) : 0;
        m_pWindowCreate->createEx(parent, rect, e->id, WS_CHILD_WINDOW | WS_VISIBLE_WINDOW, 0);
    }
    return peer;
}

// The form gives the item its place, state and font.
void JFormItem::applyState() {
    QWidget* widget = m_pPeer->widget();
    // Without a font of its own the widget keeps the one it has. Geometry, visibility and the
    // enabled state are left to the form's placeWidgets.
    if (m_pFont) widget->setFont(toQFont(m_pFont));
}

// --- The form's model ---------------------------------------------------------------------

JFormContainer::JFormContainer()
    : m_pEntries(new std::vector<Entry*>), m_pListeners(new std::vector<ActionListener*>), m_nFocusItem(-1),
      m_bFixedSize(false), m_pOuterForm(nullptr), m_nOuterIndex(-1), m_pOwnerDialog(nullptr) {}

JFormContainer::~JFormContainer() {
    // Must come first: it goes through the entries to take down the items' peers, whose signal
    // handlers point at this form and its entries.
    removeNotify();
    for (Entry* e : *m_pEntries) {
        // Someone else may still hold a reference to a control, so the controls outliving this
        // form must lose their link to it before the entries are deleted.
        if (JFormItem::s_class.isKindOf(e->control.get())) static_cast<JFormItem*>(e->control.get())->detach();
        if (JFormContainer* nested = JFormContainer::cast(e->control.get())) nested->m_pOuterForm = nullptr;
        delete e;
    }
    delete m_pEntries;
    delete m_pListeners;
}

JFormContainer* JFormContainer::cast(Component* component) {
    // Goes through the component's underlying object and checks its class at run time, so a
    // component that is no form gives null rather than a bad cast.
    JComponent* object = componentObject(component);
    return object && JFormContainer::s_class.isKindOf(object) ? static_cast<JFormContainer*>(object) : nullptr;
}

JFormContainer::Entry* JFormContainer::entry(int item) const {
    // The one range check the index methods rely on: -1 or an index past the end gives null, which
    // the setters take as nothing to do. An unknown control therefore does no harm in the methods
    // that take a control, since getItemIndex gives -1 for it.
    return item >= 0 && item < static_cast<int>(m_pEntries->size()) ? (*m_pEntries)[item] : nullptr;
}

JFormContainer::Entry* JFormContainer::entryOf(Component* control) const { return entry(getItemIndex(control)); }

int JFormContainer::getItemCount() const { return static_cast<int>(m_pEntries->size()); }

int JFormContainer::getItemKind(int item) const {
    Entry* e = entry(item);
    return e ? e->kind : -1;
}

int JFormContainer::getItemId(int item) const {
    Entry* e = entry(item);
    return e ? e->id : 0;
}

int JFormContainer::getItemIndex(Component* control) const {
    JComponent* object = componentObject(control);
    // A simple item knows its place; large forms need no search for it.
    if (object && JFormItem::s_class.isKindOf(object)) {
        auto* item = static_cast<JFormItem*>(object);
        // An index means something only within its own form: item 2 of a nested form must not be
        // taken for item 2 here. Hence both the form and the object stored at that index are
        // compared.
        Entry* e = item->getForm() == this ? entry(item->getIndex()) : nullptr;
        if (e && e->control.get() == object) return item->getIndex();
    }
    // Nested forms and added components do not carry an index, so they are searched for.
    for (size_t i = 0; i < m_pEntries->size(); ++i)
        if ((*m_pEntries)[i]->control.get() == object) return static_cast<int>(i);
    return -1;
}

Component* JFormContainer::getItemComponent(int item) const {
    Entry* e = entry(item);
    return e ? static_cast<Component*>(e->control.get()) : nullptr;
}

Component* JFormContainer::addSimple(int kind, const String& text) {
    Entry* e = new Entry;
    e->kind = kind;
    e->text = text;
    // Taken before the entry is appended, so it equals the position the entry is about to get. The
    // item keeps this number, so entries must not be removed or reordered.
    int index = getItemCount();
    e->control = SmartObject<JComponent>(makeObject<JFormItem>(this, index).get());
    m_pEntries->push_back(e);
    // Does nothing until the form has a peer; the items added before that get their widgets in
    // applyState.
    showEntry(index);
    return e->control.get();
}

void JFormContainer::addOkCancelButtons() {
    addButton(String("OK"), true, 1);
    addButton(String("Cancel"), false, 2);
    // Marks the two entries just appended. The flag puts them in a column right of the other items
    // and keeps them out of the measures that decide where this column stands.
    entry(getItemCount() - 2)->isOkCancel = true;
    entry(getItemCount() - 1)->isOkCancel = true;
}

Component* JFormContainer::addLabel(const String& text, int style) {
    Component* control = addSimple(FORM_LABEL, text);
    entry(getItemCount() - 1)->style = style;
    return control;
}

Component* JFormContainer::addTextField(int columns) {
    Component* control = addSimple(FORM_TEXT_FIELD, String());
    entry(getItemCount() - 1)->columns = columns;
    return control;
}

Component* JFormContainer::addTextArea(int rows, int columns) {
    Component* control = addSimple(FORM_TEXT_AREA, String());
    entry(getItemCount() - 1)->rows = rows;
    entry(getItemCount() - 1)->columns = columns;
    return control;
}

Component* JFormContainer::addButton(const String& text, bool isDefault, int id) {
    Component* control = addSimple(FORM_BUTTON, text);
    entry(getItemCount() - 1)->isDefault = isDefault;
    // activateItem reports this id as the command, where other kinds report their index.
    entry(getItemCount() - 1)->id = id;
    return control;
}

Component* JFormContainer::addCheckbox(const String& text) { return addSimple(FORM_CHECKBOX, text); }
Component* JFormContainer::addRadioButton(const String& text) { return addSimple(FORM_RADIO_BUTTON, text); }
Component* JFormContainer::addChoice() { return addSimple(FORM_CHOICE, String()); }

Component* JFormContainer::addListBox(int rows, bool multipleSelections) {
    Component* control = addSimple(FORM_LIST_BOX, String());
    entry(getItemCount() - 1)->rows = rows;
    entry(getItemCount() - 1)->style = multipleSelections ? 1 : 0;
    return control;
}

Component* JFormContainer::addScrollbar(bool horizontal) {
    Component* control = addSimple(FORM_SCROLLBAR, String());
    // Both preferredBounds and makeItemWidget read this: 0 is horizontal, 1 is vertical.
    entry(getItemCount() - 1)->style = horizontal ? 0 : 1;
    return control;
}

Component* JFormContainer::addStatic(const String& text) { return addSimple(FORM_STATIC, text); }

Component* JFormContainer::addFrame(const String& text, int style) {
    Entry* e = new Entry;
    e->kind = FORM_FRAME;
    e->text = text;
    e->style = style;
    SmartObject<JFormContainer> nested = makeObject<JFormContainer>();
    // The link outward and the index are set before showEntry, because createPeer reads the
    // frame's title through them. The outer pointer holds no reference; the outer form's
    // destructor clears it.
    nested->m_pOuterForm = this;
    nested->m_nOuterIndex = getItemCount();
    e->control = SmartObject<JComponent>(nested.get());
    m_pEntries->push_back(e);
    showEntry(getItemCount() - 1);
    return nested.get();
}

Component* JFormContainer::addComponent(Component* component) {
    JComponent* object = componentObject(component);
    // Only components backed by a JComponent can be items; for others nothing is added and null
    // comes back.
    if (!object) return nullptr;
    Entry* e = new Entry;
    e->kind = FORM_COMPONENT;
    e->control = object;
    m_pEntries->push_back(e);
    showEntry(getItemCount() - 1);
    return component;
}

void JFormContainer::setBorder(Component* control) {
    if (Entry* e = entryOf(control)) {
        e->border = true;
        // A label without a widget gets its frame later, when makeItemWidget reads the flag. The
        // test for the kind makes the cast valid, since labels are made as QLabel.
        if (e->control->hasPeer() && e->kind == FORM_LABEL)
            static_cast<QLabel*>(e->control->getPeer()->widget())->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
}

// --- Values --------------------------------------------------------------------------------

// A masked field shows its own echo character, not the style's dot.
static void showEcho(QLineEdit* field, char echo) {
    // Zero means plain text. The style sheet takes the character as a number, so '*' becomes 42;
    // the cast to unsigned char keeps codes above 127 from turning negative.
    field->setEchoMode(echo ? QLineEdit::Password : QLineEdit::Normal);
    field->setStyleSheet(echo ? QStringLiteral("lineedit-password-character: %1").arg(static_cast<unsigned char>(echo)) : QString());
}

static QWidget* liveWidget(JFormContainer::Entry* e) {
    // Null for a missing entry and for one without a peer, so callers can write the model and then
    // skip the widget with a single test.
    return e && e->control && e->control->hasPeer() ? e->control->getPeer()->widget() : nullptr;
}

// The text as a static text without an item to focus draws it: the access
// mark "&" is dropped, and "&&" stands for one "&".
static QString withoutAccessMark(const QString& text) {
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        // Steps over the mark and lets the next character be copied without a look at it, which is
        // how the second "&" of a pair survives: "&Save && E&xit" becomes "Save & Exit". A mark at
        // the very end has nothing after it and is dropped.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        shown += text[i];
    }
    return shown;
}

// A label with an item to hand the focus to shows its access letter
// underlined; one without shows the text without the mark.
static void showLabelText(QLabel* label, const QString& text) {
    label->setText(label->buddy() ? text : withoutAccessMark(text));
}

void JFormContainer::focusFocusItem() {
    // An index of -1, an item without a widget or an index out of range leaves the focus where it
    // is.
    if (QWidget* focus = liveWidget(entry(m_nFocusItem))) focus->setFocus();
}

void JFormContainer::setText(int item, const String& text) {
    Entry* e = entry(item);
    if (!e) return;
    // The model is written even without a widget, so text set early appears when the widget is
    // made.
    e->text = text;
    QWidget* w = liveWidget(e);
    if (!w) return;
    QString q = toQString(text);
    // Text fields and text areas are written only when their text differs, because setting it
    // again would move the cursor. The group box case covers both static items and the titles of
    // nested frames.
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) b->setText(q);
    else if (auto* l = dynamic_cast<QLabel*>(w)) showLabelText(l, q);
    else if (auto* f = dynamic_cast<QLineEdit*>(w)) { if (f->text() != q) f->setText(q); }
    else if (auto* a = dynamic_cast<QPlainTextEdit*>(w)) { if (a->toPlainText() != q) a->setPlainText(q); }
    else if (auto* g = dynamic_cast<QGroupBox*>(w)) g->setTitle(q);
}

void JFormContainer::setText(Component* control, const String& text) { setText(getItemIndex(control), text); }

String JFormContainer::getText(int item) const {
    Entry* e = entry(item);
    if (!e) return String();
    // Choices and list boxes answer with the selected entry; with nothing selected they fall back
    // to the text stored by setText.
    if ((e->kind == FORM_CHOICE || e->kind == FORM_LIST_BOX) && e->sel >= 0 && e->sel < static_cast<int>(e->entries.size()))
        return e->entries[e->sel];
    return e->text;
}

void JFormContainer::setBoolean(int item, bool value) {
    Entry* e = entry(item);
    if (!e) return;
    // Written before the widget: setChecked raises toggled at once, and its handler sees an equal
    // value and returns. With the order reversed, a change made by the program would be reported
    // for this item as if the user had made it.
    e->value = value;
    if (auto* b = dynamic_cast<QAbstractButton*>(liveWidget(e)))
        if (b->isCheckable() && b->isChecked() != value) b->setChecked(value);
}

bool JFormContainer::getBoolean(int item) const {
    Entry* e = entry(item);
    return e && e->value;
}

void JFormContainer::setSel(int item, int index) {
    Entry* e = entry(item);
    if (!e) return;
    // With three entries, 0 to 2 are kept and 3 becomes -1. As in setBoolean, the model changes
    // before the widget so that the selection handler finds nothing new and fires no action.
    e->sel = index >= 0 && index < static_cast<int>(e->entries.size()) ? index : -1;
    QWidget* w = liveWidget(e);
    if (auto* c = dynamic_cast<QComboBox*>(w)) c->setCurrentIndex(e->sel);
    else if (auto* l = dynamic_cast<QListWidget*>(w)) l->setCurrentRow(e->sel);
}

int JFormContainer::getSel(int item) const {
    Entry* e = entry(item);
    return e ? e->sel : -1;
}

void JFormContainer::add(int item, const String& text) {
    Entry* e = entry(item);
    if (!e) return;
    // The model's list and the widget's rows grow together, so a row number from the widget is an
    // index into entries.
    e->entries.push_back(text);
    QWidget* w = liveWidget(e);
    if (auto* c = dynamic_cast<QComboBox*>(w)) c->addItem(toQString(text));
    else if (auto* l = dynamic_cast<QListWidget*>(w)) l->addItem(toQString(text));
}

int JFormContainer::getEntryCount(int item) const {
    Entry* e = entry(item);
    return e ? static_cast<int>(e->entries.size()) : 0;
}

String JFormContainer::getEntry(int item, int index) const {
    Entry* e = entry(item);
    return e && index >= 0 && index < static_cast<int>(e->entries.size()) ? e->entries[index] : String();
}

void JFormContainer::setItemEnabled(int item, bool enabled) {
    Entry* e = entry(item);
    if (!e) return;
    e->enabled = enabled;
    if (QWidget* w = liveWidget(e)) w->setEnabled(enabled);
}

bool JFormContainer::isItemEnabled(int item) const {
    Entry* e = entry(item);
    return e && e->enabled;
}

void JFormContainer::setItemVisible(int item, bool visible) {
    Entry* e = entry(item);
    if (!e) return;
    e->visible = visible;
    // The widget follows isItemShown, not the flag alone: an item below a fixed height stays
    // hidden even when it is set visible.
    if (QWidget* w = liveWidget(e)) w->setVisible(isItemShown(item));
}

bool JFormContainer::isItemVisible(int item) const {
    Entry* e = entry(item);
    return e && e->visible;
}

bool JFormContainer::isItemShown(int item) const {
    Entry* e = entry(item);
    if (!e || !e->visible) return false;
    // Without a fixed height, being visible is enough. With one, the item's top edge decides: at a
    // fixed height of 100 an item at y 90 shows, even if it reaches past the edge, and one at y
    // 120 does not.
    return m_nFixedHeight <= 0 || getItemBounds(item).m_y < m_nFixedHeight;
}

void JFormContainer::setEchoChar(int item, char echo) {
    Entry* e = entry(item);
    if (!e) return;
    e->echo = echo;
    if (auto* f = dynamic_cast<QLineEdit*>(liveWidget(e))) showEcho(f, echo);
}

char JFormContainer::getEchoChar(int item) const {
    const Entry* e = entry(item);
    return e ? e->echo : 0;
}

// --- Placement -------------------------------------------------------------------------------

// Sizes a user expects of each kind, in dialog units.
RectangleOb JFormContainer::preferredBounds(int item) const {
    // The index must be valid, as the entry is used without a check; the callers here test it
    // first.
    Entry* e = entry(item);
    int w = 0, h = 0;
    switch (e->kind) {
    // "Cancel" needs 6 * 5 + 12 = 42 units and gets the least width of 50; longer texts widen the
    // button.
    case FORM_BUTTON: w = std::max(50, textWidth(e->text) + 12); h = 14; break;
    case FORM_LABEL:
    case FORM_STATIC: w = std::max(8, textWidth(e->text) + 2); h = 8; break;
    case FORM_TEXT_FIELD: w = std::max(1, e->columns) * 4 + 8; h = 12; break;
    case FORM_TEXT_AREA: w = std::max(1, e->columns) * 4 + 8; h = std::max(1, e->rows) * 8 + 6; break;
    case FORM_CHECKBOX:
    case FORM_RADIO_BUTTON: w = textWidth(e->text) + 16; h = 10; break;
    case FORM_CHOICE: w = 80; h = 12; break;
    case FORM_LIST_BOX: w = 80; h = std::max(1, e->rows) * 8 + 4; break;
    case FORM_SCROLLBAR: w = e->style ? 10 : 80; h = e->style ? 60 : 10; break;
    case FORM_FRAME: {
        // The inner size already has its margins. The 8 units added to the height equal one line
        // of text, since a vertical unit is an eighth of the line height.
        Dimension inner = static_cast<JFormContainer*>(e->control.get())->getFormSize();
        w = std::max(40, inner.m_nWidth);
        h = std::max(20, inner.m_nHeight + 8);
        break;
    }
    default: {
        // A component's own preferred size is taken as units; a width or height that is not
        // positive is replaced by 100 or 60.
        Dimension size = e->control->getPreferredSize();
        w = size.m_nWidth > 0 ? size.m_nWidth : 100;
        h = size.m_nHeight > 0 ? size.m_nHeight : 60;
        break;
    }
    }
    return RectangleOb(0, 0, w, h);
}

void JFormContainer::setItemBounds(int item, const RectangleOb& bounds) {
    Entry* e = entry(item);
    if (!e) return;
    e->bounds = bounds;
    // Marks both position and size as fixed. Methods that merely move an item must therefore save
    // sized and restore it afterwards, or its size would stop following its text.
    e->placed = true;
    e->sized = true;
    showEntry(item);
}

RectangleOb JFormContainer::getItemBounds(int item) const {
    Entry* e = entry(item);
    if (!e) return RectangleOb();
    if (e->sized) return e->bounds;
    // Worked out on each call, so a new text changes the size: a label "Name" is 4 * 5 + 2 = 22
    // wide, and after setText to "Full name" it is 9 * 5 + 2 = 47.
    RectangleOb size = preferredBounds(item);
    return RectangleOb(e->bounds.m_x, e->bounds.m_y, size.m_nWidth, size.m_nHeight);
}

bool JFormContainer::isItemPlaced(int item) const {
    Entry* e = entry(item);
    return e && e->placed;
}

int JFormContainer::rightOfFields() const {
    // The right edge of the placed items, at least the margin. OK and Cancel are left out, or
    // placing Cancel would count OK as a field and move it right of OK instead of below it.
    int right = MARGIN;
    for (int i = 0; i < getItemCount(); ++i) {
        Entry* e = entry(i);
        if (e->placed && !e->isOkCancel) {
            RectangleOb r = getItemBounds(i);
            right = std::max(right, r.m_x + r.m_nWidth);
        }
    }
    return right;
}

int JFormContainer::bottomOfPlaced() const {
    // Stays 0 while nothing is placed; OK and Cancel do not count, so a tall button column does
    // not push the fields down.
    int bottom = 0;
    for (int i = 0; i < getItemCount(); ++i) {
        Entry* e = entry(i);
        if (e->placed && !e->isOkCancel) {
            RectangleOb r = getItemBounds(i);
            bottom = std::max(bottom, r.m_y + r.m_nHeight);
        }
    }
    return bottom;
}

void JFormContainer::setDefaultBounds(int item, int d, int width, int height) {
    Entry* e = entry(item);
    if (!e) return;
    RectangleOb size = preferredBounds(item);
    int w = width > 0 ? width : size.m_nWidth;
    int h = height > 0 ? height : size.m_nHeight;
    if (e->isOkCancel) {
        // For OK and Cancel the sign of d picks its meaning. With fields ending at 120, d = -10
        // puts the button at x 130 on the top margin, while d = 18 keeps the normal margin as the
        // gap and moves it 18 units down. For other items d shifts them right.
        int gap = d < 0 ? -d : MARGIN;
        int y = MARGIN + (d > 0 ? d : 0);
        setItemBounds(item, RectangleOb(rightOfFields() + gap, y, w, h));
    } else {
        setItemBounds(item, RectangleOb(MARGIN + d, MARGIN, w, h));
    }
    // Undoes the mark set by setItemBounds when the caller gave neither width nor height, so the
    // size goes on following the text. One given dimension fixes both.
    e->sized = width > 0 || height > 0;
}

void JFormContainer::alignBelow(int item, int ref, int gap) {
    // Both items must exist, otherwise nothing moves. The reference is read now and not
    // remembered: moving it later does not take this item along.
    if (!entry(item) || !entry(ref)) return;
    RectangleOb r = getItemBounds(ref);
    RectangleOb me = getItemBounds(item);
    // Saved because setItemBounds marks the item as sized; the other align methods and moveItem do
    // the same. A reference at y 10 with height 12 and a gap of 4 puts the item at y 26.
    bool sized = entry(item)->sized;
    setItemBounds(item, RectangleOb(r.m_x, r.m_y + r.m_nHeight + gap, me.m_nWidth, me.m_nHeight));
    entry(item)->sized = sized;
}

void JFormContainer::alignAbove(int item, int ref, int gap) {
    if (!entry(item) || !entry(ref)) return;
    RectangleOb r = getItemBounds(ref);
    RectangleOb me = getItemBounds(item);
    bool sized = entry(item)->sized;
    // The item's own height counts here: below a gap of 4 over a reference at y 40, an item 14
    // high starts at 40 - 4 - 14 = 22.
    setItemBounds(item, RectangleOb(r.m_x, r.m_y - gap - me.m_nHeight, me.m_nWidth, me.m_nHeight));
    entry(item)->sized = sized;
}

void JFormContainer::alignRight(int item, int ref, int gap) {
    if (!entry(item) || !entry(ref)) return;
    RectangleOb r = getItemBounds(ref);
    RectangleOb me = getItemBounds(item);
    bool sized = entry(item)->sized;
    setItemBounds(item, RectangleOb(r.m_x + r.m_nWidth + gap, r.m_y, me.m_nWidth, me.m_nHeight));
    entry(item)->sized = sized;
}

void JFormContainer::alignRelative(int item, int ref, int dx, int dy) {
    if (!entry(item) || !entry(ref)) return;
    RectangleOb r = getItemBounds(ref);
    RectangleOb me = getItemBounds(item);
    bool sized = entry(item)->sized;
    // dx counts from the reference's left edge but dy from its bottom: a reference at 7, 20 with
    // height 12 and offsets 5, 3 gives 12, 35.
    setItemBounds(item, RectangleOb(r.m_x + dx, r.m_y + r.m_nHeight + dy, me.m_nWidth, me.m_nHeight));
    entry(item)->sized = sized;
}

void JFormContainer::moveItem(int item, int dx, int dy) {
    if (!entry(item)) return;
    RectangleOb me = getItemBounds(item);
    bool sized = entry(item)->sized;
    // The item counts as placed afterwards, so placeRemaining leaves it alone.
    setItemBounds(item, RectangleOb(me.m_x + dx, me.m_y + dy, me.m_nWidth, me.m_nHeight));
    entry(item)->sized = sized;
}

void JFormContainer::setItemSize(int item, int width, int height) {
    if (!entry(item)) return;
    RectangleOb me = getItemBounds(item);
    // Here the position's mark is restored instead: giving a size alone must not count as placing
    // the item.
    bool placed = entry(item)->placed;
    setItemBounds(item, RectangleOb(me.m_x, me.m_y, width, height));
    entry(item)->placed = placed;
}

void JFormContainer::setItemProps(int item, bool growX, bool growY, bool tabStop) {
    Entry* e = entry(item);
    if (!e) return;
    e->growX = growX;
    e->growY = growY;
    // These three take effect the next time placeWidgets runs; nothing is moved here.
    e->tabStop = tabStop;
}

void JFormContainer::setComponentProps(Component* control, bool growX, bool growY, bool tabStop) {
    setItemProps(getItemIndex(control), growX, growY, tabStop);
}

void JFormContainer::placeRemaining() {
    for (int i = 0; i < getItemCount(); ++i) {
        Entry* e = entry(i);
        if (e->placed) continue;
        // OK goes to the top of the column and the other button 18 units lower, which leaves 4
        // units between buttons 14 high. The column stands right of the items placed by then.
        if (e->isOkCancel)
            setDefaultBounds(i, i == IDOK_ITEM ? 0 : 18, 0, 0);
        else
            setItemBounds(i, RectangleOb(MARGIN, std::max(MARGIN, bottomOfPlaced() + 4), getItemBounds(i).m_nWidth,
                                         getItemBounds(i).m_nHeight));
        e->sized = false;
    }
    // Nested forms place their own items by the same rules, within their own coordinates.
    for (Entry* e : *m_pEntries)
        if (JFormContainer* nested = JFormContainer::cast(e->control.get())) nested->placeRemaining();
}

void JFormContainer::setFixedHeight(int height) {
    // Keeps the width the form has now, since getFormSize uses fixed sizes only when both are set.
    setFixedSize(Dimension(getFormSize().m_nWidth, height));
    if (!hasPeer()) return;
    // Tells Qt that the size hint has changed; placeWidgets then shows or hides items by the new
    // height.
    m_pPeer->widget()->updateGeometry();
    placeWidgets();
}

Dimension JFormContainer::getFormSize() const {
    if (m_nFixedWidth > 0 && m_nFixedHeight > 0) return Dimension(m_nFixedWidth, m_nFixedHeight);
    int right = 0, bottom = 0;
    for (int i = 0; i < getItemCount(); ++i) {
        // Hidden items take no room. The plain flag is used, not isItemShown, so the result does
        // not depend on a fixed height. A form without visible items is one margin wide and one
        // high.
        if (!entry(i)->visible) continue;
        RectangleOb r = getItemBounds(i);
        right = std::max(right, r.m_x + r.m_nWidth);
        bottom = std::max(bottom, r.m_y + r.m_nHeight);
    }
    return Dimension(right + MARGIN, bottom + MARGIN);
}

// --- Events ----------------------------------------------------------------------------------

void JFormContainer::addActionListener(ActionListener* listener) {
    // Kept as a plain pointer without a reference, so a listener must be removed before it is
    // destroyed. One added twice is called twice, and each removal takes out a single entry.
    if (listener) m_pListeners->push_back(listener);
}

void JFormContainer::removeActionListener(ActionListener* listener) {
    auto found = std::find(m_pListeners->begin(), m_pListeners->end(), listener);
    if (found != m_pListeners->end()) m_pListeners->erase(found);
}

void JFormContainer::fireAction(int command) {
    SmartObject<ActionEvent> event =
        makeObject<ActionEvent>(this, static_cast<int>(ActionEvent::ACTION_PERFORMED), String::valueOf(command));
    // A copy: a listener may end the dialog and remove itself.
    std::vector<ActionListener*> listeners = *m_pListeners;
    // Because of the copy, a listener removed by an earlier one during this round is still called
    // and must still exist.
    for (ActionListener* listener : listeners) listener->actionPerformed(event);
    // A nested form's events reach the outer form's listeners too.
    if (m_pOuterForm) m_pOuterForm->fireAction(command);
}

void JFormContainer::activateItem(int item) {
    Entry* e = entry(item);
    if (!e) return;
    // The dialog or a listener may drop the last outside reference to this form while it is being
    // told; this one keeps it alive to the end of the method.
    SmartObject<JFormContainer> keep(this);
    bool isButton = e->kind == FORM_BUTTON;
    // Ids and indexes share one range of numbers: a button with id 1 and a check box at index 1
    // both report 1. m_bActivatingButton tells the two cases apart while the listeners run.
    int command = isButton ? e->id : item;
    // The owner dialog is told before the listeners, and buttons go to it by a different method
    // than other items.
    if (m_pOwnerDialog) {
        if (isButton)
            m_pOwnerDialog->press(command);
        else
            m_pOwnerDialog->processAction(command);
    }
    std::vector<std::pair<SmartObject<JFormContainer>, bool>> marked;
    // Marks each form on the way out, as fireAction reaches the outer forms' listeners too. The
    // old value is saved rather than assumed false, since one activation can set off another.
    for (JFormContainer* form = this; form; form = form->m_pOuterForm) {
        marked.emplace_back(form, form->m_bActivatingButton);
        form->m_bActivatingButton = isButton;
    }
    // Puts the flags back however the method is left, an exception included. It is declared after
    // marked and so destroyed before it, while the references there still keep the forms alive.
    struct Restore {
        std::vector<std::pair<SmartObject<JFormContainer>, bool>>& forms;
        ~Restore() {
            for (auto& [form, was] : forms) form->m_bActivatingButton = was;
        }
    } restore{marked};
    fireAction(command);
}

// --- Bounds of the form itself ------------------------------------------------------------------

void JFormContainer::setBounds(int x, int y, int width, int height) {
    if (m_pOuterForm) {
        // A nested form has its place in its outer form's model, in dialog units, just as a simple
        // item does.
        m_pOuterForm->setItemBounds(m_nOuterIndex, RectangleOb(x, y, width, height));
        return;
    }
    JContainer::setBounds(x, y, width, height);
}

RectangleOb JFormContainer::getBounds() {
    if (m_pOuterForm) return m_pOuterForm->getItemBounds(m_nOuterIndex);
    // Before bounds are set or a peer exists, the form stands at 0, 0 in its preferred size.
    if (m_bBoundsSet || hasPeer()) return JContainer::getBounds();
    Dimension size = getPreferredSize();
    return RectangleOb(0, 0, size.m_nWidth, size.m_nHeight);
}

// In pixels of the form's font when there is a window system, else in
// dialog units.
Dimension JFormContainer::getPreferredSize() {
    Dimension size = getFormSize();
    // getPeer is tried only when there is no peer yet; if that gives none either, the size stays
    // in dialog units.
    if (!hasPeer() && !getPeer()) return size;
    QSize hint = m_pPeer->widget()->sizeHint();
    return Dimension(hint.width(), hint.height());
}

void JFormContainer::removeNotify() {
    // The items go first, then the form's widget loses its pointer to this form, and the base
    // class comes last. After the base call the peer could no longer be relied on to reach the
    // widget.
    for (Entry* e : *m_pEntries) e->control->removeNotify();
    if (m_pPeer && m_pPeer->widget()) static_cast<FormWidget*>(m_pPeer->widget())->detach();
    JComponent::removeNotify();
}

// --- Widgets -------------------------------------------------------------------------------------

ComponentPeer* JFormContainer::createPeer() {
    QString title;
    // The title is the text of this form's entry in the outer form; a form without an outer one
    // gets neither title nor frame.
    if (m_pOuterForm) title = toQString(m_pOuterForm->entry(m_nOuterIndex)->text);
    return new ComponentPeer(this, new FormWidget(this, m_pOuterForm != nullptr, title));
}

// A label's "&" marks its access letter, which moves the focus to the item
// after the label, as in the system's dialogs; the "&" itself is not shown.
static void linkLabelsToTheirItems(JFormContainer* form) {
    for (int i = 0; i < form->getItemCount(); ++i) {
        auto* label = qobject_cast<QLabel*>(liveWidget(form->entry(i)));
        // Labels without a mark are left as they are. Only items that have a widget can be linked,
        // so this runs after the widgets have been made.
        if (!label || form->getItemKind(i) != FORM_LABEL || form->getText(i).indexOf('&') < 0) continue;
        for (int next = i + 1; next < form->getItemCount(); ++next) {
            QWidget* target = liveWidget(form->entry(next));
            // Labels in between are skipped, so of two labels in a row before a field both lead to
            // that field.
            if (target && form->getItemKind(next) != FORM_LABEL) {
                label->setBuddy(target);
                break;
            }
        }
        // Comes after setBuddy, because showLabelText looks at the buddy to decide whether the
        // mark stays in the text or is removed.
        showLabelText(label, toQString(form->getText(i)));
    }
}

void JFormContainer::applyState() {
    JComponent::applyState();
    // Each item needs a position before placeWidgets turns the model into pixels.
    placeRemaining();
    QWidget* formWidget = m_pPeer->widget();
    for (int i = 0; i < getItemCount(); ++i) {
        QWidget* w = widgetOf(entry(i)->control.get());
        // Setting a new parent hides a Qt widget; placeWidgets shows it again further down, so the
        // order matters.
        if (w && w->parentWidget() != formWidget) w->setParent(formWidget);
    }
    linkLabelsToTheirItems(this);
    placeWidgets();
    if (QWidget* focus = liveWidget(entry(m_nFocusItem))) focus->setFocus();
}

// Puts a newly added item into a form that is already shown.
void JFormContainer::showEntry(int item) {
    // Also reached from setItemBounds, so moving an item in a live form places the widgets again.
    // Without a peer the model alone changes.
    if (!hasPeer()) return;
    Entry* e = entry(item);
    QWidget* w = widgetOf(e->control.get());
    if (!w) return;
    if (w->parentWidget() != m_pPeer->widget()) w->setParent(m_pPeer->widget());
    placeWidgets();
}

// The right edge a growing item may reach: the form's margin, or the OK and
// Cancel column when that stands right of the item.
static int growRightLimit(JFormContainer* form, const DialogUnits& units, const QRect& item, int limit, int marginX) {
    for (int i = 0; i < form->getItemCount(); ++i) {
        JFormContainer::Entry* e = form->entry(i);
        if (!e->isOkCancel || !e->placed || !e->visible) continue;
        int left = units.toPixels(form->getItemBounds(i)).left();
        // Works in pixels: with a limit of 300, an OK button at 250 and a margin of 12, an item
        // ending left of the button may grow to 238. Buttons that start at or before the item's
        // right edge do not hold it back.
        if (left > item.right()) limit = std::min(limit, left - marginX);
    }
    return limit;
}

void JFormContainer::placeWidgets() {
    if (!hasPeer()) return;
    QWidget* formWidget = m_pPeer->widget();
    // Taken anew on each call, so a changed font gives new sizes the next time the items are
    // placed.
    DialogUnits units(formWidget->font());
    QRect area = formWidget->rect();
    int marginX = qRound(MARGIN * units.x), marginY = qRound(MARGIN * units.y);
    for (int i = 0; i < getItemCount(); ++i) {
        Entry* e = entry(i);
        QWidget* w = liveWidget(e);
        if (!w) continue;
        QRect r = units.toPixels(getItemBounds(i));
        // Growth moves the right edge alone, and below it the bottom edge alone. In a form too
        // small for it the item keeps at least its size from the model.
        if (e->growX)
            r.setRight(std::max(r.left() + r.width(), growRightLimit(this, units, r, area.right() - marginX, marginX)));
        if (e->growY) r.setBottom(std::max(r.top() + r.height(), area.bottom() - marginY));
        // A check box or radio button needs the height of its box, whatever
        // the units give; it grows about its middle.
        if (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QPushButton*>(w)) {
            // A box that needs 21 pixels but has 16 misses 5: the top goes up by 2 and the bottom
            // down by 3, so odd amounts are not lost. Push buttons keep the height from the units.
            int missing = w->minimumSizeHint().height() - r.height();
            if (missing > 0) r.adjust(0, -missing / 2, 0, missing - missing / 2);
        }
        w->setGeometry(r);
        // A label of several lines breaks its text at words, as the
        // system's static texts do.
        if (auto* label = qobject_cast<QLabel*>(w); label && e->kind == FORM_LABEL)
            label->setWordWrap(getItemBounds(i).m_nHeight >= kTwoLines);
        w->setVisible(isItemShown(i));
        w->setEnabled(e->enabled);
        // An item without a tab stop is passed over by the Tab key but can still be focused with a
        // click.
        w->setFocusPolicy(e->tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Each kind of item's widget; what the user does goes into the model at once.
static QWidget* makeItemWidget(JFormContainer* form, int index, JFormContainer::Entry* e) {
    // The handlers below hold the form's plain pointer and the index, not the entry, so the entry
    // is looked up on each signal. The form must outlive the widget's signals.
    QString text = toQString(e->text);
    switch (e->kind) {
    case FORM_BUTTON: {
        auto* b = new QPushButton(text);
        b->setDefault(e->isDefault);
        // In a dialog Qt would otherwise let the focused button take over as default; this leaves
        // Enter to the button marked as default.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, [form, index] { form->activateItem(index); });
        return b;
    }
    case FORM_CHECKBOX:
    case FORM_RADIO_BUTTON: {
        QAbstractButton* b = e->kind == FORM_CHECKBOX ? static_cast<QAbstractButton*>(new QCheckBox(text))
                                                       : static_cast<QAbstractButton*>(new QRadioButton(text));
        // Set before the handler is connected, so the starting state is not reported as an action.
        b->setChecked(e->value);
        QObject::connect(b, &QAbstractButton::toggled, [form, index](bool on) {
            // Equal values mean that setBoolean made the change, and nothing is reported. Radio
            // buttons with the same parent exclude each other in Qt, so this also runs for the
            // button that goes off.
            if (form->getBoolean(index) == on) return;
            form->entry(index)->value = on;
            form->activateItem(index);
        });
        return b;
    }
    case FORM_TEXT_FIELD: {
        auto* f = new QLineEdit(text);
        showEcho(f, e->echo);
        // Typing updates the model but fires no action; getText sees each change at once.
        QObject::connect(f, &QLineEdit::textChanged, [form, index](const QString& t) { form->entry(index)->text = fromQString(t); });
        return f;
    }
    case FORM_TEXT_AREA: {
        auto* a = new QPlainTextEdit(text);
        // This signal carries no text, so the handler reads it from the widget.
        QObject::connect(a, &QPlainTextEdit::textChanged, [form, index, a] { form->entry(index)->text = fromQString(a->toPlainText()); });
        return a;
    }
    case FORM_CHOICE:
    case FORM_LIST_BOX: {
        QWidget* widget;
        if (e->kind == FORM_CHOICE) {
            auto* c = new QComboBox;
            // The entries go in before the handler is connected: a combo box selects its first
            // entry by itself when it is added, and that would overwrite the model's selection.
            // setCurrentIndex then restores the model's, including -1 for none.
            for (const String& s : e->entries) c->addItem(toQString(s));
            c->setCurrentIndex(e->sel);
            QObject::connect(c, &QComboBox::currentIndexChanged, [form, index](int row) {
                if (form->entry(index)->sel == row) return;
                // Stored before activateItem, so that listeners asking getSel or getText get the
                // new choice.
                form->entry(index)->sel = row;
                form->activateItem(index);
            });
            widget = c;
        } else {
            auto* l = new QListWidget;
            for (const String& s : e->entries) l->addItem(toQString(s));
            // As with the combo box, the row is set before connecting so that filling the list
            // reports nothing.
            l->setCurrentRow(e->sel);
            QObject::connect(l, &QListWidget::currentRowChanged, [form, index](int row) {
                if (form->entry(index)->sel == row) return;
                form->entry(index)->sel = row;
                form->activateItem(index);
            });
            widget = l;
        }
        return widget;
    }
    case FORM_SCROLLBAR: return new QScrollBar(e->style ? Qt::Vertical : Qt::Horizontal);
    // A static item frames the items placed over it under its text, as
    // the group boxes of dialog templates do.
    case FORM_STATIC: return new QGroupBox(text);
    default: {
        auto* l = new QLabel(text);
        if (e->border) l->setFrameStyle(QFrame::Box | QFrame::Plain);
        return l;
    }
    }
}

void registerFormClasses() {
    JFormItem::registerClass();
    JFormContainer::registerClass();
}
