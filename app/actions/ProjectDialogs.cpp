/*
 * Moves the properties of a project folder or a file link into dialog members and on to controls,
 * and back again, without writing to the project or link itself. A caller runs init first, which
 * fills the members; updateData(false) then paints the controls from them and updateData(true)
 * reads the controls back. The browse actions reuse that pair around a picker, so text typed but
 * not yet stored survives the repaint. validateData looks at the controls directly and compares
 * the name with the siblings loaded in the parent. browseArchiveTree is the archive picker both
 * dialogs share.
 */
#include "actions/ProjectDialogs.h"

#include "actions/FileSetDialogs.h"
#include "actions/FileSetActions.h"
#include "core/Module.h"
#include "resources/ProgramModule.h"
#include "io/Path.h"
#include "larkwin/Prompts.h"
#include "lang/Runtime.h"
#include "resources/ProgramResources.h"
#include "revisions/workspace/Project.h"

LARK_IMPLEMENT_CLASS(DlgProject, Win32DialogLayout)
LARK_IMPLEMENT_CLASS(DlgSourceFile, Win32DialogLayout)

namespace ProjectDialogsLocal {
namespace {

const char* const kNameMissing = "You must specify a unique name";

void tell(const char* message) { globalCodeModule().messageBox(String(message)); }

// Whether a list holds a node other than self whose name matches, ignoring
// case: two such names would be taken for one by the user.
bool holdsOtherNamed(LinkedListObject* list, const String& name, const Object* self) {
    // getNext hands back the current entry and moves pos on, so pos turns null after the last
    // entry and ends the loop. A null list counts as empty. With a sibling "Docs", the name "docs"
    // is a match; the node's own entry is passed over, so keeping a name unchanged is no clash.
    for (__Position* pos = list ? list->getFirstEntry() : nullptr; pos;) {
        Object* child = list->getNext(pos);
        if (child && child != self && child->toString().equalsIgnoreCase(name)) return true;
    }
    return false;
}

// Takes over the reference held by value: the old date is released first, then detach moves the
// new one into the field without a further count. The destructor gives that count back, and a
// repeated init does not leak the earlier date.
void keepDate(Date*& field, SmartObject<Date> value) {
    if (field) field->Release();
    field = value.detach();
}

// Files and folders get their root-relative path from different classes, so the kind is tested
// before each cast. Null or a node of another kind gives an empty string.
String rootPathOf(Object* node) {
    if (node && DataFile::s_class.isKindOf(node)) return static_cast<DataFile*>(node)->getRootRelativePath();
    if (node && FileSet::s_class.isKindOf(node)) return static_cast<FileSet*>(node)->getRootRelativePath();
    return String();
}

}  // namespace
}  // namespace ProjectDialogsLocal

// --- Folder Properties ----------------------------------------------------------

DlgProject::DlgProject() : Win32DialogLayout(kFolderPropertiesDialogId), m_pProject(nullptr) {}

void DlgProject::init(Project* project) {
    m_pProject = project;
    if (!project) return;
    m_strName = project->toString().isEmpty() ? String("New Folder") : project->toString();
    m_strPath = project->getPath();
    m_strDescription = project->m_strDescription;
    m_strArchivePath = project->getArchivePath();
}

void DlgProject::updateData(bool save) {
    if (save) {
        m_strName = getText(ITEM_NAME);
        m_strPath = getText(ITEM_PATH);
        m_strDescription = getText(ITEM_DESCRIPTION);
        m_strArchivePath = getText(ITEM_ARCHIVE_PATH);
        return;
    }
    setText(ITEM_NAME, m_strName);
    setText(ITEM_PATH, m_strPath);
    setText(ITEM_DESCRIPTION, m_strDescription);
    setText(ITEM_ARCHIVE_PATH, m_strArchivePath);
}

// Reads the name from the control, not from m_strName, which may still hold the value from before
// the user's typing.
bool DlgProject::validateData() {
    String name = getText(ITEM_NAME);
    if (name.isEmpty()) {
        ProjectDialogsLocal::tell(ProjectDialogsLocal::kNameMissing);
        return false;
    }
    // A project without a parent has no siblings to clash with, so only the empty-name test
    // applies to it.
    FileSet* parent = m_pProject ? m_pProject->getParent() : nullptr;
    if (parent && ProjectDialogsLocal::holdsOtherNamed(parent->getLoadedFileSets(), name, m_pProject)) {
        ProjectDialogsLocal::tell("Folder with the same name already exists");
        return false;
    }
    return true;
}

void DlgProject::processAction(int id) {
    if (!m_pProject) return;
    if (id == ACTION_PATH) {
        // Reads the controls before the folder picker opens, so that it starts at the path now
        // typed and the other edits are in the members when everything is repainted.
        updateData(true);
        DirDialog dialog(m_strPath);
        if (dialog.doModal() != 1) return;
        m_strPath = dialog.getFolder();
        updateData(false);
    } else if (id == ACTION_BROWSE) {
        Object* picked = browseArchiveTree(m_pProject->getServer(), m_pProject->getArchiveSet(false), false);
        if (!picked) return;
        // Only after a pick are the controls read; a cancelled browse leaves members and controls
        // as they were. The archive path must be set after this read, which would otherwise
        // overwrite it with the old text.
        updateData(true);
        m_strArchivePath = ProjectDialogsLocal::rootPathOf(picked);
        updateData(false);
    }
}

// --- File Link Properties -------------------------------------------------------

DlgSourceFile::DlgSourceFile()
    : Win32DialogLayout(kFileLinkPropertiesDialogId), m_pFile(nullptr), m_pModified(nullptr), m_pCreated(nullptr),
      m_nSize(-1), m_bReadOnly(false), m_bHidden(false), m_bArchive(false) {}

DlgSourceFile::~DlgSourceFile() {
    if (m_pModified) m_pModified->Release();
    if (m_pCreated) m_pCreated->Release();
}

void DlgSourceFile::init(SourceFile* file) {
    m_pFile = file;
    if (!file) return;
    m_strName = file->m_strName.isEmpty() ? String("New File") : file->m_strName;
    m_strFileName = file->m_strFileName;
    m_strDescription = String();
    m_strPath = file->getParentPath();
    m_strStatus = SourceFile::getStatusText(file->getStatus());
    m_strArchivePath = file->getArchivePath();
    // The file system is asked only when the working file exists. Otherwise info stays null, and
    // known guards each later use of it: the dates keep their former values, and the three
    // attribute flags become false.
    FileFindPtr info = file->exists() ? file->getFileInfo() : FileFindPtr();
    bool known = info.get() != nullptr;
    if (known) {
        ProjectDialogsLocal::keepDate(m_pModified, info->getLastWriteTime());
        ProjectDialogsLocal::keepDate(m_pCreated, info->getCreationTime());
        m_nSize = static_cast<int32_t>(info->getLength());
    }
    // The masks are the Win32 attribute bits: 0x01 read-only, 0x02 hidden, 0x20 archive. A file
    // with attributes 0x21 therefore checks the first and third boxes.
    m_bReadOnly = known && info->hasAttribute(0x01);
    m_bHidden = known && info->hasAttribute(0x02);
    m_bArchive = known && info->hasAttribute(0x20);
    for (int item : {ITEM_READ_ONLY, ITEM_HIDDEN, ITEM_ARCHIVE}) setEnabled(item, known);
}

// Saving skips the dates, the size and the status, which are for display only. m_strFileName has
// no control of its own, so neither direction touches it; only init and the file browse set it.
void DlgSourceFile::updateData(bool save) {
    if (save) {
        m_strName = getText(ITEM_NAME);
        m_strPath = getText(ITEM_PATH);
        m_bReadOnly = getBoolean(ITEM_READ_ONLY);
        m_bHidden = getBoolean(ITEM_HIDDEN);
        m_bArchive = getBoolean(ITEM_ARCHIVE);
        m_strDescription = getText(ITEM_DESCRIPTION);
        m_strArchivePath = getText(ITEM_ARCHIVE_PATH);
        return;
    }
    setText(ITEM_NAME, m_strName);
    setText(ITEM_PATH, m_strPath);
    setBoolean(ITEM_READ_ONLY, m_bReadOnly);
    setBoolean(ITEM_HIDDEN, m_bHidden);
    setBoolean(ITEM_ARCHIVE, m_bArchive);
    setText(ITEM_DESCRIPTION, m_strDescription);
    setText(ITEM_ARCHIVE_PATH, m_strArchivePath);
    setText(ITEM_MODIFIED, m_pModified ? m_pModified->toString() : String());
    setText(ITEM_CREATED, m_pCreated ? m_pCreated->toString() : String());
    // A negative size means unknown and shows as blank, which keeps it apart from an empty file,
    // shown as 0.
    setText(ITEM_SIZE, m_nSize < 0 ? String() : String::valueOf(m_nSize));
    setText(ITEM_STATUS, m_strStatus);
}

bool DlgSourceFile::validateData() {
    String name = getText(ITEM_NAME);
    if (name.isEmpty()) {
        ProjectDialogsLocal::tell(ProjectDialogsLocal::kNameMissing);
        return false;
    }
    FileSet* parent = m_pFile ? m_pFile->getParent() : nullptr;
    // Passing the link as self lets it keep its own name; the comparison covers just the files the
    // parent has loaded.
    if (parent && ProjectDialogsLocal::holdsOtherNamed(parent->getLoadedFiles(), name, m_pFile)) {
        ProjectDialogsLocal::tell("File with the same name already exists");
        return false;
    }
    return true;
}

void DlgSourceFile::processAction(int id) {
    if (id == ACTION_BROWSE_FILE) {
        SmartObject<Object> made = globalRuntime()->createObject(String("JFileDialog"));
        FileDialog* dialog = queryInterfaceOf<FileDialog>(made, IID_FileDialog);
        if (!dialog) return;
        // The typed path has to be in m_strPath before it is given to the file dialog as its
        // starting directory.
        updateData(true);
        dialog->setFilter(NamedFileSetObjectActions::getAddFilesFilter());
        dialog->setFile(m_strFileName);
        dialog->setDirectory(m_strPath);
        dialog->show();
        String chosen = dialog->getPath();
        // An empty path means nothing was chosen. The members then merely equal the controls, so
        // no repaint is needed.
        if (chosen.isEmpty()) return;
        // Choosing main.c makes both the file name and the link's name "main.c", replacing a name
        // typed earlier, while the path receives only the directory.
        m_strFileName = Path::getFileName(chosen);
        m_strName = m_strFileName;
        m_strPath = dialog->getDirectory();
        updateData(false);
    } else if (id == ACTION_BROWSE_ARCHIVE && m_pFile) {
        Project* project = m_pFile->getProject();
        // A link outside any project passes a null root, for which the browse returns null at
        // once. Files are shown here because a link points at a single archive, whereas a folder's
        // browse shows folders only.
        Object* picked = browseArchiveTree(project ? project->getServer() : nullptr, m_pFile->getArchive(), true);
        if (!picked) return;
        updateData(true);
        m_strArchivePath = ProjectDialogsLocal::rootPathOf(picked);
        updateData(false);
    }
}

Object* browseArchiveTree(RootArchiveSet* root, Object* current, bool showFiles) {
    if (!root) return nullptr;
    SmartObject<DlgBrowseFileSet> dialog = makeObject<DlgBrowseFileSet>();
    dialog->setRoot(root, showFiles);
    dialog->setSelection(current);
    // Cancel gives null, and so does OK with nothing selected, so callers need a single null test.
    if (dialog->doModal() != 1) return nullptr;
    return dialog->m_pSelection;
}

void registerProjectDialogClasses() {
    DlgProject::registerClass();
    DlgProject::s_class.setElementsPerBlock(4);
    DlgSourceFile::registerClass();
    DlgSourceFile::s_class.setElementsPerBlock(4);
}
