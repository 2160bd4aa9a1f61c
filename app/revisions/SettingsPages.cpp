/*
 * Provides three settings forms: the login with its choice of server, the editable list of
 * servers, and the small name and URL form that the list opens for adding and editing. Form items
 * are numbered in the order they are added, with OK as 0 and Cancel as 1, and the layout code
 * relies on those numbers. In the login and entry forms updateData carries values between members
 * and fields in both directions. The list changes the ServerRegistry directly and then refreshes
 * its view.
 */
#include "revisions/SettingsPages.h"

#include "larkwin/DocViewer.h"
#include "larkwin/Forms.h"
#include "larkwin/Tree.h"
#include "larkwin/Values.h"
#include "resources/ProgramModule.h"
#include "revisions/workspace/ArchiveServers.h"

LARK_IMPLEMENT_CLASS(DlgSettings, DialogLayout)
LARK_IMPLEMENT_CLASS(DlgServers, DialogLayout)

namespace {

// Dialog units from a field's top to its label's: a label is 8 high, a
// field 12.
constexpr int kLabelDrop = 2;

}  // namespace

void setFormFont(JFormContainer* form) { form->setFont(makeObject<Font>(String("MS Sans Serif"), Font::PLAIN, 9).get()); }

// Expects OK and Cancel as items 0 and 1, followed by label and field pairs: row r has its label
// at 2 + 2 * r and its field at 3 + 2 * r. Three rows thus take items 2 to 7. An item added
// between them would shift every later pair.
void layoutLabelledFields(JFormContainer* form, int rows) {
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignRight(3, 2, 20);
    for (int row = 1; row < rows; ++row) {
        // Row 1 gives label 4 and field 5, placed below 2 and 3. With labels 8 high and fields 12,
        // the gaps of 8 and 6 make steps of 16 and 18, so labels fall behind their fields until
        // the next loop corrects them.
        int label = 2 + 2 * row;
        form->alignBelow(label, label - 2, 8);
        form->alignBelow(label + 1, label - 1, 6);
    }
    // Each label stands level with the text of its field, whose rows are
    // taller than a label's.
    for (int row = 0; row < rows; ++row) {
        int field = 3 + 2 * row;
        RectangleOb label = form->getItemBounds(field - 1);
        // Changes the height position alone; x and size stay as they were. The rectangle is a
        // local, so it has to be written back with setItemBounds.
        label.m_y = form->getItemBounds(field).m_y + kLabelDrop;
        form->setItemBounds(field - 1, label);
    }
    form->setDefaultBounds(0, 0, 0, 0);
    form->moveItem(0, 0, -4);
    form->alignBelow(1, 0, 4);
}

// --- DlgSettings ---------------------------------------------------------------------

DlgSettings::DlgSettings() {
    m_pForm->setTitle(String("Settings"));
    setFormFont(m_pForm.get());
    // Must come before the labels and fields, so that the buttons get items 0 and 1.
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

// With save set it reads the form into the members, otherwise it fills the form from them. No
// selection in the server list is stored as an empty name.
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
    // Filling an empty list only keeps a second call from doubling the entries.
    if (m_pForm->getEntryCount(ITEM_SERVER) == 0) {
        // An empty server name counts as listed, so no blank entry is added for it.
        bool listed = m_strServer.isEmpty();
        for (const String& name : m_serverNames) {
            m_pForm->add(ITEM_SERVER, name);
            listed = listed || name.equals(m_strServer);
        }
        // A stored server missing from the names is still offered, or saving would lose it: with
        // names A and B and server C the list becomes A, B, C, with C selected.
        if (!listed) m_pForm->add(ITEM_SERVER, m_strServer);
    }
    for (int i = 0; i < m_pForm->getEntryCount(ITEM_SERVER); ++i)
        if (m_pForm->getEntry(ITEM_SERVER, i).equals(m_strServer)) m_pForm->setSel(ITEM_SERVER, i);
}

void DlgSettings::layout() { layoutLabelledFields(m_pForm.get(), 3); }

// --- DlgServers ----------------------------------------------------------------------

DlgServers::DlgServers() : m_pServers(nullptr) {
    m_pForm->setTitle(String("Settings"));
    setFormFont(m_pForm.get());
    m_pForm->addOkCancelButtons();
    m_list = globalRuntime()->createObject(String("ObjectTreeViewer"));
    if (Component* list = queryInterfaceOf<Component>(m_list.get(), IID_Component)) {
        m_pForm->addComponent(list);
        m_pForm->setBorder(list);
    }
    m_pForm->addButton(String("Add..."), false, ACTION_ADD);
    m_pForm->addButton(String("Edit..."), false, ACTION_EDIT);
    m_pForm->addButton(String("Remove..."), false, ACTION_REMOVE);
    // Comes last because it fills the view, which has to exist by then.
    setServers(globalProtocolRegistry()->getServers());
}

// The view shows a list that belongs to the registry, so it is detached before the registry is let
// go.
DlgServers::~DlgServers() {
    if (IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(m_list.get(), IID_IObjectViewer)) viewer->setObject(nullptr);
    holdReference(m_pServers, static_cast<ServerRegistry*>(nullptr));
}

// Null is accepted: the list is then left empty and processAction ignores the buttons.
void DlgServers::setServers(ServerRegistry* servers) {
    holdReference(m_pServers, servers);
    refreshList();
}

// The view is emptied first: given the same list again it would keep its
// old rows.
void DlgServers::refreshList() {
    IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(m_list.get(), IID_IObjectViewer);
    if (!viewer) return;
    viewer->setObject(nullptr);
    if (m_pServers) viewer->setObject(m_pServers->m_servers.get());
}

// Gives null when there is no tree, nothing is selected or the selected object is not a
// ServerInfo; the class test has to precede the cast.
ServerInfo* DlgServers::selectedServer() const {
    ITreeControl* tree = queryInterfaceOf<ITreeControl>(m_list.get(), IID_ITreeControl);
    Object* picked = tree ? tree->getSelectedObject() : nullptr;
    return picked && ServerInfo::s_class.isKindOf(picked) ? static_cast<ServerInfo*>(picked) : nullptr;
}

// The check for a registry here covers the three handlers, which use m_pServers without testing
// it.
void DlgServers::processAction(int id) {
    if (!m_pServers) return;
    switch (id) {
        case ACTION_ADD: addServer(); break;
        case ACTION_EDIT: editServer(selectedServer()); break;
        case ACTION_REMOVE: removeServer(selectedServer()); break;
        default: break;
    }
}

// A server needs both a name and a location; without either nothing is
// added.
void DlgServers::addServer() {
    SmartObject<DlgServerEntry> entry = makeObject<DlgServerEntry>();
    if (entry->doModal() != IDOK || entry->m_strName.isEmpty() || entry->m_strLocation.isEmpty()) return;
    m_pServers->add(entry->m_strName, entry->m_strLocation);
    refreshList();
}

// An edit that empties the name or the location would leave a server that
// can be neither found nor reached: it changes nothing.
void DlgServers::editServer(ServerInfo* server) {
    if (!server) return;
    // Holds the server while the modal dialog runs, since the argument is a bare pointer taken
    // from the selection.
    SmartObject<ServerInfo> keep(server);
    SmartObject<DlgServerEntry> entry = makeObject<DlgServerEntry>();
    // Set before doModal so that updateData can show the current values in the fields.
    entry->m_strName = server->m_strName;
    entry->m_strLocation = server->m_strLocation;
    if (entry->doModal() != IDOK || entry->m_strName.isEmpty() || entry->m_strLocation.isEmpty()) return;
    m_pServers->update(server, entry->m_strName, entry->m_strLocation);
    refreshList();
}

// Only Yes removes the server.
void DlgServers::removeServer(ServerInfo* server) {
    if (!server) return;
    // Keeps the object alive through the question and its removal from the registry.
    SmartObject<ServerInfo> keep(server);
    String question = String("Are you sure you want to delete ") + server->m_strName + " server?";
    if (globalCodeModule().messageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
    m_pServers->remove(server);
    refreshList();
}

// Each button is placed from the one before it, Cancel from OK and so on down to Remove, so the
// order of the calls matters.
void DlgServers::layout() {
    Dimension margins = m_pForm->getMargins();
    m_pForm->setItemBounds(ITEM_LIST, RectangleOb(margins.getWidth(), margins.getHeight(), LIST_WIDTH, LIST_HEIGHT));
    m_pForm->setDefaultBounds(0, 0, 0, 0);
    m_pForm->alignBelow(1, 0, 4);
    // On a tab of the "Settings" dialog, which brings OK and Cancel of its
    // own, the buttons start where OK would stand.
    if (m_pForm->isItemVisible(1))
        m_pForm->alignBelow(ITEM_ADD, 1, 4);
    else
        m_pForm->setItemBounds(ITEM_ADD, m_pForm->getItemBounds(0));
    m_pForm->alignBelow(ITEM_EDIT, ITEM_ADD, 4);
    m_pForm->alignBelow(ITEM_REMOVE, ITEM_EDIT, 4);
}

// --- DlgServerEntry ------------------------------------------------------------------

DlgServerEntry::DlgServerEntry() {
    m_pForm->setTitle(String("Settings"));
    setFormFont(m_pForm.get());
    m_pForm->addOkCancelButtons();
    m_pForm->addLabel(String("Name:"), 0);
    m_pForm->addTextField(16);
    m_pForm->addLabel(String("URL:"), 0);
    m_pForm->addTextField(16);
    m_pForm->setFocusItem(ITEM_NAME);
}

// Same two directions as in DlgSettings; addServer and editServer read the members once doModal
// has returned.
void DlgServerEntry::updateData(bool save) {
    if (save) {
        m_strName = m_pForm->getText(ITEM_NAME);
        m_strLocation = m_pForm->getText(ITEM_LOCATION);
        return;
    }
    m_pForm->setText(ITEM_NAME, m_strName);
    m_pForm->setText(ITEM_LOCATION, m_strLocation);
}

void DlgServerEntry::layout() { layoutLabelledFields(m_pForm.get(), 2); }

// DlgServerEntry is left out: DlgServers makes it directly with makeObject.
void registerSettingsPageClasses() {
    DlgSettings::registerClass();
    DlgServers::registerClass();
    DlgSettings::s_class.setElementsPerBlock(4);
    DlgServers::s_class.setElementsPerBlock(4);
}
