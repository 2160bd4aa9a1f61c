/*
 * Runs form-based dialogs either in a Qt window or, when a test script is installed, through a
 * DialogDriver that plays the user. A layout dialog is prepared first, which lays out its form
 * once and fills the fields with updateData(false); OK then validates, saves with updateData(true)
 * and ends the dialog with a code. The tabbed dialog does the same over several pages under one
 * pair of buttons. JDialog is a container window instead: it listens to the buttons of the form
 * found among its components, and holds a reference to itself while its modeless window is open.
 */
#include "larkwin/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "Peers.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageList.h"
#include "larkwin/Testing.h"

using larkwin::testing::DialogScript;
using larkwin::testing::Script;

const IID IID_Dialog = {0x5A3C0070, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x70}};
static RegisterIIDHelper s_registerDialog("Dialog", &IID_Dialog);

LARK_IMPLEMENT_CLASS(DialogLayout, CodeObject)
LARK_IMPLEMENT_CLASS(JTabDialog, CodeObject)
LARK_IMPLEMENT_CLASS(JDialog, JWindow)
LARK_BEGIN_INTERFACE_MAP(JDialog, JContainer)
LARK_INTERFACE(JDialog, Dialog)
LARK_END_INTERFACE_MAP()
LARK_IMPLEMENT_CLASS(DlgFind, DialogLayout)
LARK_IMPLEMENT_CLASS(DlgEditorTabs, DialogLayout)

namespace {

// A dialog window whose Esc and close button run the owner's Cancel.
class DialogWindow : public QDialog {
public:
    explicit DialogWindow(QWidget* parent) : QDialog(parent) {}
    std::function<void()> onReject;

    // With onReject set, the base reject(), which would close the window, is skipped. The callback
    // must therefore end the window itself with done(), or it stays open.
    void reject() override {
        if (onReject)
            onReject();
        else
            QDialog::reject();
    }
};

// Null when no window of the program is active; the new dialog then simply has no parent.
QWidget* activeOwner() { return QApplication::activeWindow(); }

// Where a dialog that was only sized opens: the centre of the main window,
// else of its owner, else of the screen.
QPoint centreToOpenOn(QWidget* dialog) {
    JFrameAutoClose* main = JAppContext::get()->getMainFrame();
    if (main && main->hasPeer() && main->getPeer()->widget()->isVisible())
        return main->getPeer()->widget()->frameGeometry().center();
    // The caller passes null while the dialog has no peer yet, and the choice then falls through
    // to the screen.
    QWidget* owner = dialog ? dialog->parentWidget() : nullptr;
    if (owner) return owner->window()->frameGeometry().center();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().center() : QPoint(0, 0);
}

// Puts a form's widget into a window, filling it.
void putForm(QWidget* window, JFormContainer* form) {
    // Adding the form's widget to this layout makes it a child of the window, so it would be
    // deleted along with the window. That is why the modal callers run removeNotify() on the form
    // while the window still exists.
    auto* box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    if (QWidget* w = widgetOf(form)) box->addWidget(w);
    form->focusFocusItem();
}

// Runs a dialog script on a driver; the answer is the dialog's result, or
// Cancel when the script left it open or there was no script.
int runScript(DialogDriver& driver) {
    Script& script = Script::get();
    // Taken before the script runs, so the lookup and the log both use the dialog as it opened,
    // not with the text the script typed into it.
    std::string shown = driver.describe();
    DialogScript answer;
    bool found = script.takeDialog(shown, &answer);
    int result = IDCANCEL;
    if (found) {
        answer(driver);
        if (driver.isEnded())
            result = driver.getResult();
        else
            script.reportFailure("dialog left open by its script: " + shown);
    }
    // A dialog that no script claimed is logged too, with found false and the result IDCANCEL.
    script.logDialog(shown, result, found);
    return result;
}

// Reads a decimal whole number from low to high, both included, and leaves out untouched on
// failure. Leading blanks are skipped by strtol and trailing spaces and tabs by the loop, so with
// bounds 1 and 32 the text " 8 " gives 8, while "8x" and "33" are refused. The range check runs on
// the long, before the cast could cut it down to an int.
bool parseWhole(const String& text, int low, int high, int* out) {
    const char* s = text.c_str();
    char* end = nullptr;
    long value = std::strtol(s, &end, 10);
    // With no digits to read, strtol sets end back to the start; this catches empty text as well.
    if (end == s) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

}  // namespace

// Messages come from the main program's module, or from this layer's own when the registry has no
// main module.
const CodeModule& promptModule() {
    CodeModule* main = globalModuleRegistry()->getMainModule();
    return main ? *main : larkwinModule();
}

// --- DialogLayout ------------------------------------------------------------------------

DialogLayout::DialogLayout() : m_bLaidOut(false), m_bEnded(false), m_nResult(0), m_pWindow(nullptr) {
    m_pForm = makeObject<JFormContainer>();
    // The form points back at the dialog, so the destructor has to clear this link.
    m_pForm->setOwnerDialog(this);
}

DialogLayout::~DialogLayout() {
    // The form is an object of its own and may be held elsewhere, so it must not keep a pointer to
    // a dialog that is going away.
    m_pForm->setOwnerDialog(nullptr);
    m_pForm->removeNotify();
}

// Overrides copy members into the form when the argument is false, and the form into members when
// it is true.
void DialogLayout::updateData(bool) {}
bool DialogLayout::validateData() { return true; }
// Receives the button ids that press() does not handle itself, that is all but IDOK and IDCANCEL.
void DialogLayout::processAction(int) {}
void DialogLayout::layout() {}
// Nothing moves at once; the next prepare() runs layout() again.
void DialogLayout::invalidateLayout() { m_bLaidOut = false; }

// The buttons are hidden, not removed, so the item indexes that a page uses in its layout() and
// updateData() stay the same.
void DialogLayout::hideOkCancelButtons() {
    for (int item = 0; item < m_pForm->getItemCount(); ++item) {
        int id = m_pForm->getItemId(item);
        if (m_pForm->getItemKind(item) == FORM_BUTTON && (id == IDOK || id == IDCANCEL)) m_pForm->setItemVisible(item, false);
    }
}

// Placement is done once and repeated only after invalidateLayout(), but the fields are refilled
// on each call. A dialog opened a second time thus shows the current values of its members.
void DialogLayout::prepare() {
    if (!m_bLaidOut) {
        layout();
        m_pForm->placeRemaining();
        m_bLaidOut = true;
        m_pForm->placeWidgets();
    }
    updateData(false);
}

void DialogLayout::setDialogHeight(int height) {
    m_pForm->setFixedHeight(height);
    // The form keeps the height even when no window is open, so a call made before the dialog
    // opens still counts.
    if (!m_pWindow) return;
    auto* window = static_cast<QDialog*>(m_pWindow);
    // The layout has to take in the new form height first, or sizeHint() could still answer with
    // the old size.
    if (window->layout()) window->layout()->activate();
    window->resize(window->sizeHint());
}

// Cuts the dialog off just below the item: with the item at y 40, 14 high, and a vertical margin
// of 7, the height becomes 61.
void DialogLayout::setDialogHeightUpTo(int item) {
    RectangleOb bounds = m_pForm->getItemBounds(item);
    setDialogHeight(bounds.m_y + bounds.m_nHeight + m_pForm->getMargins().m_nHeight);
}

// Under a script there is no window, and the flag and code alone tell the driver that the dialog
// is over. They are set before done(), so whatever reacts to the closing window already finds the
// result.
void DialogLayout::endDialog(int code) {
    m_bEnded = true;
    m_nResult = code;
    if (m_pWindow) static_cast<QDialog*>(m_pWindow)->done(code);
}

// Validation comes before the save, so a refused OK leaves the dialog open and its members as they
// were.
bool DialogLayout::pressOk() {
    if (!validateData()) return false;
    updateData(true);
    endDialog(IDOK);
    return true;
}

void DialogLayout::pressCancel() { endDialog(IDCANCEL); }

void DialogLayout::press(int id) {
    if (id == IDOK)
        pressOk();
    else if (id == IDCANCEL)
        pressCancel();
    else
        processAction(id);
}

int DialogLayout::doModal() {
    // Keeps the dialog alive through the nested event loop, where a handler may drop the last
    // outside reference.
    SmartObject<DialogLayout> keep(this);
    prepare();
    reopen();
    if (Script::get().isInstalled()) {
        DialogDriver driver(this);
        return runScript(driver);
    }
    // Without an application object no window can be created, so the answer is the same as for a
    // cancelled dialog.
    if (!QApplication::instance()) return IDCANCEL;
    DialogWindow window(activeOwner());
    window.setWindowTitle(toQString(getTitle()));
    window.onReject = [this] { pressCancel(); };
    putForm(&window, m_pForm.get());
    m_pWindow = &window;
    window.exec();
    // The window is a local and dies on return. Clearing the pointer keeps a later endDialog() or
    // setDialogHeight() from reaching it, and the form gives up its peer while the window is still
    // there.
    m_pWindow = nullptr;
    m_pForm->removeNotify();
    // The code given to endDialog() is the answer, not the return value of exec(). A window that
    // closed without endDialog() counts as cancelled.
    return m_bEnded ? m_nResult : IDCANCEL;
}

void DialogLayout::doBrowse() {
    prepare();
    reopen();
    if (Script::get().isInstalled()) {
        // A modeless dialog under a script is only logged: no window opens and no script answer is
        // looked up.
        Script::get().logDialog("modeless " + DialogDriver(this).describe(), 0, true);
        return;
    }
    if (!QApplication::instance()) return;
    // The window holds the dialog until it closes.
    AddRef();
    auto* window = new DialogWindow(activeOwner());
    // Qt deletes the window once it closes, and the destroyed signal below then ends the hold
    // taken by AddRef().
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(toQString(getTitle()));
    window->onReject = [this] { pressCancel(); };
    putForm(window, m_pForm.get());
    m_pWindow = window;
    QObject::connect(window, &QObject::destroyed, [this] {
        m_pWindow = nullptr;
        m_pForm->removeNotify();
        // This may delete the dialog, so it must stay the last step.
        Release();
    });
    window->show();
}

// --- JTabDialog -----------------------------------------------------------------------------

struct JTabDialog::Pages {
    // Three parallel lists: index i in each describes tab i, so anything that adds or removes a
    // page must change all three.
    std::vector<SmartObject<DialogLayout>> pages;
    std::vector<String> titles;
    std::vector<int> images;
};

JTabDialog::JTabDialog() : m_pPages(new Pages), m_pImages(nullptr) {}

JTabDialog::~JTabDialog() {
    if (m_pImages) m_pImages->Release();
    delete m_pPages;
}

// A null page is ignored, so the other methods can use the stored pages without checking. The
// page's own OK and Cancel are hidden because the tabbed window supplies one pair for all tabs. A
// negative image means a tab without an icon.
void JTabDialog::add(const String& title, DialogLayout* page, int image) {
    if (!page) return;
    page->hideOkCancelButtons();
    m_pPages->pages.emplace_back(page);
    m_pPages->titles.push_back(title);
    m_pPages->images.push_back(image);
}

void JTabDialog::setImageList(ImageList* images) {
    // The new list is held before the old one is let go, so setting the same list again cannot
    // delete it in between.
    if (images) images->AddRef();
    if (m_pImages) m_pImages->Release();
    m_pImages = images;
}

int JTabDialog::getPageCount() const { return static_cast<int>(m_pPages->pages.size()); }

DialogLayout* JTabDialog::getPage(int index) const {
    return index >= 0 && index < getPageCount() ? m_pPages->pages[index].get() : nullptr;
}

String JTabDialog::getPageTitle(int index) const {
    return index >= 0 && index < getPageCount() ? m_pPages->titles[index] : String();
}

void JTabDialog::loadData() {
    for (auto& page : m_pPages->pages) {
        page->prepare();
        page->reopen();
    }
}

void JTabDialog::saveData() {
    for (auto& page : m_pPages->pages) page->updateData(true);
}

// All pages are validated before the first one is saved, so one bad page keeps every page from
// being saved. Nothing is closed here: the caller ends the window or the driver once this returns
// true.
bool JTabDialog::pressOk() {
    for (auto& page : m_pPages->pages)
        if (!page->validateData()) return false;
    saveData();
    return true;
}

int JTabDialog::doModal() {
    SmartObject<JTabDialog> keep(this);
    loadData();
    if (Script::get().isInstalled()) {
        DialogDriver driver(this);
        return runScript(driver);
    }
    if (!QApplication::instance()) return IDCANCEL;
    DialogWindow window(activeOwner());
    window.setWindowTitle(toQString(m_strTitle));
    auto* box = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget;
    // Every tab stays in sight: the window widens for them rather than
    // hiding some behind scroll arrows, unless the dialog has too many.
    tabs->setUsesScrollButtons(m_bScrollingTabs);
    tabs->setElideMode(Qt::ElideNone);
    for (int i = 0; i < getPageCount(); ++i) {
        // An icon needs both an image list and an image of 0 or more; otherwise the tab gets an
        // empty one.
        QIcon icon = m_pImages && m_pPages->images[i] >= 0 ? iconOf(m_pImages, static_cast<uint32_t>(m_pPages->images[i])) : QIcon();
        QWidget* page = widgetOf(getPage(i)->getContainer());
        // No page is squeezed below the room its items take: the toolkit
        // cuts a new window down to two thirds of the screen, and a wide
        // page would reach past the window then.
        if (page) page->setMinimumSize(page->sizeHint());
        tabs->addTab(page, icon, toQString(getPageTitle(i)));
    }
    box->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, [this, &window] {
        // A refused OK leaves the window open, so the user can correct the page.
        if (pressOk()) window.done(IDOK);
    });
    // Closing is enough here, since saveData() runs only after an accepted OK.
    window.onReject = [&window] { window.done(IDCANCEL); };
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, [&window] { window.done(IDCANCEL); });
    int result = window.exec();
    // The pages outlive this window, so they give up their peers before its destructor deletes the
    // widgets placed in it.
    for (auto& page : m_pPages->pages) page->getContainer()->removeNotify();
    return result == IDOK ? IDOK : IDCANCEL;
}

// --- DialogDriver -------------------------------------------------------------------------------

DialogDriver::DialogDriver(DialogLayout* dialog)
    : m_pDialog(dialog), m_pTabs(nullptr), m_pForm(nullptr), m_nPage(0), m_bEnded(false), m_nResult(0) {}

DialogDriver::DialogDriver(JTabDialog* dialog)
    : m_pDialog(nullptr), m_pTabs(dialog), m_pForm(nullptr), m_nPage(0), m_bEnded(false), m_nResult(0) {}

// Drives a bare form, as JDialog has. Just one of the three sources is set in each constructor;
// here current() gives null and getForm() falls back to m_pForm, which may itself be null.
DialogDriver::DialogDriver(JFormContainer* form, const String& title)
    : m_pDialog(nullptr), m_pTabs(nullptr), m_pForm(form), m_strTitle(title), m_nPage(0), m_bEnded(false), m_nResult(0) {}

DialogLayout* DialogDriver::current() const { return m_pTabs ? m_pTabs->getPage(m_nPage) : m_pDialog; }

String DialogDriver::getTitle() const {
    if (m_pTabs) return m_pTabs->getTitle();
    return m_pDialog ? m_pDialog->getTitle() : m_strTitle;
}

int DialogDriver::getPageCount() const { return m_pTabs ? m_pTabs->getPageCount() : 1; }

void DialogDriver::selectPage(int page) {
    // A page out of range is ignored and the former selection stays.
    if (page >= 0 && page < getPageCount()) m_nPage = page;
}

JFormContainer* DialogDriver::getForm() const {
    DialogLayout* dialog = current();
    return dialog ? dialog->getContainer() : m_pForm;
}

// The item calls go to the form of the selected page. With no form they answer with 0, empty text,
// false or -1.
int DialogDriver::getItemCount() const { return getForm() ? getForm()->getItemCount() : 0; }

void DialogDriver::setText(int item, const String& text) {
    if (getForm()) getForm()->setText(item, text);
}
String DialogDriver::getText(int item) const { return getForm() ? getForm()->getText(item) : String(); }

// A box changed by the user tells the dialog, as a click would.
void DialogDriver::setBoolean(int item, bool value) {
    JFormContainer* form = getForm();
    // A value that is already set sends no action, so a script may state the value it wants
    // without setting off the dialog's handler twice.
    if (!form || form->getBoolean(item) == value) return;
    form->setBoolean(item, value);
    form->activateItem(item);
}
bool DialogDriver::getBoolean(int item) const { return getForm() && getForm()->getBoolean(item); }

void DialogDriver::setSel(int item, int index) {
    JFormContainer* form = getForm();
    if (!form || form->getSel(item) == index) return;
    form->setSel(item, index);
    form->activateItem(item);
}
int DialogDriver::getSel(int item) const { return getForm() ? getForm()->getSel(item) : -1; }

bool DialogDriver::isEnabled(int item) const { return getForm() && getForm()->isItemEnabled(item); }

// A button counts only when a user could press it, so it must be enabled and shown. The first
// button with this id decides, even if a later one shares the id.
bool DialogDriver::hasButton(int id) const {
    JFormContainer* form = getForm();
    for (int item = 0; form && item < form->getItemCount(); ++item)
        if (form->getItemKind(item) == FORM_BUTTON && form->getItemId(item) == id)
            return form->isItemEnabled(item) && form->isItemShown(item);
    return false;
}

// OK and Cancel skip the button check, because the pages of a tabbed dialog have theirs hidden.
// For other ids, a button that is missing, hidden or disabled is reported as a failure of the
// script.
bool DialogDriver::press(int id) {
    if (id == IDOK) return ok();
    if (id == IDCANCEL) {
        cancel();
        return true;
    }
    if (!hasButton(id)) {
        Script::get().reportFailure("no button " + std::to_string(id) + " to press in " + describe());
        return false;
    }
    JFormContainer* form = getForm();
    for (int item = 0; item < form->getItemCount(); ++item)
        if (form->getItemKind(item) == FORM_BUTTON && form->getItemId(item) == id) {
            // Activates the first match only, the same button that hasButton() judged.
            form->activateItem(item);
            break;
        }
    return true;
}

// A bare form has nothing to validate, so its OK is accepted at once. A refusal is logged and
// leaves the driver open for the script to correct the fields and try again.
bool DialogDriver::ok() {
    bool accepted = true;
    if (m_pTabs)
        accepted = m_pTabs->pressOk();
    else if (m_pDialog)
        accepted = m_pDialog->pressOk();
    if (!accepted) {
        Script::get().logDialog("refused OK in " + describe(), 0, true);
        return false;
    }
    m_bEnded = true;
    m_nResult = IDOK;
    return true;
}

void DialogDriver::cancel() {
    // A tabbed dialog or a bare form needs no call of its own; the driver's flag and result are
    // enough.
    if (m_pDialog) m_pDialog->pressCancel();
    m_bEnded = true;
    m_nResult = IDCANCEL;
}

// A layout dialog can also end itself, when a button's handler calls endDialog(), without ok() or
// cancel() running here.
bool DialogDriver::isEnded() const { return m_bEnded || (m_pDialog && m_pDialog->isEnded()); }

int DialogDriver::getResult() const {
    // The dialog's own code comes first: if a handler ends it with 5, the answer is 5 although
    // m_nResult is still 0.
    if (m_pDialog && m_pDialog->isEnded()) return m_pDialog->getResult();
    return m_nResult;
}

// Builds the text by which a script's answer is looked up and the log names the dialog. A form
// titled "Editor" with two buttons gives "Editor [OK|Cancel]"; a tabbed dialog puts each page's
// title in front, as in "Options {Editor} [OK|Cancel]". Hidden items are listed too, so adding or
// reordering items changes the text.
std::string DialogDriver::describe() const {
    std::string text = getTitle().c_str();
    for (int page = 0; page < getPageCount(); ++page) {
        JFormContainer* form = m_pTabs ? m_pTabs->getPage(page)->getContainer() : getForm();
        if (m_pTabs) text += std::string(" {") + m_pTabs->getPageTitle(page).c_str() + "}";
        text += " [";
        for (int item = 0; form && item < form->getItemCount(); ++item) {
            if (item) text += "|";
            text += form->getText(item).c_str();
        }
        text += "]";
    }
    return text;
}

// --- JDialog -------------------------------------------------------------------------------

JDialog::JDialog() : m_bModal(false), m_bResizable(true), m_bHeldOpen(false), m_bReleasePending(false) {}

JDialog::~JDialog() {
    // The listener is a member of this dialog, so a form that lives on must stop pointing at it.
    if (m_listenedForm) m_listenedForm->removeActionListener(&m_formButtons);
    removeAll();
}

// Moves the listener to the form now in the dialog. A form that belongs to a layout dialog is left
// to that dialog, and the same form is not added again, since it would then report each press
// twice.
void JDialog::listenToFormButtons() {
    JFormContainer* form = findForm();
    if (!form || form->getOwnerDialog() || form == m_listenedForm.get()) return;
    if (m_listenedForm) m_listenedForm->removeActionListener(&m_formButtons);
    m_listenedForm = form;
    form->addActionListener(&m_formButtons);
}

void JDialog::FormButtons::actionPerformed(ActionEvent* event) {
    if (event) m_pOwner->formButtonPressed(std::atoi(event->getActionCommand().c_str()));
}

void JDialog::formButtonPressed(int command) {
    // Other buttons do not close the window.
    if (command != IDOK && command != IDCANCEL) return;
    // A toggled check box sends its index, not a button's id.
    if (!m_listenedForm || !m_listenedForm->isActivatingButton()) return;
    // done() ends exec() for a modal dialog and hides a modeless one; the finished signal then
    // starts the release of the hold.
    if (hasPeer()) static_cast<QDialog*>(m_pPeer->widget())->done(command);
    m_bVisible = false;
}

void JDialog::setTitle(const String& title) {
    m_strTitle = title;
    if (hasPeer()) m_pPeer->widget()->setWindowTitle(toQString(title));
}

void JDialog::addNotify() { getPeer(); }

void JDialog::setBounds(int x, int y, int width, int height) {
    // From now on setSize() keeps the position instead of centring.
    m_bPlaced = true;
    JContainer::setBounds(x, y, width, height);
}

// A dialog nobody placed opens centred on the main window (on its owner
// without one, else on the screen), not at the screen's corner.
void JDialog::setSize(int width, int height) {
    RectangleOb r = JContainer::getBounds();
    if (m_bPlaced) {
        JContainer::setBounds(r.m_x, r.m_y, width, height);
        return;
    }
    QPoint centre = centreToOpenOn(hasPeer() ? m_pPeer->widget() : nullptr);
    // Goes to the base method, so m_bPlaced stays false and a later setSize() centres again. A
    // centre of 500, 400 and a size of 200 by 100 give the corner 400, 350.
    JContainer::setBounds(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

JFormContainer* JDialog::findForm() {
    for (int i = 0; i < getComponentCount(); ++i)
        if (JFormContainer* form = JFormContainer::cast(getComponent(i))) return form;
    return nullptr;
}

ComponentPeer* JDialog::createPeer() {
    auto* window = new DialogWindow(activeOwner());
    new BorderLayoutEngine(window, m_pLayout ? m_pLayout->getHgap() : 0, m_pLayout ? m_pLayout->getVgap() : 0);
    return new ComponentPeer(this, window);
}

void JDialog::applyState() {
    JContainer::applyState();
    QWidget* window = m_pPeer->widget();
    window->setWindowTitle(toQString(m_strTitle));
    // The size is fixed only once bounds were given; before that m_bounds holds no size worth
    // freezing.
    if (!m_bResizable && m_bBoundsSet) window->setFixedSize(m_bounds.m_nWidth, m_bounds.m_nHeight);
}

namespace {

// A dialog nobody placed opens centred on the window it belongs to (the
// screen when it has none), and whole on the screen.
void centreOnOwner(QWidget* window) {
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    QRect area = owner ? owner->frameGeometry() : (screen ? screen->availableGeometry() : QRect());
    // With neither owner nor screen there is nothing to centre on, and the window stays where it
    // is.
    if (area.isEmpty()) return;
    QPoint corner = area.center() - QPoint(window->width() / 2, window->height() / 2);
    if (screen) {
        QRect room = screen->availableGeometry();
        // The max() keeps the upper limit from falling below the lower one, which std::clamp does
        // not allow; a window wider than the screen sits at the left edge. On a screen from 0 to
        // 1919, a 400 wide window centred on 1900 would start at 1700 and is pulled back to 1519.
        corner.setX(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() - window->width())));
        corner.setY(std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() - window->height())));
    }
    window->move(corner);
}

}  // namespace

void JDialog::show() {
    SmartObject<JDialog> keep(this);
    m_bVisible = true;
    listenToFormButtons();
    if (m_bModal && Script::get().isInstalled()) {
        DialogDriver driver(findForm(), m_strTitle);
        runScript(driver);
        m_bVisible = false;
        return;
    }
    // Unlike a scripted modal dialog, this one goes on to open its window after the log entry.
    if (Script::get().isInstalled()) Script::get().logDialog("modeless " + DialogDriver(findForm(), m_strTitle).describe(), 0, true);
    if (!QApplication::instance() || !getPeer()) return;
    auto* window = static_cast<QDialog*>(m_pPeer->widget());
    // A corner at 0, 0 counts as not placed, even if it was set explicitly.
    if (!m_bBoundsSet || (m_bounds.m_x == 0 && m_bounds.m_y == 0)) centreOnOwner(window);
    if (m_bModal) {
        window->exec();
        m_bVisible = false;
    } else {
        holdWhileOpen();
        window->show();
    }
}

// Takes the dialog's reference to itself once, however often it is shown while open. The window is
// the context of the connection, so the connection ends with it.
void JDialog::holdWhileOpen() {
    if (m_bHeldOpen) return;
    m_bHeldOpen = true;
    AddRef();
    auto* window = static_cast<QDialog*>(m_pPeer->widget());
    QObject::connect(window, &QDialog::finished, window, [this] { windowFinished(); });
}

// The window is still inside its close when it says so: the hold goes
// from the event loop, and stays when the dialog was shown again.
void JDialog::windowFinished() {
    // The signal may come again before the event loop runs; the pending flag keeps it to one
    // release for one hold.
    if (!m_bHeldOpen || m_bReleasePending) return;
    m_bReleasePending = true;
    // Queued on the application, not on the window, which may be gone by the time the call runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { releaseHold(); }, Qt::QueuedConnection);
}

void JDialog::releaseHold() {
    // Cleared before the test, so that a hold kept for a dialog shown again can be released by its
    // next close.
    m_bReleasePending = false;
    if (!m_bHeldOpen || (hasPeer() && m_pPeer->widget()->isVisible())) return;
    m_bHeldOpen = false;
    m_bVisible = false;
    Release();
}

// A pending release keeps the dialog alive until it runs.
void JDialog::dispose() {
    m_bVisible = false;
    removeNotify();
    // With a release pending, releaseHold() drops the reference instead, so it is never dropped
    // twice. The flag is cleared before Release(), which may delete the dialog.
    if (m_bHeldOpen && !m_bReleasePending) {
        m_bHeldOpen = false;
        Release();
    }
}

// --- DlgFind ------------------------------------------------------------------------------------

DlgFind::DlgFind(int kind) : m_nKind(kind), m_options{false, false, false} {
    // Items are numbered in the order they are added, and layout() relies on it: the buttons are 0
    // and 1 and the label is 2. A new item belongs at the end, or the numbers must follow.
    m_pForm->setTitle(String(kind ? "Find In Files" : "Find"));
    m_pForm->addOkCancelButtons();
    m_pForm->addLabel(String("Find what:"), 0);
    m_pForm->addTextField(30);
    m_pForm->addCheckbox(String("Match case"));
    m_pForm->addCheckbox(String("Match whole word only"));
    m_pForm->addCheckbox(String("Search subfolders"));
    // Hidden instead of left out, so ITEM_OPTION3 stays a valid index for both kinds.
    if (!kind) m_pForm->setItemVisible(ITEM_OPTION3, false);
    m_pForm->setFocusItem(ITEM_TEXT);
}

// Callers count options from 1, so option 1 is m_options[0]; numbers outside 1 to 3 are ignored.
void DlgFind::setOption(int option, bool value) {
    if (option >= 1 && option <= 3) m_options[option - 1] = value;
}

bool DlgFind::getOption(int option) const { return option >= 1 && option <= 3 && m_options[option - 1]; }

void DlgFind::updateData(bool save) {
    if (save) {
        m_strText = m_pForm->getText(ITEM_TEXT);
        // Option i pairs with item ITEM_OPTION1 + i, so the three boxes must stay next to each
        // other.
        for (int i = 0; i < 3; ++i) m_options[i] = m_pForm->getBoolean(ITEM_OPTION1 + i);
        return;
    }
    m_pForm->setText(ITEM_TEXT, m_strText);
    for (int i = 0; i < 3; ++i) m_pForm->setBoolean(ITEM_OPTION1 + i, m_options[i]);
}

// Searching for nothing finds nothing: the user is told instead.
bool DlgFind::validateData() {
    if (!m_pForm->getText(ITEM_TEXT).isEmpty()) return true;
    promptModule().messageBox(String("Enter the text to find."), MB_OK | MB_ICONINFORMATION);
    return false;
}

// Each call aligns an item to one handled earlier, so the order matters: the label, the field and
// boxes that hang on it, then the two buttons.
void DlgFind::layout() {
    m_pForm->setDefaultBounds(2, 0, 0, 0);
    m_pForm->alignRight(ITEM_TEXT, 2, 4);
    m_pForm->moveItem(2, 0, 2);
    m_pForm->alignBelow(ITEM_OPTION1, 2, 8);
    m_pForm->alignBelow(ITEM_OPTION2, ITEM_OPTION1, 3);
    m_pForm->alignBelow(ITEM_OPTION3, ITEM_OPTION2, 3);
    m_pForm->setDefaultBounds(0, -8, 0, 0);
    m_pForm->alignBelow(1, 0, 4);
}

// --- DlgEditorTabs ----------------------------------------------------------------------------

DlgEditorTabs::DlgEditorTabs() : m_nTabSize(4), m_nLeftMargin(4), m_bShowLineNumbers(true), m_bAutoIndent(true) {
    m_pForm->setTitle(String("Editor"));
    m_pForm->addOkCancelButtons();
    m_pForm->addLabel(String("Tab Size"), 0);
    m_pForm->addTextField(5);
    m_pForm->addLabel(String("Left Margin"), 0);
    m_pForm->addTextField(5);
    m_pForm->addCheckbox(String("Show Line Numbers"));
    m_pForm->addCheckbox(String("Auto Indent"));
    m_pForm->setFocusItem(ITEM_TAB_SIZE);
}

void DlgEditorTabs::updateData(bool save) {
    if (save) {
        // A text that does not parse leaves the member at its former value. After pressOk() that
        // cannot happen, since validateData() has accepted both fields.
        parseWhole(m_pForm->getText(ITEM_TAB_SIZE), 1, MAX_TAB_SIZE, &m_nTabSize);
        parseWhole(m_pForm->getText(ITEM_LEFT_MARGIN), 0, MAX_LEFT_MARGIN, &m_nLeftMargin);
        m_bShowLineNumbers = m_pForm->getBoolean(ITEM_LINE_NUMBERS);
        m_bAutoIndent = m_pForm->getBoolean(ITEM_AUTO_INDENT);
        return;
    }
    m_pForm->setText(ITEM_TAB_SIZE, String::valueOf(m_nTabSize));
    m_pForm->setText(ITEM_LEFT_MARGIN, String::valueOf(m_nLeftMargin));
    m_pForm->setBoolean(ITEM_LINE_NUMBERS, m_bShowLineNumbers);
    m_pForm->setBoolean(ITEM_AUTO_INDENT, m_bAutoIndent);
}

// Uses the same limits as updateData(), so a text accepted here also converts there; the value
// itself is thrown away. The messages spell the ranges out, so they must change together with
// MAX_TAB_SIZE and MAX_LEFT_MARGIN.
bool DlgEditorTabs::validateData() {
    int value;
    if (!parseWhole(m_pForm->getText(ITEM_TAB_SIZE), 1, MAX_TAB_SIZE, &value)) {
        promptModule().messageBox(String("Tab Size must be a whole number from 1 to 32."), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!parseWhole(m_pForm->getText(ITEM_LEFT_MARGIN), 0, MAX_LEFT_MARGIN, &value)) {
        promptModule().messageBox(String("Left Margin must be a whole number from 0 to 200."), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// Items 2 and 4 are the two labels, and each text field is aligned to its own label before it is
// shifted by -2.
void DlgEditorTabs::layout() {
    m_pForm->setDefaultBounds(2, 0, 50, 8);
    m_pForm->alignRight(ITEM_TAB_SIZE, 2, 4);
    m_pForm->moveItem(ITEM_TAB_SIZE, 0, -2);
    m_pForm->alignBelow(4, 2, 10);
    m_pForm->alignRight(ITEM_LEFT_MARGIN, 4, 4);
    m_pForm->moveItem(ITEM_LEFT_MARGIN, 0, -2);
    m_pForm->alignBelow(ITEM_LINE_NUMBERS, 4, 10);
    m_pForm->alignBelow(ITEM_AUTO_INDENT, ITEM_LINE_NUMBERS, 4);
    m_pForm->setDefaultBounds(0, -8, 0, 0);
    m_pForm->alignBelow(1, 0, 4);
}

void registerDialogClasses() {
    DialogLayout::registerClass();
    JTabDialog::registerClass();
    JDialog::registerCodeObject();
    DlgFind::registerClass();
    DlgEditorTabs::registerClass();
}
