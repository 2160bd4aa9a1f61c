/*
 * Builds and runs the modal forms that show and edit file-set folders and data files, and the tree
 * in which one of them is picked. A setter copies the model's values into the dialog's own fields,
 * updateData(false) writes the fields to the form, and updateData(true) reads the form back into
 * them. The model itself is not changed here, so callers take the results from the fields. Items
 * are addressed by their position in the form, so the order in which constructors add them must
 * match the ITEM_ constants.
 */
#include "actions/FileSetDialogs.h"

#include "actions/IDirectoryCtrl.h"
#include "filesets/FileSet.h"
#include "larkwin/Forms.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Larkwin.h"
#include "larkwin/Prompts.h"
#include "larkwin/Tree.h"
#include "resources/ProgramResources.h"

LARK_IMPLEMENT_CLASS(DlgFileSet, DialogLayout)
LARK_IMPLEMENT_CLASS(DlgNamedFileSet, DlgFileSet)
LARK_IMPLEMENT_CLASS(DlgDataFile, Win32DialogLayout)
LARK_IMPLEMENT_CLASS(DlgNamedDataFile, DlgDataFile)
LARK_IMPLEMENT_CLASS(DlgBrowseFileSet, DialogLayout)

DlgFileSet::DlgFileSet() : m_pFileSet(nullptr) {
    // Items count from 0 in the order added: the two buttons take 0 and 1, the name label 2 and
    // its field 3 (ITEM_NAME), the path label 4 and its field 5 (ITEM_PATH). An item inserted
    // between them would shift the later constants.
    m_pForm->setTitle(String("Directory Properties"));
    m_pForm->addOkCancelButtons();
    m_pForm->addLabel(String("Name"), 0);
    m_pForm->addTextField(20);
    m_pForm->addLabel(String("Path"), 0);
    m_pForm->addTextField(20);
    // The path is shown, not edited.
    m_pForm->setItemEnabled(ITEM_PATH, false);
}

// Keeps the pointer without taking a reference, so the set must outlive its use through this
// dialog. A null set gives an empty name and path.
void DlgFileSet::setFileSet(FileSet* set) {
    m_pFileSet = set;
    m_strName = set ? set->m_strDirName : String();
    m_strPath = set ? set->getPath() : String();
}

void DlgFileSet::updateData(bool save) {
    if (save) {
        m_strName = m_pForm->getText(ITEM_NAME);
        m_strPath = m_pForm->getText(ITEM_PATH);
        return;
    }
    m_pForm->setText(ITEM_NAME, m_strName);
    m_pForm->setText(ITEM_PATH, m_strPath);
}

void DlgFileSet::layout() {
    m_pForm->setDefaultBounds(2, 0, 0, 0);
    m_pForm->alignRight(ITEM_NAME, 2, 1);
    m_pForm->alignBelow(4, 2, 8);
    m_pForm->alignBelow(ITEM_PATH, ITEM_NAME, 8);
    m_pForm->setDefaultBounds(0, -4, 0, 0);
    m_pForm->alignBelow(1, 0, 4);
}

// The base constructor has already added items 0 to 5, so this button becomes item 6.
DlgNamedFileSet::DlgNamedFileSet() { m_pForm->addButton(String("Browse..."), false, ITEM_BROWSE); }

void DlgNamedFileSet::layout() {
    // The base layout runs first because it places item 1, under which the Browse button is then
    // aligned.
    DlgFileSet::layout();
    m_pForm->alignBelow(ITEM_BROWSE, 1, 4);
}

// Browse: a chosen directory becomes the path at once; Cancel keeps it.
void DlgNamedFileSet::processAction(int id) {
    if (id != ITEM_BROWSE) return;
    DirDialog dialog(m_strPath);
    if (dialog.doModal() != 1) return;
    // The name typed so far is taken from the form first, since updateData(false) below rewrites
    // both text fields and would otherwise put the old name back.
    m_strName = m_pForm->getText(ITEM_NAME);
    m_strPath = dialog.getFolder();
    // Writing the new path to the form also matters for a later save, which reads the path from
    // that field and not from m_strPath.
    updateData(false);
}

DlgDataFile::DlgDataFile()
    : Win32DialogLayout(kFilePropertiesDialogId), m_pModified(nullptr), m_pCreated(nullptr), m_nSize(0),
      m_bReadOnly(false), m_bHidden(false), m_bArchive(false) {}

DlgDataFile::~DlgDataFile() {
    if (m_pModified) m_pModified->Release();
    if (m_pCreated) m_pCreated->Release();
}

namespace FileSetDialogsLocal {
namespace {

// Takes over the reference held by value instead of adding one, and releases the date held before.
// The field therefore owns exactly one count, which the destructor gives back, and setDataFile can
// run again on the same dialog.
void keepDate(Date*& field, SmartObject<Date> value) {
    if (field) field->Release();
    field = value.detach();
}

}  // namespace
}  // namespace FileSetDialogsLocal

// A null file changes nothing. When there is no file information, the name and folder are set but
// the dates, size and attributes stay as they were, which in a fresh dialog means null, 0 and
// false.
void DlgDataFile::setDataFile(DataFile* file) {
    if (!file) return;
    m_strName = file->m_strFileName;
    m_strFolder = file->getParentPath();
    FileFindPtr info = file->getFileInfo();
    if (!info) return;
    FileSetDialogsLocal::keepDate(m_pModified, info->getLastWriteTime());
    FileSetDialogsLocal::keepDate(m_pCreated, info->getCreationTime());
    m_nSize = static_cast<int32_t>(info->getLength());
    m_bReadOnly = info->hasAttribute(0x01);
    m_bHidden = info->hasAttribute(0x02);
    m_bArchive = info->hasAttribute(0x20);
}

void DlgDataFile::updateData(bool save) {
    // Dates and size are display only, so saving does not read them back.
    if (save) {
        m_strName = m_pForm->getText(ITEM_NAME);
        m_strFolder = m_pForm->getText(ITEM_FOLDER);
        m_bReadOnly = m_pForm->getBoolean(ITEM_READ_ONLY);
        m_bHidden = m_pForm->getBoolean(ITEM_HIDDEN);
        m_bArchive = m_pForm->getBoolean(ITEM_ARCHIVE);
        return;
    }
    m_pForm->setText(ITEM_NAME, m_strName);
    m_pForm->setText(ITEM_FOLDER, m_strFolder);
    m_pForm->setBoolean(ITEM_READ_ONLY, m_bReadOnly);
    m_pForm->setBoolean(ITEM_HIDDEN, m_bHidden);
    m_pForm->setBoolean(ITEM_ARCHIVE, m_bArchive);
    // A file not yet made on the disk (a new file being named) has no dates,
    // and a file system that keeps no birth time none of creation: those
    // fields stay empty rather than show the template's placeholders.
    m_pForm->setText(ITEM_MODIFIED, m_pModified ? m_pModified->toString() : String());
    // The creation date needs the modification date as well: with m_pCreated set but m_pModified
    // null, both fields are empty.
    m_pForm->setText(ITEM_CREATED, m_pModified && m_pCreated ? m_pCreated->toString() : String());
    m_pForm->setText(ITEM_SIZE, String::valueOf(m_nSize));
}

DlgBrowseFileSet::DlgBrowseFileSet() : m_bShowFiles(true), m_pRoot(nullptr), m_pSelection(nullptr) {
    m_pForm->setTitle(String("Browse"));
    m_pForm->addOkCancelButtons();
    // The viewer is made by its class name and reached only through queried interfaces, so this
    // code does not depend on its concrete type. Added after the two buttons, it becomes item 2
    // (ITEM_TREE).
    m_tree = globalRuntime()->createObject(String("FileSetTreeViewer"));
    if (Component* tree = queryInterfaceOf<Component>(m_tree.get(), IID_Component)) {
        m_pForm->addComponent(tree);
        m_pForm->setBorder(tree);
    }
}

void DlgBrowseFileSet::setRoot(Object* root, bool showFiles) {
    m_pRoot = root;
    m_bShowFiles = showFiles;
    // The control learns whether to show files before it is given the root, so the setting is in
    // place when setObject runs.
    if (IDirectoryCtrl* control = queryInterfaceOf<IDirectoryCtrl>(m_tree.get(), IID_IDirectoryCtrl))
        control->setShowFiles(showFiles);
    if (IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(m_tree.get(), IID_IObjectViewer))
        viewer->setObject(root);
}

void DlgBrowseFileSet::setSelection(Object* selection) {
    m_pSelection = selection;
    // A null selection clears the field only; what the tree shows is left alone.
    if (!selection) return;
    if (IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(m_tree.get(), IID_IObjectViewer))
        viewer->revealObject(selection);
}

// Only saving reads the tree: the picked object, or null when files are
// shown and the pick is not a file.
void DlgBrowseFileSet::updateData(bool save) {
    if (!save) return;
    ITreeControl* tree = queryInterfaceOf<ITreeControl>(m_tree.get(), IID_ITreeControl);
    // Row -1 stands for no tree as well as no pick, so the next line touches tree only when it
    // exists.
    int row = tree ? tree->getSelectedRow() : -1;
    Object* picked = row >= 0 ? tree->getRowObject(row) : nullptr;
    // With files shown, picking a folder gives null; with files hidden, the picked object is kept
    // whatever its class.
    if (m_bShowFiles && picked && !DataFile::s_class.isKindOf(picked)) picked = nullptr;
    m_pSelection = picked;
}

void DlgBrowseFileSet::layout() {
    Dimension margins = m_pForm->getMargins();
    m_pForm->setItemBounds(ITEM_TREE, RectangleOb(margins.getWidth(), margins.getHeight(), 240, 160));
    m_pForm->setDefaultBounds(0, -10, 0, 0);
    m_pForm->alignBelow(1, 0, 4);
}

void registerFileSetDialogClasses() {
    // Each class is registered before its s_class is configured, and DlgFileSet and DlgDataFile
    // before the classes derived from them.
    DlgBrowseFileSet::registerClass();
    DlgBrowseFileSet::s_class.setElementsPerBlock(4);
    DlgBrowseFileSet::s_class.setSchema(1);
    DlgFileSet::registerClass();
    DlgNamedFileSet::registerClass();
    DlgDataFile::registerClass();
    DlgNamedDataFile::registerClass();
    DlgFileSet::s_class.setElementsPerBlock(4);
    DlgNamedFileSet::s_class.setElementsPerBlock(4);
    DlgDataFile::s_class.setElementsPerBlock(4);
    DlgNamedDataFile::s_class.setElementsPerBlock(4);
}
