// The option dialogs of the revision archives, laid out from the program's
// templates: the question over several files (DlgMultiYesNo), check-in,
// get, check-out and undo check-out; and the form that asks for a revision
// number (DlgGetRevision). Each exchanges its fields with the controls by
// their position in the form. Callers read the fields after doModal.
#pragma once

#include "larkwin/Dialogs.h"
#include "winbin/dialogs/forms/LiveDialogs.h"

// "&Yes" ends with 1, "&No" 2, "Yes &All" 3, "N&o All" 4, "&Cancel" 2.
class DlgMultiYesNo : public Win32DialogLayout {
    LARK_DECLARE_CLASS(DlgMultiYesNo)
public:
    enum { ITEM_MESSAGE = 6 };
    enum { ID_YES_ALL = 3, ID_NO_ALL = 4, ID_CANCEL = 5 };

    DlgMultiYesNo();
    void updateData(bool save) override;
    void processAction(int id) override;

    String m_strMessage;
};

class DlgCheckIn : public Win32DialogLayout {
    LARK_DECLARE_CLASS(DlgCheckIn)
public:
    enum {
        ITEM_RECURSIVE = 2,
        ITEM_KEEP_CHECKED_OUT = 3,
        ITEM_REMOVE_LOCAL_COPY = 4,
        ITEM_VERSION = 6,
        ITEM_LABEL = 8,
        ITEM_COMMENT = 10,
        ITEM_SKIP = 11,
    };

    DlgCheckIn();
    void updateData(bool save) override;

    bool m_bKeepCheckedOut;
    bool m_bRecursive;
    bool m_bRemoveLocalCopy;
    String m_strVersion;
    String m_strLabel;
    String m_strComment;
    bool m_bSkip;
};

// What Get and Check Out share: their fields, the list of what to do with
// writable files, and the Advanced button that folds the dialog to its
// first part and opens it again.
class GetOptionsDialog : public Win32DialogLayout {
public:
    enum {
        ITEM_RECURSIVE = 2,
        ITEM_OPTION = 3,
        ITEM_VERSION = 5,
        ITEM_REPLACE_WRITABLE = 7,
        ITEM_SKIP = 8,
        ITEM_ADVANCED = 9,
    };
    enum { ID_ADVANCED = 1019 };
    // The entries of the replace-writable list.
    enum { REPLACE_ASK, REPLACE_REPLACE, REPLACE_SKIP, REPLACE_MERGE };

    void updateData(bool save) override;
    void processAction(int id) override;
    bool isExpanded() const { return m_bExpanded; }

    // "&Make Writable" for Get, "&Don't get local copy" for Check Out.
    bool m_bOption;
    bool m_bRecursive;
    bool m_bSkip;
    String m_strVersion;
    int m_nReplaceWritable;

protected:
    explicit GetOptionsDialog(int templateId);

private:
    void toggleAdvanced();

    bool m_bExpanded;
    Dimension m_fullSize;  // of the form as built, in dialog units
};

class DlgGet : public GetOptionsDialog {
    LARK_DECLARE_CLASS(DlgGet)
public:
    DlgGet();
};

class DlgCheckOut : public GetOptionsDialog {
    LARK_DECLARE_CLASS(DlgCheckOut)
public:
    DlgCheckOut();
};

class DlgUndoCheckOut : public Win32DialogLayout {
    LARK_DECLARE_CLASS(DlgUndoCheckOut)
public:
    enum { ITEM_RECURSIVE = 2, ITEM_LOCAL_COPY = 4, ITEM_SKIP = 5 };
    // The entries of the local-copy list.
    enum { LOCAL_DEFAULT, LOCAL_REPLACE, LOCAL_DELETE, LOCAL_LEAVE };

    DlgUndoCheckOut();
    void updateData(bool save) override;

    bool m_bRecursive;
    bool m_bSkip;
    int m_nLocalCopy;
};

class DlgGetRevision : public DialogLayout {
    LARK_DECLARE_CLASS(DlgGetRevision)
public:
    enum { ITEM_REVISION = 3 };

    DlgGetRevision();
    void updateData(bool save) override;
    void layout() override;

    String m_strRevision;
};

void registerVcDialogClasses();
