/*
 * Carries out what the user can do with files, file links, folders and virtual folders: it
 * supplies their names, rows, children, menus and command states and runs their commands. A
 * command id is looked up first in the handler's table of methods; the file and folder handlers
 * then try it as the name of an action, which the dispatcher runs. Outcomes travel back through
 * the context, as the consumed mark and as flags saying that a node was removed, that its children
 * changed or that a dialog was cancelled. Commands for other objects go out on a copy of the
 * context with its flags cleared. Registration binds one static handler to each node class.
 */
#include "actions/FileSetActions.h"

#include "actions/ActionMenus.h"
#include "actions/ActionRegistry.h"
#include "actions/BackgroundWork.h"
#include "actions/FileListActions.h"
#include "actions/FileSetDialogs.h"
#include "actions/FileWork.h"
#include "actions/FormatActions.h"
#include "filesets/FileType.h"
#include "actions/ObjectActions.h"
#include "resources/ProgramModule.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileLists.h"
#include "filesets/FileSet.h"
#include "filesets/FolderDescent.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "io/Path.h"
#include "larkwin/Events.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "props/ObjectValue.h"

namespace FileSetActionsLocal {
namespace {

// The answer of a message box for Yes. Callers of ask compare with this value alone, so No and
// Cancel both leave things as they are.
constexpr int kYes = 6;
constexpr uint32_t kYesNoCancel = 3;
constexpr int kFolderImage = 0;
constexpr int kOpenFolderImage = 1;
constexpr int kWritableFileImage = 3;
constexpr int kReadOnlyFileImage = 4;
constexpr int kDriveImage = 11;

DataFile* dataFileOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && DataFile::s_class.isKindOf(object) ? static_cast<DataFile*>(object) : nullptr;
}

FileSet* fileSetOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && FileSet::s_class.isKindOf(object) ? static_cast<FileSet*>(object) : nullptr;
}

// False for a null file and for one without a known type, so the result of dataFileOf can be
// passed in unchecked.
bool isTextFile(DataFile* file) {
    FileType* type = file ? getFileType(file) : nullptr;
    return type && type->m_isText;
}

int ask(const String& question) { return globalCodeModule().messageBox(question, kYesNoCancel); }

void tell(const String& message) { globalCodeModule().messageBox(message); }

// Runs a command on another object with this context's settings; the copy's
// flags are answered.
int runOn(Object* object, ObjectActionContext* ctx, int command) {
    ObjectActionContext copy(object, *ctx);
    // Cleared so that the answer holds what this command sets and not marks already on the
    // caller's context. newFile depends on this when it looks for kConsumed and kCancelled.
    // Without a dispatcher the answer is 0, which reads as "not consumed".
    copy.m_flags = 0;
    return ctx->m_pActions ? ctx->m_pActions->performCommand(&copy, command) : 0;
}

// A null filter lets every child through. Children are added behind what out already holds and in
// their old order, so the order of two calls is the order of the two groups.
void appendAccepted(VectorObject* out, VectorObject* children, FileFilter* filter) {
    for (int i = 0; i < children->size(); ++i) {
        Object* child = static_cast<Object*>(children->get(i));
        if (!filter || filter->accept(child)) out->add(child);
    }
}

SmartObject<Object> emptyCell() {
    // One shared empty string, detached from its smart pointer so that it lives on after this
    // call; cells with nothing to show refer to it instead of making their own.
    static ObjectString* s_empty = makeObject<ObjectString>(String()).detach();
    return SmartObject<Object>(s_empty);
}

// A missing date becomes the empty cell rather than no cell, so the cells after it keep their
// columns.
SmartObject<Object> dateCell(SmartObject<Date> date) {
    if (!date) return emptyCell();
    return SmartObject<Object>(date.get());
}

// A name the user gave a node: refused with a message when it is unusable.
bool acceptName(const String& name) { return checkNewNodeName(name); }

}  // namespace
}  // namespace FileSetActionsLocal

// Runs three tests in order and shows the message of the first that fails. A name of blanks stops
// at the first, "a/b" at the second, and what isValidNodeName refuses at the third. Trimming
// serves the emptiness test alone: the name itself is not changed, so callers store it with the
// blanks the user typed around it.
bool checkNewNodeName(const String& name) {
    if (name.trim().isEmpty()) {
        FileSetActionsLocal::tell(String("A name is required."));
        return false;
    }
    if (name.indexOf('/') >= 0 || name.indexOf('\\') >= 0) {
        FileSetActionsLocal::tell(String("The name ") + name + String(" may not contain / or \\."));
        return false;
    }
    if (!isValidNodeName(name)) {
        FileSetActionsLocal::tell(String("The name ") + name + String(" is not allowed."));
        return false;
    }
    return true;
}

// --- Shared ------------------------------------------------------------------

template <class Owner>
String FileNodeActions<Owner>::getActionName(int command) const {
    // The table's keys are pointers, so the id is widened to pointer size and used as a pointer
    // value without ever being followed. putNames makes the same conversion, and the two must stay
    // alike or no name would be found.
    return m_actionNames.get(reinterpret_cast<void*>(static_cast<intptr_t>(command)));
}

// False means that the id has no action name or that there is no dispatcher; the context is then
// untouched, and a caller can try another meaning of the id. True says that the action was run,
// not that it succeeded, since the result of runAction is not looked at.
template <class Owner>
bool FileNodeActions<Owner>::runFileAction(ObjectActionContext* ctx, int command) {
    String name = getActionName(command);
    if (name.isEmpty() || !ctx->m_pActions) return false;
    {
        CursorHelper wait = globalCodeModule().setWaitCursor();
        // A build's and a run's lines belong in the window's log, under an
        // entry of their own.
        bool logged = command == kCommandBuild || command == kCommandRun;
        ctx->m_pActions->runAction(name, ctx->m_pObject, logged, nullptr);
    }
    ctx->setConsumed();
    return true;
}

namespace FileSetActionsLocal {
namespace {

template <class Table>
void putNames(Table& table, std::initializer_list<std::pair<int, const char*>> pairs) {
    for (const auto& pair : pairs)
        table.put(reinterpret_cast<void*>(static_cast<intptr_t>(pair.first)), String(pair.second));
}

}  // namespace
}  // namespace FileSetActionsLocal

// --- Data files --------------------------------------------------------------

DataFileObjectActions::DataFileObjectActions() : FileNodeActions(false) {
    // kCommandFormat stands in both tables. performCommand asks m_commands first, so a file is
    // formatted by formatFile and not through the action name. A command added here needs an entry
    // in one of the two tables, or performCommand does nothing with it.
    m_commands.setOwner(this);
    m_commands.put(kCommandProperties, &DataFileObjectActions::showProperties);
    m_commands.put(kCommandDeleteFile, &DataFileObjectActions::deleteFile);
    m_commands.put(kCommandMakeWritable, &DataFileObjectActions::makeWritable);
    m_commands.put(kCommandMakeReadOnly, &DataFileObjectActions::makeReadOnly);
    m_commands.put(kCommandViewDetached, &DataFileObjectActions::viewDetached);
    m_commands.put(kCommandViewDecompressed, &DataFileObjectActions::viewDecompressed);
    m_commands.put(kCommandFormat, &DataFileObjectActions::formatFile);
    FileSetActionsLocal::putNames(m_actionNames, {{kCommandNotepad, "notepad"},
                             {kCommandFormat, "format"},
                             {kCommandSaveParseFile, "writeCacheObject"},
                             {kCommandBuild, "build"},
                             {kCommandClean, "clean"},
                             {kCommandRun, "run"},
                             {kCommandCompress, "compress"},
                             {kCommandConvert, "convert"},
                             {kCommandGzip, "gzip"}});
}

// Shared by the handlers of files and of links. An entry in the modified list adds a star, so
// "a.c" reads "a.c *" until it leaves that list. An object that is not a data file goes by its own
// text, and a missing context or object gives an empty name.
String dataFileName(ObjectActionContext* ctx) {
    if (!ctx || !ctx->m_pObject) return String();
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    String name = file ? file->getDisplayName() : ctx->m_pObject->toString();
    ModifiedFiles* modified = ctx->m_pActions ? ctx->m_pActions->getModifiedFiles() : nullptr;
    if (modified && modified->indexOf(ctx->m_pObject) >= 0) name = name + String(" *");
    return name;
}

void DataFileObjectActions::getName(String& name, ObjectActionContext* ctx) {
    if (ctx->m_pObject) name = dataFileName(ctx);
}

VectorObject* DataFileObjectActions::getColumnTitles() {
    // Made on the first call and kept, so callers share one vector and must not change it. The
    // order of the titles is the order in which getRow adds its cells; a new column has to be put
    // in both at the same place.
    static VectorObject* s_titles = nullptr;
    if (!s_titles) {
        s_titles = makeObject<VectorObject>().detach();
        for (const char* title : {"Name", "Diff", "Size", "Type", "Modified", "Created"})
            s_titles->add(makeObject<ObjectString>(String(title)).get());
    }
    return s_titles;
}

void DataFileObjectActions::getColumnNames(SmartObject<VectorObject>& result, ObjectActionContext*) {
    result = SmartObject<VectorObject>(getColumnTitles());
}

void DataFileObjectActions::getProperties(SmartObject<VectorObject>& result, ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    if (!file) return;
    FileFindPtr info = file->getFileInfo();
    result = makeObject<VectorObject>();
    result->add(makeObject<ObjectPropString>(String("Name"), file->getDisplayName()).get());
    result->add(makeObject<ObjectPropInt>(String("Diff"), file->getStatus()).get());
    // Name and status come from the node itself, while size and dates need the file information.
    // Without it the list ends after the first two properties.
    if (!info) return;
    result->add(makeObject<ObjectPropInt>(String("Size"), static_cast<int32_t>(info->getLength())).get());
    result->add(makeObject<ObjectPropDate>(String("Modified"), info->getLastWriteTime().get()).get());
    result->add(makeObject<ObjectPropDate>(String("Created"), info->getCreationTime().get()).get());
}

void DataFileObjectActions::getRow(SmartObject<Object>& result, ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    if (!file) return;
    FileFindPtr info = file->getFileInfo();
    SmartObject<VectorObject> row = makeObject<VectorObject>();
    row->add(makeObject<ObjectString>(file->getDisplayName()).get());
    row->add(makeObject<Integer>(file->getStatus()).get());
    // A file without information gets a row of two cells, name and status; the other four columns
    // are left out together.
    if (info) {
        row->add(makeObject<Integer>(static_cast<int32_t>(info->getLength())).get());
        // Holds the place of the "Type" column. Without it the two dates would move one column to
        // the left, under "Type" and "Modified".
        row->add(FileSetActionsLocal::emptyCell().get());
        row->add(FileSetActionsLocal::dateCell(info->getLastWriteTime()).get());
        row->add(FileSetActionsLocal::dateCell(info->getCreationTime()).get());
    }
    result = SmartObject<Object>(row.get());
}

// Asked at every painting of the file's row, also while the worker parses
// the file: the program's registry answers without taking a reference.
bool DataFileObjectActions::hasChildren(ObjectActionContext* ctx) {
    IActionRegistry* registry = ctx->m_pActions ? ctx->m_pActions->getActionRegistry() : nullptr;
    if (!registry || !FileSetActionsLocal::dataFileOf(ctx)) return false;
    if (auto* own = dynamic_cast<ActionRegistryImpl*>(registry)) return own->hasCachedObject(String("parse"), ctx);
    SmartObject<Object> cached;
    // Another kind of registry is asked for the object itself, which is let go again on return.
    // Either way a file has children here once a parse of it is cached; no parse is started to
    // answer the question.
    registry->getCachedObject(cached, String("parse"), ctx);
    return cached.get() != nullptr;
}

// The parse runs on a copy of the context: it marks its context consumed,
// and whether the file's node is filled is for the parsed structure to say
// (a gzip file's parse result has nothing to show, so the file shows its
// own properties). A big file's parse, or one that reads the files beside
// it, is made on the worker as the file's viewer makes it, so opening the
// file's node in a tree keeps the window live.
SmartObject<Object> DataFileObjectActions::parseResult(ObjectActionContext* ctx) {
    SmartObject<Object> result;
    IActionRegistry* registry = ctx->m_pActions ? ctx->m_pActions->getActionRegistry() : nullptr;
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    // An empty result stands for a missing registry, an object that is not a data file, or a parse
    // that gave nothing. Both callers treat these alike and leave their context unmarked.
    if (!registry || !file) return result;
    if (fileActionRunsOnWorker("parse", file)) return runFileWork(ctx->m_pActions, "parse", file);
    ObjectActionContext parsing(ctx->m_pObject, *ctx);
    registry->performAction(result, String("parse"), &parsing);
    return result;
}

// Shows the children of the parsed structure as those of the file: the copy is aimed at the parse
// result and goes through the dispatcher again, where the handler for that structure answers.
// m_pActions needs no test here, because parseResult gives nothing without it.
void DataFileObjectActions::getChildren(SmartObject<VectorObject>& result, ObjectActionContext* ctx) {
    SmartObject<Object> parsed = parseResult(ctx);
    if (!parsed) return;
    ctx->setConsumed();
    ObjectActionContext copy(parsed.get(), *ctx);
    copy.m_flags = 0;
    result = ctx->m_pActions->getChildren(&copy);
}

void DataFileObjectActions::expandNode(ObjectActionContext* ctx, ObjectTree* tree, ObjectTree::Node node) {
    SmartObject<Object> parsed = parseResult(ctx);
    if (!parsed) return;
    // The mark waits for expandNode to report that it filled the node, whereas getChildren sets it
    // as soon as there is a parse result. A parse with nothing to show therefore leaves the
    // context unconsumed.
    if (ctx->m_pActions->expandNode(parsed.get(), tree, node, ctx->m_pFilter)) ctx->setConsumed();
}

void DataFileObjectActions::addDataFileAttributeMenuItems(Menu* menu) {
    MenuHelper helper(menu);
    helper.addItem(String("Make Writable"), kCommandMakeWritable);
    helper.addItem(String("Make Read Only"), kCommandMakeReadOnly);
}

void DataFileObjectActions::addStandardMenuSection(Menu* menu) {
    addStandardMenuItems(menu, kMenuWithProperties);
    menu->addSeparator();
}

// Build, Run, Go and View Decompressed are left out when their state is 0, while Format, Clean and
// Notepad depend on the file being text. Go has no entry among the action names, so its state is
// asked as that of a command, with the id passed as text.
void DataFileObjectActions::buildDataFileMenu(Menu* menu, ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    ObjectActions* actions = ctx->m_pActions;
    bool text = FileSetActionsLocal::isTextFile(file);
    MenuHelper helper(menu);
    if (text) helper.addItem(String("Format..."), kCommandFormat);
    helper.addItem(String("Save Parse File"), kCommandSaveParseFile);
    helper.addSeparator();
    if (actions && actions->getActionState(ctx, String("build")) != 0) helper.addItem(String("Build"), kCommandBuild);
    if (actions && actions->getActionState(ctx, String("run")) != 0) helper.addItem(String("Run"), kCommandRun);
    if (actions && actions->getCommandState(ctx, String::valueOf(static_cast<int>(kCommandGo))) != 0)
        helper.addItem(String("Go\tF5"), kCommandGo);
    if (text) {
        helper.addItem(String("Clean"), kCommandClean);
        helper.addItem(String("View With Notepad"), kCommandNotepad);
    }
    helper.addSeparator();
    if (actions && actions->getActionState(ctx, String("decompress")) != 0)
        helper.addItem(String("View Decompressed"), kCommandViewDecompressed);
    helper.addItem(String("Create Gzip..."), kCommandGzip);
}

void DataFileObjectActions::getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    if (!file) return;
    MenuHelper helper;
    helper.newPopup();
    Menu* menu = helper.getMenu();
    FileSet* parent = file->getParent();
    // The items that change the file need a parent folder that is not read only, so a file without
    // a parent lacks them too.
    if (parent && !parent->isReadOnly()) {
        helper.addItem(String("Delete"), kCommandDeleteFile);
        addDataFileAttributeMenuItems(menu);
        helper.addSeparator();
    }
    addStandardMenuSection(menu);
    SmartObject<Menu> tools = helper.addMenu(String("Tools"));
    buildDataFileMenu(tools.get(), ctx);
    updateMenuStates(menu, ctx);
    ctx->setConsumed();
    result = SmartObject<Menu>(menu);
}

int DataFileObjectActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    int id = Integer::parseInt(command);
    // Has to come before the table test: Format is in m_commands as well, and that test would give
    // 1 for a binary file. A text file gives 1 here and another file 3. Ids with neither a method
    // nor this special case take the state of their named action.
    if (id == kCommandFormat) return FileSetActionsLocal::isTextFile(FileSetActionsLocal::dataFileOf(ctx)) ? 1 : 3;
    if (m_commands.contains(id)) return 1;
    return ctx->m_pActions ? ctx->m_pActions->getActionState(ctx, getActionName(id)) : 0;
}

void DataFileObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    if (!file) return;
    ctx->setConsumed();
    // A missing file takes the read-only image without a look at its type. For an existing one the
    // type's own image wins; -1 means that the type has none, and then a read-only file shows
    // image 4 and a writable one image 3.
    if (!file->exists()) {
        index = FileSetActionsLocal::kReadOnlyFileImage;
        return;
    }
    int typed = getFileTypeImageIndex(getFileType(file));
    index = typed != -1 ? typed : file->isReadOnly() ? FileSetActionsLocal::kReadOnlyFileImage : FileSetActionsLocal::kWritableFileImage;
}

void DataFileObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    if (m_commands.invoke(command, ctx)) return;
    runFileAction(ctx, command);
}

void DataFileObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    // The keys go through the dispatcher and not straight to the methods below, so without one
    // they do nothing.
    if (!event || !ctx->m_pActions) return;
    int key = event->getKeyCode();
    if (key == kKeyEnter)
        ctx->m_pActions->performCommand(ctx, kCommandProperties);
    else if (key == kKeyDelete)
        ctx->m_pActions->performCommand(ctx, kCommandDeleteFile);
}

// Renames from the dialog unless cancelled; an unusable name changes nothing.
void DataFileObjectActions::showProperties(ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    if (!file) return;
    SmartObject<DlgDataFile> dialog = makeObject<DlgDataFile>();
    dialog->setDataFile(file);
    // The caller that made the file for this dialog takes it back.
    if (dialog->doModal() == 2) {
        // This flag tells a cancelled dialog from a confirmed one; newFile reads it to decide
        // whether the new file stays.
        ctx->m_flags |= ObjectActionContext::kCancelled;
        return;
    }
    // An unchanged name skips both the check and the rename, so confirming the dialog on a file
    // whose present name acceptName would refuse brings up no message.
    if (dialog->m_strName.equals(file->m_strFileName)) return;
    if (!FileSetActionsLocal::acceptName(dialog->m_strName)) return;
    file->rename(dialog->m_strName);
}

// True only when the user said Yes and neither the clean nor the delete threw. It does not touch
// the tree: taking the node out of its folder is left to deleteFile, which does so on a true
// answer.
bool DataFileObjectActions::confirmDeleteFile(DataFile* file, ObjectActions* actions) {
    if (!file) return false;
    if (FileSetActionsLocal::ask(String("Are you sure you want to delete the ") + file->getPath() + String(" ?")) != FileSetActionsLocal::kYes) return false;
    try {
        // The clean action is given the file itself, so it has to run while the file is still
        // there.
        if (actions) actions->runAction(String("clean"), file, false, nullptr);
        file->deleteFile();
    } catch (Throwable* e) {
        // The exception is thrown as a pointer, so it must be freed by hand once its message has
        // been shown.
        e->showErrorMessage();
        Throwable::Delete(e);
        return false;
    }
    return true;
}

void DataFileObjectActions::deleteFile(ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    if (!file) return;
    // removeFile gives up the folder's hold on the file; this reference keeps the object valid
    // until the method ends.
    SmartObject<DataFile> keep(file);
    if (!confirmDeleteFile(file, ctx->m_pActions)) return;
    if (FileSet* parent = file->getParent()) parent->removeFile(file);
    // Set for a file without a parent as well, since the file itself is deleted by then.
    ctx->m_flags |= ObjectActionContext::kRemoved;
}

void DataFileObjectActions::makeWritable(ObjectActionContext* ctx) {
    if (DataFile* file = FileSetActionsLocal::dataFileOf(ctx)) file->makeWritable();
}

void DataFileObjectActions::makeReadOnly(ObjectActionContext* ctx) {
    if (DataFile* file = FileSetActionsLocal::dataFileOf(ctx)) file->makeReadOnly();
}

void DataFileObjectActions::viewDetached(ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    if (file && ctx->m_pActions) ctx->m_pActions->showObject(file, file->getPath());
}

// Inflating hundreds of megabytes runs on the worker, so the window stays
// live; the log times it. The data file it makes opens on the UI thread.
void DataFileObjectActions::viewDecompressed(ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    ObjectActions* actions = ctx->m_pActions;
    if (!file || !actions) return;
    // The window goes on taking input during the work, and the tree may let go of the file
    // meanwhile; this reference keeps it for the worker.
    SmartObject<DataFile> keep(file);
    SmartObject<Object> result;
    // The lambda writes to result by reference and the next statement reads it, so this relies on
    // run not returning before the work is done.
    BackgroundWork::run(String("Decompressed ") + file->getPath(), actions,
                        [&] { result = actions->runAction(String("decompress"), file, false, nullptr); });
    // The decompressed file is a new object, so the command to show it goes out on a copy of the
    // context. An empty result opens nothing.
    if (result) FileSetActionsLocal::runOn(result.get(), ctx, kCommandViewDetached);
}

void DataFileObjectActions::formatFile(ObjectActionContext* ctx) {
    DataFile* file = FileSetActionsLocal::dataFileOf(ctx);
    if (!file || !ctx->m_pActions) return;
    // A file's Format does not pass through runFileAction, so the wait cursor and the consumed
    // mark that it would supply are made here.
    CursorHelper wait = globalCodeModule().setWaitCursor();
    formatAndShow(ctx->m_pActions, file, ctx);
    ctx->setConsumed();
}

// --- File links --------------------------------------------------------------

NamedDataFileObjectActions::NamedDataFileObjectActions() : m_commands(this) {
    m_commands.put(kCommandRemoveLink, &NamedDataFileObjectActions::removeLink);
}

void NamedDataFileObjectActions::getName(String& name, ObjectActionContext* ctx) {
    if (ctx->m_pObject) name = dataFileName(ctx);
}

int NamedDataFileObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    return m_commands.contains(Integer::parseInt(command)) ? 1 : 0;
}

// Only the view that shows the link in its own folder removes it.
void NamedDataFileObjectActions::removeLink(ObjectActionContext* ctx) {
    DataFile* link = FileSetActionsLocal::dataFileOf(ctx);
    if (!link || !link->getParent() || ctx->m_pParent != link->getParent()) return;
    // Takes the link out of its folder without a question and without a call to deleteFile, which
    // is what separates it from deleting a file.
    link->getParent()->removeFile(link);
    ctx->m_flags |= ObjectActionContext::kRemoved;
}

// --- Folders -----------------------------------------------------------------

FileSetObjectActions::FileSetObjectActions() : FileNodeActions(true) {
    // The commands that make files writable or read only stand in neither table, so they reach the
    // last part of performCommand, which passes them on to the files below. Format has just an
    // action name here: a folder's goes through runFileAction, unlike that of a single file.
    m_commands.setOwner(this);
    m_commands.put(kCommandNewFolder, &FileSetObjectActions::newFolder);
    m_commands.put(kCommandNewFile, &FileSetObjectActions::newFile);
    m_commands.put(kCommandDeleteDirectory, &FileSetObjectActions::deleteDirectory);
    m_commands.put(kCommandProperties, &FileSetObjectActions::showProperties);
    m_commands.put(kCommandViewDetached, &FileSetObjectActions::viewDetached);
    FileSetActionsLocal::putNames(m_actionNames, {{kCommandFormat, "format"},
                             {kCommandSaveParseFile, "writeCacheObject"},
                             {kCommandParse, "parse"},
                             {kCommandBuild, "build"},
                             {kCommandRun, "run"},
                             {kCommandClean, "clean"},
                             {kCommandCompress, "compress"},
                             {kCommandTar, "tar"},
                             {kCommandBackup, "backup"}});
}

// The files of the folder itself, once it has been listed: a count of the
// whole subtree would only add up what happened to be read below (a class
// view over it, folders opened before) and so change with them.
String FileSetObjectActions::nameWithCount(FileSet* set) {
    // A count of 0 adds nothing, so an empty folder shows its bare name: with 12 files "src" reads
    // "src (12)", with none it stays "src". Virtual folders use the same form.
    String name = set->toString();
    int count = set->getFileCount();
    if (count > 0) name = name + String(" (") + String::valueOf(count) + String(")");
    return name;
}

void FileSetObjectActions::getName(String& name, ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    name = m_bShowCount ? nameWithCount(set) : set->toString();
    ctx->setConsumed();
}

bool FileSetObjectActions::hasChildren(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return false;
    ctx->setConsumed();
    return set->hasChildren();
}

void FileSetObjectActions::getChildren(SmartObject<VectorObject>& result, ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    result = makeObject<VectorObject>();
    // Folders are added before files, so the tree shows them first. The two copies are temporaries
    // that live to the end of their statements, which covers the loop inside appendAccepted; out
    // takes the children, not the copies.
    FileSetActionsLocal::appendAccepted(result.get(), set->copyFileSets().get(), ctx->m_pFilter);
    FileSetActionsLocal::appendAccepted(result.get(), set->copyFiles().get(), ctx->m_pFilter);
    ctx->setConsumed();
}

void FileSetObjectActions::addFileSetAttributeMenuItems(Menu* menu) {
    MenuHelper helper(menu);
    helper.addItem(String("Make Files Writable"), kCommandMakeWritable);
    helper.addItem(String("Make Files Read Only"), kCommandMakeReadOnly);
}

// Also fills the Tools menu of virtual folders. Run, Clean and Go depend on Build: a folder whose
// build state is 0 gets none of them, whereas a file's menu decides on each separately.
void FileSetObjectActions::buildFileSetMenu(Menu* menu, ObjectActionContext* ctx) {
    ObjectActions* actions = ctx->m_pActions;
    MenuHelper helper(menu);
    helper.addItem(String("Format..."), kCommandFormat);
    helper.addItem(String("Save Parse File"), kCommandSaveParseFile);
    helper.addSeparator();
    if (actions && actions->getActionState(ctx, String("build")) != 0) {
        helper.addItem(String("Build"), kCommandBuild);
        if (actions->getActionState(ctx, String("run")) != 0) helper.addItem(String("Run"), kCommandRun);
        helper.addItem(String("Clean"), kCommandClean);
        helper.addItem(String("Go\tF5"), kCommandGo);
    }
    helper.addItem(String("Find...\tCtrl+F"), kCommandFind);
    helper.addSeparator();
    helper.addItem(String("Compress..."), kCommandCompress);
    helper.addItem(String("Backup..."), kCommandBackup);
    helper.addItem(String("Create Tar..."), kCommandTar);
}

void FileSetObjectActions::getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    MenuHelper helper;
    helper.newPopup();
    Menu* menu = helper.getMenu();
    // A read-only folder loses the items that create, delete or change files; the rest of its menu
    // is the same.
    if (!set->isReadOnly()) {
        helper.addItem(String("New Directory..."), kCommandNewFolder);
        helper.addItem(String("New File ..."), kCommandNewFile);
        helper.addItem(String("Delete Directory"), kCommandDeleteDirectory);
        addFileSetAttributeMenuItems(menu);
        helper.addSeparator();
    }
    addStandardMenuItems(menu, kMenuWithProperties);
    helper.addSeparator();
    SmartObject<Menu> tools = helper.addMenu(String("Tools"));
    buildFileSetMenu(tools.get(), ctx);
    updateMenuStates(menu, ctx);
    ctx->setConsumed();
    result = SmartObject<Menu>(menu);
}

int FileSetObjectActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    int id = Integer::parseInt(command);
    // These three have neither a method nor an action name in this handler, so the tests below
    // could not enable them.
    if (id == kCommandMakeWritable || id == kCommandMakeReadOnly || id == kCommandFind) return 1;
    if (m_commands.contains(id)) return 1;
    return ctx->m_pActions ? ctx->m_pActions->getActionState(ctx, getActionName(id)) : 0;
}

void FileSetObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int extra) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    // Being a drive counts before being open: a RootDisk shows image 11 whatever extra holds.
    // Another folder shows 1 when extra is not zero and 0 otherwise.
    index = RootDisk::s_class.isKindOf(set) ? FileSetActionsLocal::kDriveImage : extra != 0 ? FileSetActionsLocal::kOpenFolderImage : FileSetActionsLocal::kFolderImage;
    ctx->setConsumed();
}

// Tries an id as a method, then as a named action, then as one of the two attribute commands.
// Those go to the folder's own files and, when the dispatcher is set to recursive, to its
// subfolders, each of which is sent through the dispatcher with the same command and so goes on to
// its own. Another id ends at the third test with the context unmarked.
void FileSetObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    if (m_commands.invoke(command, ctx)) return;
    if (runFileAction(ctx, command)) return;
    if (command != kCommandMakeWritable && command != kCommandMakeReadOnly) return;
    performCommandOnFiles(ctx, command);
    if (ctx->m_pActions && ctx->m_pActions->isRecursive()) performCommandOnFileSets(ctx, command);
    ctx->setConsumed();
}

void FileSetObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    if (!event || !ctx->m_pActions || !FileSetActionsLocal::fileSetOf(ctx)) return;
    int key = event->getKeyCode();
    // 0 stands for a key without a command and is dropped by the test below.
    int command = key == kKeyEnter ? kCommandProperties
                  : key == kKeyDelete ? kCommandDeleteDirectory
                  : key == kKeyInsert ? kCommandNewFolder
                                      : 0;
    if (command) ctx->m_pActions->performCommand(ctx, command);
}

bool FileSetObjectActions::performCommandOnFiles(ObjectActionContext* ctx, int command) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return true;
    // Held while commands run on them (a command may remove its own entry).
    SmartObject<VectorObject> files = set->copyFiles();
    for (int i = 0; i < files->size(); ++i) FileSetActionsLocal::runOn(static_cast<Object*>(files->get(i)), ctx, command);
    return true;
}

// A folder that is a link leading out of this one is left as it is: the
// command changes the files below the folder it was given, not those of
// wherever a link points.
bool FileSetObjectActions::performCommandOnFileSets(ObjectActionContext* ctx, int command) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return true;
    // The loop runs over a copy, so a command that changes the folder's list does not shift the
    // entries still to come.
    SmartObject<VectorObject> sets = set->copyLoadedFileSets();
    for (int i = 0; i < sets->size(); ++i) {
        auto* child = static_cast<FileSet*>(static_cast<Object*>(sets->get(i)));
        if (mayDescendInto(set, child)) FileSetActionsLocal::runOn(child, ctx, command);
    }
    return true;
}

// False means that the dialog was cancelled or the new name refused, and newFolder then takes the
// folder away again. Leaving the name as it is counts as success, so a user can confirm "New
// Folder" itself.
bool FileSetObjectActions::editFileSet(FileSet* set) {
    SmartObject<DlgFileSet> dialog = makeObject<DlgFileSet>();
    dialog->setFileSet(set);
    if (dialog->doModal() == 2) return false;
    if (dialog->m_strName.equals(set->m_strDirName)) return true;
    if (!FileSetActionsLocal::acceptName(dialog->m_strName)) return false;
    set->rename(dialog->m_strName);
    return true;
}

void FileSetObjectActions::showProperties(ObjectActionContext* ctx) {
    if (FileSet* set = FileSetActionsLocal::fileSetOf(ctx)) editFileSet(set);
}

namespace FileSetActionsLocal {
namespace {

// The names that new nodes carry until their dialog is confirmed. The same strings serve to find
// an earlier node of that name, in which case no second one is made.
const String kNewFolderName("New Folder");
const String kNewFileName("New File");

}  // namespace
}  // namespace FileSetActionsLocal

namespace FileSetActionsLocal {
namespace {

// The folder the driver made for a cancelled "New Directory..." goes again,
// so that it does not come back on the next listing; the driver removes
// empty folders only, and a refusal leaves it.
void discardNewFolder(FileSet* child) {
    SmartObject<IFileSetActions> driver = child->getType();
    if (!driver) return;
    try {
        // The folder's presence is asked first, so a child for which the driver has nothing on the
        // disk is not passed to deleteDirectory.
        if (driver->exists(child)) driver->deleteDirectory(child);
    } catch (Throwable* e) {
        // Freed without a message: the user cancelled a dialog and did not ask for a deletion.
        Throwable::Delete(e);
    }
}

}  // namespace
}  // namespace FileSetActionsLocal

namespace FileSetActionsLocal {
namespace {

// A disk folder's new file is made empty on the disk once its name is
// confirmed, so that it is there when the folder is read again.
bool createOnDisk(DataFile* file) {
    SmartObject<IFileSetActions> driver = file->getType();
    // Without a driver, or with one that is not for a file system, there is no disk file to make.
    // That counts as success, and newFile keeps the node.
    if (!driver || !driver->isFileSystemType()) return true;
    try {
        // A file already there under the confirmed name is left alone; it is not opened for
        // output, so its contents stay.
        if (file->exists()) return true;
        // Opening the stream and closing it at once is what makes the empty file; nothing is
        // written to it.
        if (OutputStreamPtr out = file->getOutputStream()) out->close();
        return true;
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
        return false;
    }
}

}  // namespace
}  // namespace FileSetActionsLocal

// A child already named "New Folder" is the user's: it is not offered for
// renaming as if it were new.
void FileSetObjectActions::newFolder(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    // Called for its effect, the listing of subfolders: findFileSet can then also see one that had
    // not been read before. The result is not needed.
    set->getFileSets();
    if (set->findFileSet(FileSetActionsLocal::kNewFolderName)) {
        FileSetActionsLocal::tell(String("A folder named ") + FileSetActionsLocal::kNewFolderName + String(" already exists in ") + set->toString() + String("."));
        return;
    }
    FileSet* child = set->getOrCreateFileSet(FileSetActionsLocal::kNewFolderName);
    if (!child) return;
    // Holds the child while the dialog is open and, after a cancel, past removeFileSet.
    SmartObject<FileSet> keep(child);
    if (editFileSet(child)) {
        ctx->m_flags |= ObjectActionContext::kChildrenChanged;
        return;
    }
    // Comes before removeFileSet, while the child still has its place below the parent and the
    // driver can tell which folder is meant.
    FileSetActionsLocal::discardNewFolder(child);
    set->removeFileSet(child);
}

void FileSetObjectActions::newFile(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    // Lists the files first, for the same reason as the subfolders in newFolder: the search below
    // should know what the folder holds.
    set->getFiles();
    if (set->findFile(FileSetActionsLocal::kNewFileName)) {
        FileSetActionsLocal::tell(String("A file named ") + FileSetActionsLocal::kNewFileName + String(" already exists in ") + set->toString() + String("."));
        return;
    }
    DataFile* file = set->getOrCreateFile(FileSetActionsLocal::kNewFileName);
    if (!file) return;
    SmartObject<DataFile> keep(file);
    // The file is named in its properties dialog before anything is made on
    // the disk: a cancelled dialog leaves no empty "New File" behind.
    int flags = FileSetActionsLocal::runOn(file, ctx, kCommandProperties);
    // The flags of the file's command replace those of this context, but without kCancelled: it
    // was the file's dialog that was cancelled, and the folder's command has dealt with that
    // itself.
    ctx->m_flags = static_cast<uint8_t>(flags & ~ObjectActionContext::kCancelled);
    // Both halves are needed. A cancelled dialog fails the second, and a command that no handler
    // took fails the first, so neither leaves a file behind.
    bool confirmed = (flags & ObjectActionContext::kConsumed) && !(flags & ObjectActionContext::kCancelled);
    if (confirmed && FileSetActionsLocal::createOnDisk(file)) {
        // Asked while it was being named, the file was missing; it is there now.
        file->updateStatus();
        ctx->m_flags |= ObjectActionContext::kChildrenChanged;
    } else {
        // Reached when the file was not confirmed or could not be made on the disk. The node goes
        // again, and kChildrenChanged is not added.
        set->removeFile(file);
    }
}

bool FileSetObjectActions::confirmDeleteDirectory(FileSet* set) {
    if (!set) return false;
    if (FileSetActionsLocal::ask(String("Are you sure you want to delete the ") + set->getPath() + String(" directory?")) != FileSetActionsLocal::kYes)
        return false;
    // The driver does the deleting. A folder without one answers false even after a Yes, and
    // deleteDirectory then leaves the node where it is.
    SmartObject<IFileSetActions> driver = set->getType();
    if (!driver) return false;
    driver->deleteDirectory(set);
    return true;
}

void FileSetObjectActions::deleteDirectory(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    // The parent may hold the last reference to the folder, so this one keeps it valid past
    // removeFileSet.
    SmartObject<FileSet> keep(set);
    if (!confirmDeleteDirectory(set)) return;
    if (FileSet* parent = set->getParent()) {
        parent->removeFileSet(set);
        ctx->m_flags |= ObjectActionContext::kRemoved;
    }
}

void FileSetObjectActions::viewDetached(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (set && ctx->m_pActions) ctx->m_pActions->showObject(set, set->getPath());
}

// --- Virtual folders ---------------------------------------------------------

NamedFileSetObjectActions::NamedFileSetObjectActions() : m_commands(this) {
    // New Folder and Properties have methods in the plain folder's handler too. The ones here open
    // the dialog for virtual folders, which sets a path as well as a name.
    m_commands.put(kCommandAddFolder, &NamedFileSetObjectActions::addFolder);
    m_commands.put(kCommandAddFiles, &NamedFileSetObjectActions::addFiles);
    m_commands.put(kCommandProperties, &NamedFileSetObjectActions::showProperties);
    m_commands.put(kCommandNewFolder, &NamedFileSetObjectActions::newFolder);
    m_commands.put(kCommandScanFolder, &NamedFileSetObjectActions::scanFolder);
    m_commands.put(kCommandRemoveFolder, &NamedFileSetObjectActions::removeFolder);
}

const String& NamedFileSetObjectActions::getAddFilesFilter() {
    // Each kind of file takes two fields divided by a bar: the text shown, then its patterns
    // divided by semicolons. A double bar ends the list. The Visual Studio kind is spread over two
    // literals, which the compiler joins. A new kind needs both fields, or the labels and patterns
    // after it would change places.
    static const String s_filter(
        "C/C++ Source Files (*.cpp, *.c, *.h)|*.c;*.cpp;*.h|"
        "Java Source Files (*.java, *.html, *.htm)|*.java;*.html;*.htm|"
        "Visual Basic Source Files (*.bas, *.frm, *.cls, *.ctl)|*.bas;*.frm;*.cls;*.ctl|"
        "COBOL Source Files (*.cbl, *.cpy, *.sqb)|*.cbl;*.cpy;*.sqb|"
        "HTML/XML Files (*.html, *.htm, *.xml, *.dtd, *.ent, *.xsl, *.css)|*.html;*.htm;*.xml;*.dtd;*.ent;*.xsl;*.css|"
        "Visual Studio Files (*.dsw, *.dsp, *.csproj, *.rc, *.rc2, *.resx, *.def, *.mak)|"
        "*.dsw;*.dsp;*.csproj;*.rc;*.rc2;*.resx;*.def;*.mak|"
        "Text Files (*.txt,*.ini)|*.txt;*.ini|"
        "All Files (*.*)|*.*||");
    return s_filter;
}

void NamedFileSetObjectActions::getName(String& name, ObjectActionContext* ctx) {
    if (FileSet* set = FileSetActionsLocal::fileSetOf(ctx)) name = FileSetObjectActions::nameWithCount(set);
}

int NamedFileSetObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    return m_commands.contains(Integer::parseInt(command)) ? 1 : 0;
}

void NamedFileSetObjectActions::getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) {
    if (!FileSetActionsLocal::fileSetOf(ctx)) return;
    MenuHelper helper;
    helper.newPopup();
    Menu* menu = helper.getMenu();
    helper.addItem(String("New Folder..."), kCommandNewFolder);
    helper.addItem(String("Add Folder..."), kCommandAddFolder);
    helper.addItem(String("Add Files..."), kCommandAddFiles);
    helper.addItem(String("Scan Folder Directory"), kCommandScanFolder);
    helper.addSeparator();
    // This item and the next carry ids from the plain folder's table and not from this handler's
    // own, and so do the shared Tools items further down that have methods there.
    helper.addItem(String("New File ..."), kCommandNewFile);
    helper.addItem(String("Delete Folder Directory"), kCommandDeleteDirectory);
    FileSetObjectActions::addFileSetAttributeMenuItems(menu);
    helper.addSeparator();
    addStandardMenuItems(menu, kMenuWithProperties);
    helper.addSeparator();
    SmartObject<Menu> tools = helper.addMenu(String("Tools"));
    FileSetObjectActions::buildFileSetMenu(tools.get(), ctx);
    updateMenuStates(menu, ctx);
    ctx->setConsumed();
    result = SmartObject<Menu>(menu);
}

void NamedFileSetObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    // Delete removes a virtual folder from its parent, where the same key on a plain folder asks
    // to delete the directory. The command goes straight to this handler, so it needs no
    // dispatcher.
    if (event && event->getKeyCode() == kKeyDelete && FileSetActionsLocal::fileSetOf(ctx)) performCommand(ctx, kCommandRemoveFolder);
}

bool NamedFileSetObjectActions::editNamedFileSet(NamedFileSet* set) {
    SmartObject<DlgNamedFileSet> dialog = makeObject<DlgNamedFileSet>();
    dialog->setFileSet(set);
    if (dialog->doModal() == 2) return false;
    // A refused name returns before setPath, so the path is not changed without the name that was
    // confirmed along with it. With an unchanged name the check is skipped and the path is still
    // stored.
    if (!dialog->m_strName.equals(set->m_strDirName)) {
        if (!FileSetActionsLocal::acceptName(dialog->m_strName)) return false;
        set->setName(dialog->m_strName);
    }
    set->setPath(dialog->m_strPath);
    return true;
}

void NamedFileSetObjectActions::showProperties(ObjectActionContext* ctx) {
    Object* object = ctx->m_pObject;
    // Tests for NamedFileSet and not through fileSetOf, which would also let a plain folder reach
    // the cast.
    if (object && NamedFileSet::s_class.isKindOf(object)) editNamedFileSet(static_cast<NamedFileSet*>(object));
}

void NamedFileSetObjectActions::newFolder(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    if (set->findFileSet(FileSetActionsLocal::kNewFolderName)) {
        FileSetActionsLocal::tell(String("A folder named ") + FileSetActionsLocal::kNewFolderName + String(" already exists in ") + set->toString() + String("."));
        return;
    }
    FileSet* child = set->getOrCreateFileSet(FileSetActionsLocal::kNewFolderName);
    if (!child) return;
    SmartObject<FileSet> keep(child);
    // The child comes back as a FileSet, but the dialog takes a NamedFileSet. One of another class
    // is taken out again, just as after a cancelled dialog.
    bool named = NamedFileSet::s_class.isKindOf(child);
    if (named && editNamedFileSet(static_cast<NamedFileSet*>(child)))
        ctx->m_flags |= ObjectActionContext::kChildrenChanged;
    else
        set->removeFileSet(child);
}

void NamedFileSetObjectActions::addFolder(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    DirDialog dialog(set->getPath());
    // 1 is the dialog's OK; another answer adds nothing.
    if (dialog.doModal() != 1) return;
    // The chosen folder is handed over as the dialog gives it, while addFiles cuts its path down
    // to the file name.
    if (set->getOrCreateFileSet(dialog.getFolder())) ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void NamedFileSetObjectActions::addFiles(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    // The dialog is made by its class name at run time and then asked for its interface. When
    // either step gives nothing, the command quietly ends. The object in made has to outlive
    // dialog, which is a plain pointer into it.
    SmartObject<Object> made = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* dialog = queryInterfaceOf<FileDialog>(made, IID_FileDialog);
    if (!dialog) return;
    dialog->setFilter(getAddFilesFilter());
    dialog->setDirectory(set->getPath());
    dialog->show();
    String chosen = dialog->getPath();
    // The file is entered by its bare name, so it must lie in the folder's own directory. For a
    // folder at C:\src, choosing C:\src\a.c enters "a.c", while C:\other\a.c enters nothing. An
    // empty path means that no file was chosen.
    if (chosen.isEmpty() || !dialog->getDirectory().equals(set->getPath())) return;
    String name = Path::getFileName(chosen);
    if (set->findFile(name)) {
        globalCodeModule().messageBox(name + String(" already in the ") + set->toString());
        return;
    }
    if (set->getOrCreateFile(name)) ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void NamedFileSetObjectActions::scanFolder(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    bool recursive = ctx->m_pActions && ctx->m_pActions->isRecursive();
    CursorHelper wait = globalCodeModule().setWaitCursor();
    // The dispatcher's recursive setting serves as both arguments. The children are flagged as
    // changed when scan answers true, so a scan that answers false causes no refresh through this
    // flag.
    if (set->scan(recursive, recursive)) ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

// Asks first, then takes the node out of its parent. The driver's deleteDirectory is not called,
// which is the difference from deleteDirectory in the plain folder's handler.
void NamedFileSetObjectActions::removeFolder(ObjectActionContext* ctx) {
    FileSet* set = FileSetActionsLocal::fileSetOf(ctx);
    if (!set) return;
    if (FileSetActionsLocal::ask(String("Are you sure you want to remove ") + set->toString() + String(" ?")) != FileSetActionsLocal::kYes) return;
    SmartObject<FileSet> keep(set);
    if (FileSet* parent = set->getParent()) {
        parent->removeFileSet(set);
        ctx->m_flags |= ObjectActionContext::kRemoved;
    }
}

// --- Registration ------------------------------------------------------------

void registerFileSetActions(ObjectActions* actions) {
    // Static, gone at process end: the dispatcher holds them unowned.
    static DataFileObjectActions s_dataFile;
    static NamedDataFileObjectActions s_link;
    static FileSetObjectActions s_folder;
    static NamedFileSetObjectActions s_namedFolder;
    // Guards the class registration alone. The binding below runs on every call with a dispatcher,
    // so a second dispatcher can be given the same handlers.
    static bool s_bRegistered = false;
    if (!s_bRegistered) {
        s_bRegistered = true;
        registerFileSetClasses();
        registerDiskVolumesClasses();
        registerNamedFileSetClasses();
        registerMemFileSetClasses();
        registerFileSetDialogClasses();
    }
    // A call without a dispatcher ends here with the classes registered, which is enough for code
    // that needs the objects but no commands.
    if (!actions) return;
    actions->put(&FileSet::s_class, &s_folder);
    actions->put(&DataFile::s_class, &s_dataFile);
    actions->put(&NamedFileSet::s_class, &s_namedFolder);
    actions->put(&NamedDataFile::s_class, &s_link);
    // Drive lists, collections and the recent and modified files have handlers of their own, bound
    // to the same dispatcher by these two calls.
    registerCollectionActions(actions);
    registerFileListActions(actions);
}
