// Dialogs over forms. A DialogLayout owns a form and runs the dialog
// protocol on its items: updateData(false) fills them before the dialog
// shows; OK (id 1) asks validateData, then updateData(true), and ends with
// 1; Cancel (id 2, Esc) ends with 2 and writes nothing; any other button
// goes to processAction. The protocol runs on the item model, so a test
// script (DialogDriver) answers a dialog exactly as a user would, without a
// window.
#pragma once

#include <string>
#include <vector>

#include "core/Uncounted.h"
#include "larkwin/Forms.h"
#include "larkwin/Layouts.h"

class DialogLayout;
class JTabDialog;
class ImageList;

class LARKWIN_API DialogLayout : public CodeObject {
    LARK_DECLARE_CLASS(DialogLayout)
public:
    DialogLayout();
    ~DialogLayout() override;

    // Moves values between the items and the dialog's data: save = true reads
    // the items.
    virtual void updateData(bool save);
    // False keeps the dialog open after OK.
    virtual bool validateData();
    // A button other than OK and Cancel, or a box, choice or list (by index).
    virtual void processAction(int id);
    // Places the items; called once before the dialog first shows.
    virtual void layout();
    // Lays the items out again before the next show.
    virtual void invalidateLayout();

    // --- Items, by index ----------------------------------------------------
    void setText(int item, const String& text) { m_pForm->setText(item, text); }
    String getText(int item) const { return m_pForm->getText(item); }
    void setBoolean(int item, bool value) { m_pForm->setBoolean(item, value); }
    bool getBoolean(int item) const { return m_pForm->getBoolean(item); }
    void setSel(int item, int index) { m_pForm->setSel(item, index); }
    int getSel(int item) const { return m_pForm->getSel(item); }
    void add(int item, const String& text) { m_pForm->add(item, text); }
    void setEnabled(int item, bool enabled) { m_pForm->setItemEnabled(item, enabled); }
    void setVisible(int item, bool visible) { m_pForm->setItemVisible(item, visible); }
    // The dialog's height in dialog units, the width kept; items below it
    // are hidden until the dialog grows again.
    void setDialogHeight(int height);
    // Cuts the dialog just below an item (the margin kept under it).
    void setDialogHeightUpTo(int item);

    // Ends the dialog with a code (1 OK, 2 Cancel, or another).
    void endDialog(int code);
    String getTitle() const { return m_pForm->getTitle(); }
    void setTitle(const String& title) { m_pForm->setTitle(title); }
    JFormContainer* getContainer() const { return m_pForm.get(); }
    // Pages of a tab dialog bring no buttons of their own.
    void hideOkCancelButtons();

    // Shows the dialog modally: 1 OK, 2 Cancel, or the code of endDialog.
    int doModal();
    // Shows the dialog without waiting; it lives until it is closed.
    void doBrowse();

    // --- The protocol, as the buttons and test scripts run it ---------------
    // Fills the items (and lays them out the first time).
    void prepare();
    // OK: false when validateData refused (the dialog stays open).
    bool pressOk();
    void pressCancel();
    // Any button by its id: OK and Cancel as above, others processAction.
    void press(int id);
    bool isEnded() const { return m_bEnded; }
    int getResult() const { return m_nResult; }
    void reopen() {
        m_bEnded = false;
        m_nResult = 0;
    }

protected:
    SmartObject<JFormContainer> m_pForm;
    bool m_bLaidOut;
    bool m_bEnded;
    int m_nResult;
    // The widget while the dialog is shown (the layer's own).
    void* m_pWindow;
};

// A dialog of several pages, one tab each; OK saves every page.
class LARKWIN_API JTabDialog : public CodeObject {
    LARK_DECLARE_CLASS(JTabDialog)
public:
    JTabDialog();
    ~JTabDialog() override;

    void setTitle(const String& title) { m_strTitle = title; }
    String getTitle() const { return m_strTitle; }
    // With many pages the strip of tabs scrolls, so the window keeps the
    // width of its pages; otherwise the window widens to show every tab.
    void setScrollingTabs(bool scrolling) { m_bScrollingTabs = scrolling; }
    bool hasScrollingTabs() const { return m_bScrollingTabs; }
    // Adds a page with its tab title and image index (-1 none).
    void add(const String& title, DialogLayout* page, int image);
    void setImageList(ImageList* images);
    int getPageCount() const;
    DialogLayout* getPage(int index) const;
    String getPageTitle(int index) const;

    // Each page's updateData(false), before the dialog shows.
    virtual void loadData();
    // Each page's updateData(true), on OK only; a dialog that writes its
    // pages' data elsewhere calls this first.
    virtual void saveData();
    // OK: every page validates, then saveData; false when a page refused.
    bool pressOk();
    // 1 OK, 2 Cancel (nothing written).
    int doModal();

private:
    struct Pages;
    Pages* m_pPages;
    String m_strTitle;
    ImageList* m_pImages;
    bool m_bScrollingTabs = false;
};

// Drives a shown dialog for a test script: items by index, buttons by id.
class LARKWIN_API DialogDriver {
public:
    explicit DialogDriver(DialogLayout* dialog);
    explicit DialogDriver(JTabDialog* dialog);
    // A form shown in a plain dialog window: OK and Cancel just end it.
    explicit DialogDriver(JFormContainer* form, const String& title);

    String getTitle() const;
    int getPageCount() const;
    void selectPage(int page);
    JFormContainer* getForm() const;
    int getItemCount() const;

    void setText(int item, const String& text);
    String getText(int item) const;
    void setBoolean(int item, bool value);
    bool getBoolean(int item) const;
    void setSel(int item, int index);
    int getSel(int item) const;
    bool isEnabled(int item) const;

    // Presses a button by id: false when the form has no enabled, visible
    // button of that id.
    bool press(int id);
    // OK: false when the dialog refused (validateData), which is reported.
    bool ok();
    void cancel();
    bool isEnded() const;
    int getResult() const;

    // What the dialog shows: title and the item texts.
    std::string describe() const;

private:
    DialogLayout* current() const;
    bool hasButton(int id) const;

    DialogLayout* m_pDialog;
    JTabDialog* m_pTabs;
    JFormContainer* m_pForm;
    String m_strTitle;
    int m_nPage;
    bool m_bEnded;
    int m_nResult;
};

// --- Dialog windows that hold any components ---------------------------------------

struct LARKWIN_API Insets {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

class LARKWIN_API Dialog : public IUnknown {
public:
    virtual void setLayout(LayoutManager* layout) = 0;
    virtual void add(Component* component, const char* position) = 0;
    virtual void setTitle(const String& title) = 0;
    virtual String getTitle() = 0;
    virtual void setModal(bool modal) = 0;
    virtual void setResizable(bool resizable) = 0;
    // Makes the window (and so its real insets) before it shows.
    virtual void addNotify() = 0;
    // The window's frame around its content; sizes given to the layer are
    // of the content, so these are 0.
    virtual Insets getInsets() = 0;
    virtual void setSize(int width, int height) = 0;
    virtual Dimension getSize() = 0;
    // Modal dialogs return when closed.
    virtual void show() = 0;
    virtual void dispose() = 0;

protected:
    ~Dialog() = default;
};

extern LARKWIN_API const IID IID_Dialog;

// Made by class name "JDialog".
class LARKWIN_API JDialog : public WithInterfaces<JWindow, Dialog> {
    LARK_DECLARE_CLASS(JDialog)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JDialog();
    ~JDialog() override;

    void setLayout(LayoutManager* layout) override { JContainer::setLayout(layout); }
    void add(Component* component, const char* position) override { JContainer::add(component, position); }
    void setTitle(const String& title) override;
    String getTitle() override { return m_strTitle; }
    void setModal(bool modal) override { m_bModal = modal; }
    bool isModal() const { return m_bModal; }
    void setResizable(bool resizable) override { m_bResizable = resizable; }
    bool isResizable() const { return m_bResizable; }
    void addNotify() override;
    Insets getInsets() override { return Insets(); }
    void setBounds(int x, int y, int width, int height) override;
    void setSize(int width, int height) override;
    Dimension getSize() override { return JContainer::getSize(); }
    void show() override;
    void dispose() override;

    // The first form among the dialog's components, or null.
    JFormContainer* findForm();

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    // An open modeless dialog holds a reference to itself until its window
    // closes, so its maker may let go of it at once.
    void holdWhileOpen();
    void windowFinished();
    void releaseHold();
    // A form that no dialog layout runs closes the window with its OK and
    // Cancel buttons.
    void listenToFormButtons();
    void formButtonPressed(int command);

    class FormButtons : public Uncounted<ActionListener> {
    public:
        explicit FormButtons(JDialog* owner) : m_pOwner(owner) {}
        void actionPerformed(ActionEvent* event) override;

    private:
        JDialog* m_pOwner;
    };

    String m_strTitle;
    bool m_bModal;
    bool m_bResizable;
    bool m_bHeldOpen;
    bool m_bReleasePending;
    bool m_bPlaced = false;  // given a position by setBounds
    FormButtons m_formButtons{this};
    SmartObject<JFormContainer> m_listenedForm;
};

// --- The layer's own dialogs --------------------------------------------------------

// The find prompt: the text and three options, 1 "Match case",
// 2 "Match whole word only", 3 "Search subfolders" (shown when made with
// a non-zero kind, the search over files).
class LARKWIN_API DlgFind : public DialogLayout {
    LARK_DECLARE_CLASS(DlgFind)
public:
    enum { ITEM_TEXT = 3, ITEM_OPTION1 = 4, ITEM_OPTION2 = 5, ITEM_OPTION3 = 6 };

    DlgFind() : DlgFind(0) {}
    explicit DlgFind(int kind);

    void setText(const String& text) { m_strText = text; }
    String getText() const { return m_strText; }
    // Options 1 to 3.
    void setOption(int option, bool value);
    bool getOption(int option) const;

    void updateData(bool save) override;
    bool validateData() override;
    void layout() override;

private:
    int m_nKind;
    String m_strText;
    bool m_options[3];
};

// The text views' settings: Tab Size, Left Margin, Show Line Numbers,
// Auto Indent.
class LARKWIN_API DlgEditorTabs : public DialogLayout {
    LARK_DECLARE_CLASS(DlgEditorTabs)
public:
    enum { ITEM_TAB_SIZE = 3, ITEM_LEFT_MARGIN = 5, ITEM_LINE_NUMBERS = 6, ITEM_AUTO_INDENT = 7 };
    static constexpr int MAX_TAB_SIZE = 32;
    static constexpr int MAX_LEFT_MARGIN = 200;

    DlgEditorTabs();

    void updateData(bool save) override;
    bool validateData() override;
    void layout() override;

    int m_nTabSize;
    int m_nLeftMargin;
    bool m_bShowLineNumbers;
    bool m_bAutoIndent;
};

LARKWIN_API void registerDialogClasses();
