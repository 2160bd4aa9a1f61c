#include "revisions/SettingsPages.h"

#include "larkwin/Forms.h"

LARK_IMPLEMENT_CLASS(DlgSettings, DialogLayout)
LARK_IMPLEMENT_CLASS(DlgServers, DialogLayout)

DlgSettings::DlgSettings() {
    m_pForm->setTitle(String("Settings"));
    m_pForm->addOkCancelButtons();
    m_pForm->addLabel(String("User Name:"), 0);
    m_pForm->addTextField(12);
    m_pForm->addLabel(String("Password:"), 0);
    m_pForm->addTextField(12);
    m_pForm->addLabel(String("Server:"), 0);
    m_pForm->addChoice();
    m_pForm->setEchoChar(ITEM_PASSWORD, '*');
    m_pForm->setFocusItem(ITEM_USER_NAME);
}

void DlgSettings::updateData(bool save) {
    if (save) {
        m_strUserName = m_pForm->getText(ITEM_USER_NAME);
        m_strPassword = m_pForm->getText(ITEM_PASSWORD);
        int chosen = m_pForm->getSel(ITEM_SERVER);
        m_strServer = chosen >= 0 ? m_pForm->getEntry(ITEM_SERVER, chosen) : String();
        return;
    }
    m_pForm->setText(ITEM_USER_NAME, m_strUserName);
    m_pForm->setText(ITEM_PASSWORD, m_strPassword);
    if (m_pForm->getEntryCount(ITEM_SERVER) == 0) {
        bool listed = m_strServer.isEmpty();
        for (const String& name : m_serverNames) {
            m_pForm->add(ITEM_SERVER, name);
            listed = listed || name.equals(m_strServer);
        }
        if (!listed) m_pForm->add(ITEM_SERVER, m_strServer);
    }
    for (int i = 0; i < m_pForm->getEntryCount(ITEM_SERVER); ++i)
        if (m_pForm->getEntry(ITEM_SERVER, i).equals(m_strServer)) m_pForm->setSel(ITEM_SERVER, i);
}

namespace {

// Dialog units from a field's top to its label's: a label is 8 high, a
// field 12.
constexpr int kLabelDrop = 2;

}  // namespace

void DlgSettings::layout() {
    m_pForm->setDefaultBounds(2, 0, 0, 0);
    m_pForm->alignRight(ITEM_USER_NAME, 2, 20);
    m_pForm->alignBelow(4, 2, 8);
    m_pForm->alignBelow(ITEM_PASSWORD, ITEM_USER_NAME, 6);
    m_pForm->alignBelow(6, 4, 8);
    m_pForm->alignBelow(ITEM_SERVER, ITEM_PASSWORD, 6);
    // Each label stands level with the text of its field, whose rows are
    // taller than a label's.
    for (int field : {ITEM_USER_NAME, ITEM_PASSWORD, ITEM_SERVER}) {
        RectangleOb label = m_pForm->getItemBounds(field - 1);
        label.m_y = m_pForm->getItemBounds(field).m_y + kLabelDrop;
        m_pForm->setItemBounds(field - 1, label);
    }
    m_pForm->setDefaultBounds(0, 0, 0, 0);
    m_pForm->moveItem(0, 0, -4);
    m_pForm->alignBelow(1, 0, 4);
}

DlgServers::DlgServers() {
    m_pForm->setTitle(String("Settings"));
    m_pForm->addOkCancelButtons();
    m_pForm->addButton(String("Add..."), false, ACTION_ADD);
    m_pForm->addButton(String("Edit..."), false, ACTION_EDIT);
    m_pForm->addButton(String("Remove..."), false, ACTION_REMOVE);
}

void DlgServers::layout() {
    m_pForm->setDefaultBounds(0, 0, 0, 0);
    m_pForm->alignBelow(1, 0, 4);
    m_pForm->alignBelow(ITEM_ADD, 1, 4);
    m_pForm->alignBelow(ITEM_EDIT, ITEM_ADD, 4);
    m_pForm->alignBelow(ITEM_REMOVE, ITEM_EDIT, 4);
}

void registerSettingsPageClasses() {
    DlgSettings::registerClass();
    DlgServers::registerClass();
}
