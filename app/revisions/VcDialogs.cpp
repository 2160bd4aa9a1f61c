/*
 * Moves option values between public fields and form controls for the revision dialogs. A
 * constructor builds the form, from a template or item by item, and fills its choice lists;
 * updateData(false) shows the fields in the controls and updateData(true) reads them back, so a
 * caller sets the fields before the dialog runs and reads them after it. Controls are reached by
 * position, so the ITEM_ constants must follow the order of the items in the form. Buttons with a
 * meaning of their own are handled in processAction.
 */
#include "revisions/VcDialogs.h"

#include "larkwin/Forms.h"
#include "resources/RevisionDialogTemplates.h"
#include "revisions/SettingsPages.h"

// GetOptionsDialog has no LARK_DECLARE_CLASS, so DlgGet and DlgCheckOut name Win32DialogLayout,
// the next class above it, instead of their direct base.
LARK_IMPLEMENT_CLASS(DlgMultiYesNo, Win32DialogLayout)
LARK_IMPLEMENT_CLASS(DlgCheckIn, Win32DialogLayout)
LARK_IMPLEMENT_CLASS(DlgGet, Win32DialogLayout)
LARK_IMPLEMENT_CLASS(DlgCheckOut, Win32DialogLayout)
LARK_IMPLEMENT_CLASS(DlgUndoCheckOut, Win32DialogLayout)
LARK_IMPLEMENT_CLASS(DlgGetRevision, DialogLayout)

// --- DlgMultiYesNo -------------------------------------------------------------------

DlgMultiYesNo::DlgMultiYesNo() : Win32DialogLayout(kSourceDeltaDialogId) {}

void DlgMultiYesNo::updateData(bool save) {
    if (save)
        m_strMessage = m_pForm->getText(ITEM_MESSAGE);
    else
        m_pForm->setText(ITEM_MESSAGE, m_strMessage);
}

// "&Yes" and "&No" carry the ids of OK and Cancel, so the dialog protocol
// ends the dialog with 1 and 2 for them.
void DlgMultiYesNo::processAction(int id) {
    // Cancel has an id of its own, 5, but ends with IDCANCEL, the same result 2 that "&No" gives,
    // so the result alone does not tell the two apart.
    switch (id) {
        case ID_YES_ALL: endDialog(3); break;
        case ID_NO_ALL: endDialog(4); break;
        case ID_CANCEL: endDialog(IDCANCEL); break;
        default: break;
    }
}

// --- DlgCheckIn -----------------------------------------------------------------------

DlgCheckIn::DlgCheckIn()
    : Win32DialogLayout(kCheckInDialogId), m_bKeepCheckedOut(false), m_bRecursive(false), m_bRemoveLocalCopy(false),
      m_bSkip(false) {}

void DlgCheckIn::updateData(bool save) {
    if (save) {
        m_bRecursive = m_pForm->getBoolean(ITEM_RECURSIVE);
        m_bKeepCheckedOut = m_pForm->getBoolean(ITEM_KEEP_CHECKED_OUT);
        m_bRemoveLocalCopy = m_pForm->getBoolean(ITEM_REMOVE_LOCAL_COPY);
        m_strVersion = m_pForm->getText(ITEM_VERSION);
        m_strLabel = m_pForm->getText(ITEM_LABEL);
        m_strComment = m_pForm->getText(ITEM_COMMENT);
        m_bSkip = m_pForm->getBoolean(ITEM_SKIP);
        return;
    }
    m_pForm->setBoolean(ITEM_RECURSIVE, m_bRecursive);
    m_pForm->setBoolean(ITEM_KEEP_CHECKED_OUT, m_bKeepCheckedOut);
    m_pForm->setBoolean(ITEM_REMOVE_LOCAL_COPY, m_bRemoveLocalCopy);
    m_pForm->setText(ITEM_VERSION, m_strVersion);
    m_pForm->setText(ITEM_LABEL, m_strLabel);
    m_pForm->setText(ITEM_COMMENT, m_strComment);
    m_pForm->setBoolean(ITEM_SKIP, m_bSkip);
}

// --- Get and Check Out ---------------------------------------------------------------------

GetOptionsDialog::GetOptionsDialog(int templateId)
    : Win32DialogLayout(templateId), m_bOption(false), m_bRecursive(false), m_bSkip(false), m_nReplaceWritable(0),
      m_bExpanded(true) {
    // Taken while the form still has its built height; toggleAdvanced needs it later, when a
    // folded form no longer tells how tall it was.
    m_fullSize = m_pForm->getFormSize();
    // The order must match REPLACE_ASK to REPLACE_MERGE, because m_nReplaceWritable is the bare
    // list index: choosing "Skip" yields 2.
    for (const char* entry : {"Ask", "Replace", "Skip", "Merge"}) m_pForm->add(ITEM_REPLACE_WRITABLE, String(entry));
}

void GetOptionsDialog::updateData(bool save) {
    if (save) {
        m_bRecursive = m_pForm->getBoolean(ITEM_RECURSIVE);
        m_bOption = m_pForm->getBoolean(ITEM_OPTION);
        m_strVersion = m_pForm->getText(ITEM_VERSION);
        m_nReplaceWritable = m_pForm->getSel(ITEM_REPLACE_WRITABLE);
        m_bSkip = m_pForm->getBoolean(ITEM_SKIP);
        return;
    }
    m_pForm->setBoolean(ITEM_RECURSIVE, m_bRecursive);
    m_pForm->setBoolean(ITEM_OPTION, m_bOption);
    m_pForm->setText(ITEM_VERSION, m_strVersion);
    m_pForm->setSel(ITEM_REPLACE_WRITABLE, m_nReplaceWritable);
    m_pForm->setBoolean(ITEM_SKIP, m_bSkip);
}

void GetOptionsDialog::processAction(int id) {
    if (id == ID_ADVANCED) toggleAdvanced();
}

// Folded, the dialog ends just below the Advanced button.
void GetOptionsDialog::toggleAdvanced() {
    // The dialog starts expanded, so the first press folds it and the second restores the built
    // height. The flag is flipped last, because the branches test the state from before the press.
    if (m_bExpanded) {
        setDialogHeightUpTo(ITEM_ADVANCED);
        m_pForm->setText(ITEM_ADVANCED, String("Advanced>>"));
    } else {
        setDialogHeight(m_fullSize.m_nHeight);
        m_pForm->setText(ITEM_ADVANCED, String("Advanced<<"));
    }
    m_bExpanded = !m_bExpanded;
}

DlgGet::DlgGet() : GetOptionsDialog(kGetDialogId) {}

DlgCheckOut::DlgCheckOut() : GetOptionsDialog(kCheckOutDialogId) {}

// --- DlgUndoCheckOut -------------------------------------------------------------------

DlgUndoCheckOut::DlgUndoCheckOut()
    : Win32DialogLayout(kUndoCheckOutDialogId), m_bRecursive(false), m_bSkip(false), m_nLocalCopy(0) {
    // The list index goes straight into m_nLocalCopy, so the order must stay that of LOCAL_DEFAULT
    // to LOCAL_LEAVE; the initial 0 selects "Default".
    for (const char* entry : {"Default", "Replace", "Delete", "Leave"}) m_pForm->add(ITEM_LOCAL_COPY, String(entry));
}

void DlgUndoCheckOut::updateData(bool save) {
    if (save) {
        m_bRecursive = m_pForm->getBoolean(ITEM_RECURSIVE);
        m_nLocalCopy = m_pForm->getSel(ITEM_LOCAL_COPY);
        m_bSkip = m_pForm->getBoolean(ITEM_SKIP);
        return;
    }
    m_pForm->setBoolean(ITEM_RECURSIVE, m_bRecursive);
    m_pForm->setSel(ITEM_LOCAL_COPY, m_nLocalCopy);
    m_pForm->setBoolean(ITEM_SKIP, m_bSkip);
}

// --- DlgGetRevision ----------------------------------------------------------------------

DlgGetRevision::DlgGetRevision() {
    m_pForm->setTitle(String("Get Revision"));
    setFormFont(m_pForm.get());
    // The buttons go in before the label and the field, which puts these at positions 2 and 3,
    // where layoutLabelledFields and ITEM_REVISION look for them.
    m_pForm->addOkCancelButtons();
    m_pForm->addLabel(String("Revision:"), 0);
    m_pForm->addTextField(12);
    m_pForm->setFocusItem(ITEM_REVISION);
}

void DlgGetRevision::updateData(bool save) {
    if (save)
        m_strRevision = m_pForm->getText(ITEM_REVISION);
    else
        m_pForm->setText(ITEM_REVISION, m_strRevision);
}

void DlgGetRevision::layout() { layoutLabelledFields(m_pForm.get(), 1); }

void registerVcDialogClasses() {
    DlgMultiYesNo::registerClass();
    DlgCheckIn::registerClass();
    DlgGet::registerClass();
    DlgCheckOut::registerClass();
    DlgUndoCheckOut::registerClass();
    DlgGetRevision::registerClass();
    // This list repeats the classes registered above, so a new dialog class has to be added in
    // both places.
    for (ClassHelper* cls : {&DlgMultiYesNo::s_class, &DlgCheckIn::s_class, &DlgGet::s_class, &DlgCheckOut::s_class,
                             &DlgUndoCheckOut::s_class, &DlgGetRevision::s_class})
        cls->setElementsPerBlock(4);
}
