#include "TabDataFileViewer.h"

#include <algorithm>
#include <cstdlib>

#include "resources/ProgramModule.h"
#include "actions/BackgroundWork.h"
#include "actions/DocViewers.h"
#include "actions/FileWork.h"
#include "actions/IObjectAction.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileType.h"
#include "codemodel/ObjectTokenized.h"
#include "debug/ObjectDebugger.h"
#include "filesets/EditScript.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "revisions/workspace/Project.h"
#include "io/FileSystem.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "larkwin/Frame.h"
#include "larkwin/Prompts.h"
#include "larkwin/Toolkit.h"
#include "larkwin/Tree.h"
#include "text/TokenStatistics.h"
#include "token/Tokenizer.h"

LARK_IMPLEMENT_CLASS(TabDataFileViewer, CodeObject)

// The three rows, then the tab sheet as the aggregate that answers the rest.
LARK_BEGIN_INTERFACE_MAP(TabDataFileViewer, CodeObject)
LARK_INTERFACE(TabDataFileViewer, IObjectViewer)
LARK_INTERFACE(TabDataFileViewer, ActionListenerEx)
LARK_INTERFACE(TabDataFileViewer, RowsMarkable)
{nullptr, static_cast<ptrdiff_t>(reinterpret_cast<char*>(&reinterpret_cast<TabDataFileViewer*>(0x1000)->m_tabSheet) -
                                 reinterpret_cast<char*>(0x1000))},
LARK_END_INTERFACE_MAP()

namespace {

constexpr int kTextImage = 3;
constexpr int kModelImage = 24;
constexpr int kTokenImage = 86;
constexpr int kBinaryImage = 19;
constexpr int kDefaultKind = 64;
// The file-type category of images, icons, cursors and fonts.
constexpr int kPictureCategory = 4;
// Rows kept between a line gone to and the edge of the page.
constexpr int kPageMargin = 4;


bool isKindOfName(Object* object, const char* className) {
    return object && globalRuntime()->isKindOf(object, String(className));
}

// One line of the script's text in the text's own decoding (UTF-8 when it
// is valid, else one character per byte).
std::u16string decodeLine(const String& line) {
    SmartObject<TextData> data = makeObject<TextData>();
    const char* chars = line.c_str();
    data->setBytes(reinterpret_cast<const uint8_t*>(chars ? chars : ""), line.length());
    return data->getRowCount() > 0 ? data->getRow(0) : std::u16string();
}

void showMessage(const String& text) { globalCodeModule().messageBox(text, MB_ICONINFORMATION); }

}  // namespace

// --- Markers ------------------------------------------------------------------------------

RowMarker* TabDataFileViewer::getBreakpointMarker() {
    static RowMarker* s_marker = makeObject<RowMarker>(1, Color(0x80u)).detach();
    return s_marker;
}

RowMarker* TabDataFileViewer::getDifferenceMarker() {
    static RowMarker* s_marker = makeObject<RowMarker>(7, Color(0x8000u)).detach();
    return s_marker;
}

// --- Construction -------------------------------------------------------------------------

TabDataFileViewer::TabDataFileViewer()
    : m_tabListener(this), m_paneFactory(this), m_textEvents(this), m_textState(this), m_focus(this),
      m_handlerTabs(this), m_pActions(nullptr), m_nSelectedTab(0), m_bShowing(false) {
    m_editor = makeObject<TextFileEditor>();
    listenTo(m_editor.get());
    m_editor->showLockedRows(true);
    m_editor->showUpdatedRows(true);
    m_editor->showInsertedRows(true);
    m_objectTree = globalRuntime()->createObject(String("CppJavaTreeViewer"));
    m_tokenTree = globalRuntime()->createObject(String("ObjectTreeViewer"));
    m_classTree = globalRuntime()->createObject(String("CppJavaTreeViewer"));
    for (Object* tree : {m_objectTree.get(), m_tokenTree.get(), m_classTree.get()}) {
        if (Component* component = componentOf(tree)) component->addFocusListener(&m_focus);
        if (ITreeControl* control = interfaceOf<ITreeControl>(tree, IID_ITreeControl)) control->setScrollHints(-1, 200);
    }
    m_tabSheet = globalRuntime()->createCodeObject(String("JTabSheet"), static_cast<IObjectViewer*>(this));
    if (ITabSheet* sheet = getTabSheet()) {
        SmartObject<Font> stripFont = makeObject<Font>(String("MS Sans Serif"), 0, 10);
        if (Component* strip = sheet->getTabStrip()) strip->setFont(stripFont.get());
        if (ItemSelectable* selectable = interfaceOf<ItemSelectable>(m_tabSheet.get(), IID_ItemSelectable))
            selectable->addItemListener(&m_tabListener);
        SmartObject<Font> font = makeObject<Font>(String("Courier New"), 0, 10);
        if (Component* component = componentOf(m_tabSheet.get())) component->setFont(font.get());
    }
    m_splitter = globalRuntime()->createObject(String("JSplitter"));
    if (ISplitter* splitter = interfaceOf<ISplitter>(m_splitter.get(), IID_ISplitter)) {
        SmartObject<Dimension> size = makeObject<Dimension>(1, 1);
        splitter->setDynamic(2, 2, size.get(), &m_paneFactory);
        splitter->setPanePosition(0, 0);
    }
    setOwner(globalObjectActions());
}

TabDataFileViewer::~TabDataFileViewer() {
    if (ItemSelectable* selectable = interfaceOf<ItemSelectable>(m_tabSheet.get(), IID_ItemSelectable))
        selectable->removeItemListener(&m_tabListener);
    if (ITabSheet* sheet = getTabSheet()) sheet->removeAll();
    if (ISplitter* splitter = interfaceOf<ISplitter>(m_splitter.get(), IID_ISplitter)) {
        splitter->setDynamic(1, 1, nullptr, nullptr);
        splitter->reset();
    }
    for (auto& pane : m_panes) {
        pane->removeListListener(&m_textEvents);
        pane->removeStateListener(&m_textState);
        pane->removeFocusListener(&m_focus);
    }
    m_editor->removeListListener(&m_textEvents);
    m_editor->removeStateListener(&m_textState);
    m_editor->removeFocusListener(&m_focus);
    for (Object* tree : {m_objectTree.get(), m_tokenTree.get(), m_classTree.get()})
        if (Component* component = componentOf(tree)) component->removeFocusListener(&m_focus);
    if (m_tabSheet) m_tabSheet->setOuter(nullptr);
    m_tabSheet = nullptr;
    m_splitter = nullptr;
}

ITabSheet* TabDataFileViewer::getTabSheet() const { return interfaceOf<ITabSheet>(m_tabSheet.get(), IID_ITabSheet); }

void TabDataFileViewer::listenTo(TextFileViewer* pane) {
    pane->addListListener(&m_textEvents);
    pane->addStateListener(&m_textState);
    pane->addFocusListener(&m_focus);
}

// Every pane edits the one text of the main editor.
void TabDataFileViewer::createPane(Component** out, int row, int column) {
    IScrollContainer* container = interfaceOf<IScrollContainer>(m_splitter.get(), IID_IScrollContainer);
    TextFileEditor* pane = m_editor.get();
    if (row != 0 || column != 0) {
        SmartObject<TextFileEditor> made = makeObject<TextFileEditor>();
        listenTo(made.get());
        made->setTextData(m_editor->getTextData());
        m_panes.push_back(made);
        pane = made.get();
    }
    pane->setScrollContainer(container);
    pane->AddRef();
    *out = static_cast<Component*>(pane);
}

void registerDataFileViewer(IDocViewerRegistryConfig* registry) {
    TabDataFileViewer::registerCodeObject();
    TabDataFileViewer::s_class.setElementsPerBlock(4);
    // Static: the registry keeps a plain pointer to it for the life of the process.
    static ClassDocViewer s_entry(String("TabDataFileViewer"));
    if (registry) registry->registerClass(&DataFile::s_class, &s_entry);
}

// --- IObjectViewer ------------------------------------------------------------------------

Object* TabDataFileViewer::getObject() { return m_file.get(); }

void TabDataFileViewer::setObject(Object* object) {
    DataFile* file = object && DataFile::s_class.isKindOf(object) ? static_cast<DataFile*>(object) : nullptr;
    showFile(file);
}

void TabDataFileViewer::setOwner(ObjectActions* actions) {
    m_pActions = actions;
    for (Object* viewer : {m_classTree.get(), m_objectTree.get(), m_revisions.get()})
        if (IObjectViewer* shown = viewerOf(viewer)) shown->setOwner(actions);
    if (ITabSheet* sheet = getTabSheet()) sheet->setImageList(actions ? actions->getImageList() : nullptr);
}

void TabDataFileViewer::revealObject(Object* object) {
    if (!object || !Integer::s_class.isKindOf(object)) return;
    int line = static_cast<Integer*>(object)->intValue();
    if (ITabSheet* sheet = getTabSheet())
        if (sheet->getTabCount() > 0) sheet->setSelectedIndex(0);
    int top = m_editor->getTopRow();
    int page = m_editor->getRowsPerPage();
    if (line - top < kPageMargin || line - top > page - kPageMargin) m_editor->setTopRow(std::max(0, line - page / 2));
    // The line is selected whole, so the eye finds it at once.
    TextData* text = m_editor->getTextData();
    int row = std::clamp(line - 1, 0, std::max(0, text ? text->getRowCount() - 1 : 0));
    m_editor->setCaretPos(row, 0);
    if (text && row < text->getRowCount()) m_editor->setSelection(row, 0, row, text->getRowLength(row));
    m_editor->setVisible(true);
    m_editor->requestFocus();
}

// --- RowsMarkable ---------------------------------------------------------------------------

void TabDataFileViewer::addRowMarker(int row, RowMarker* marker) { m_editor->addRowMarker(row, marker); }
void TabDataFileViewer::removeRowMarker(int row, RowMarker* marker) { m_editor->removeRowMarker(row, marker); }
void TabDataFileViewer::removeAll(RowMarker* marker) { m_editor->removeAll(marker); }

// --- Showing a file -------------------------------------------------------------------------

void TabDataFileViewer::clear() {
    m_editor->setTextData(nullptr);
    for (Object* viewer : {m_classTree.get(), m_objectTree.get(), m_tokenTree.get(), m_revisions.get()})
        if (IObjectViewer* shown = viewerOf(viewer)) shown->setObject(nullptr);
    if (ISplitter* splitter = interfaceOf<ISplitter>(m_splitter.get(), IID_ISplitter)) splitter->reset();
    m_fileViewers.clear();
    m_model = nullptr;
    m_file = nullptr;
    m_tokens = nullptr;
    m_bTokenized = false;
    m_textRows = nullptr;
    m_bCustomShown = false;
}

// A file asked for while another is still being read (the window stays
// live while a big one tokenizes) is shown once that one is done; only the
// last one asked for is.
bool TabDataFileViewer::showFile(DataFile* file) {
    if (m_bShowing) {
        m_pendingFile = file;
        m_bPending = true;
        return true;
    }
    SmartObject<TabDataFileViewer> keep(this);
    bool shown = showFileNow(file);
    while (m_bPending) {
        SmartObject<DataFile> next = m_pendingFile;
        m_pendingFile = nullptr;
        m_bPending = false;
        shown = showFileNow(next.get());
    }
    return shown;
}

bool TabDataFileViewer::showFileNow(DataFile* file) {
    if (file == m_file.get()) return true;
    SmartObject<DataFile> held(file);
    if (m_file && m_editor->isModified() && m_pActions && m_pActions->getModifiedFiles())
        m_pActions->getModifiedFiles()->add(m_file.get(), m_editor->getTextData());
    struct Showing {
        bool& flag;
        explicit Showing(bool& f) : flag(f) { flag = true; }
        ~Showing() { flag = false; }
    } showing(m_bShowing);
    clear();
    ITabSheet* sheet = getTabSheet();
    if (!sheet) return false;
    sheet->removeAll();
    if (!file) return false;
    if (!file->exists()) {
        reportUnreadable(file);
        return false;
    }
    if (refuseSpecialFile(file)) return false;
    try {
        buildTabs(file);
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
        return false;
    }
    if (isKindOfName(file, "FileArchive") || isKindOfName(file, "SourceFile"))
        addRevisionsTab(file);
    else
        addHandlerTabs(file);
    int count = sheet->getTabCount();
    if (count == 0) {
        reportUnreadable(file);
        return false;
    }
    m_nSelectedTab = std::min(m_nSelectedTab, count - 1);
    sheet->setSelectedIndex(m_nSelectedTab);
    m_file = file;
    showModifiedMark();
    return true;
}

// A disk file that nothing could show (no permission, gone since it was
// listed) says why in the log rather than leaving an empty pane; the reason
// is the system's for opening its path. Files held in memory have no such
// path.
void TabDataFileViewer::reportUnreadable(DataFile* file) {
    ProjectLog* log = m_pActions ? m_pActions->getProjectLog() : nullptr;
    if (!log) return;
    String path = file->getPath();
    String text = String("Cannot read ") + path;
    if (!dynamic_cast<FileSetType*>(file->getType().get())) {
        // A member of an archive that has data its reader could not give
        // (cut short or damaged); an empty member has nothing to show.
        if (file->exists()) log->addText(text);
        return;
    }
    try {
        globalFileSystem()->openInputStream(path);
    } catch (Throwable* e) {
        // The system's text names the path itself ("Access to file was
        // denied  /home/ann/notes.txt").
        String reason = e->getMessage();
        if (!reason.isEmpty()) text = reason.indexOf(path) >= 0 ? reason : text + String(": ") + reason;
        Throwable::Delete(e);
    }
    log->addText(text);
}

// A pipe or a device in a disk folder has no bytes of its own: reading one
// waits for a writer or never ends, so no page reads it and the log says
// what it is.
bool TabDataFileViewer::refuseSpecialFile(DataFile* file) {
    auto* disk = dynamic_cast<FileSetType*>(file->getType().get());
    String kind = disk ? disk->getSpecialKind(file) : String();
    if (kind.isEmpty()) return false;
    if (ProjectLog* log = m_pActions ? m_pActions->getProjectLog() : nullptr)
        log->addText(String("Cannot read ") + file->getPath() + String(": it is ") + kind + String(", not a file"));
    return true;
}

void TabDataFileViewer::buildTabs(DataFile* file) {
    addTextTab(file);
    addModelTab(file);
    addTokenTab(file);
    addBinaryTab(file);
    addCustomTab(file);
    setBreakpointMarkers(file);
    colourText();
}

void TabDataFileViewer::addTab(Object* viewer, const String& title, int image) {
    Component* component = componentOf(viewer);
    if (ITabSheet* sheet = getTabSheet(); sheet && component) sheet->addTab(component, title, image);
}

// A viewer made for this file only: kept while the file is shown, since a
// viewer whose component sits in the sheet empties that component when it goes.
void TabDataFileViewer::addFileViewerTab(Object* viewer, const String& title, int image) {
    if (!componentOf(viewer)) return;
    m_fileViewers.emplace_back(viewer);
    addTab(viewer, title, image);
}

SmartObject<Object> TabDataFileViewer::runAction(const char* name, DataFile* file) {
    return runFileWork(m_pActions, name, file);
}

// The text and its dictionary share one run of "tokenize", which a file it
// gives nothing for (no cached result) would otherwise repeat.
SmartObject<Object> TabDataFileViewer::tokensOf(DataFile* file) {
    if (!m_bTokenized) {
        m_tokens = runAction("tokenize", file);
        m_bTokenized = true;
    }
    return m_tokens;
}

void TabDataFileViewer::addTextTab(DataFile* file) {
    Object* kept = m_pActions && m_pActions->getModifiedFiles() ? m_pActions->getModifiedFiles()->getInfo(file) : nullptr;
    if (kept && TextData::s_class.isKindOf(kept)) {
        m_editor->setTextData(static_cast<TextData*>(kept));
        addTab(m_splitter.get(), "View", kTextImage);
        return;
    }
    SmartObject<Object> tokens = tokensOf(file);
    if (tokens && TokenizeObject::s_class.isKindOf(tokens.get())) {
        // The editor keeps the file's bytes, so saving writes back every
        // line nobody edited exactly as it was read; the rows of tokens go
        // beside them and colour the text.
        SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
        if (loadText(file, static_cast<TokenizeObject*>(tokens.get()), rows.get())) {
            m_textRows = rows;
            addTab(m_splitter.get(), "View", kTextImage);
            return;
        }
    }
    if (addPictureTab(file)) return;
    addPlainViewerTab(file);
}

// The parse on the worker adds names to the tokens' dictionary, and reading
// a name fills the dictionary's caches: the text, which the window paints
// while the worker runs, is coloured from the tokens only once the file's
// work has ended and the window is their one reader.
void TabDataFileViewer::colourText() {
    if (!m_textRows) return;
    m_editor->setRowTokenizer(m_textRows.get());
    m_textRows = nullptr;
}

// A picture shows itself, through the viewer bound to its extension, which
// then is not offered a second time as "Custom".
bool TabDataFileViewer::addPictureTab(DataFile* file) {
    IDocViewerRegistry* registry = m_pActions ? m_pActions->getDocViewerRegistry() : nullptr;
    FileType* type = getFileType(file);
    if (!registry || !type || type->m_category != kPictureCategory) return false;
    SmartObject<Object> viewer;
    registry->openFile(viewer, file->getPath());
    if (!componentOf(viewer.get())) return false;
    addFileViewerTab(viewer.get(), "View", kTextImage);
    m_bCustomShown = true;
    return true;
}

// A big file's bytes are read and split into rows on the worker (a 100 MB
// text takes a second), and so are the rows of many tokens, whatever the
// file's size (a megabyte on one line holds hundreds of thousands); the
// editor takes the text once it is whole.
bool TabDataFileViewer::loadText(DataFile* file, TokenizeObject* tokens, RowTokenizer* rows) {
    const bool big = static_cast<uint32_t>(file->getLength()) >= kFileWorkBytes;
    const bool manyTokens = tokens->getTokenArray() && tokens->getTokenArray()->size() >= kRowSplitTokens;
    SmartObject<TextData> data = makeObject<TextData>();
    SmartObject<DataFile> held(file);
    bool loaded = false;
    // The tokens' tokenizer and dictionary are counted by whoever holds the
    // tokens: held here, before the worker splits the rows.
    rows->holdTokenizerOf(tokens);
    auto load = [&] {
        InputStreamPtr in = held->getInputStream();
        loaded = in && data->loadStream(in);
        if (loaded) rows->splitRows(tokens->getTokenArray());
    };
    if (big || manyTokens)
        BackgroundWork::run(String("Read ") + file->getPath(), m_pActions, load, big ? 0 : BackgroundWork::kNoLogLine);
    else
        load();
    if (loaded) m_editor->setTextData(data.get());
    return loaded;
}

bool TabDataFileViewer::addPlainViewerTab(DataFile* file) {
    IDocViewerRegistry* registry = m_pActions ? m_pActions->getDocViewerRegistry() : nullptr;
    InputStreamPtr in = file->getInputStream();
    if (!registry || !in) return false;
    FileType* type = getFileType(file);
    SmartObject<Object> viewer;
    if (type && type->m_typeCode != kDefaultKind && (type->getFlags() & 2))
        registry->createBinaryViewer(viewer, in);
    else
        registry->openStream(viewer, in);
    if (!viewer) return false;
    addFileViewerTab(viewer.get(), "View", kTextImage);
    return true;
}

void TabDataFileViewer::addModelTab(DataFile* file) {
    if (isKindOfName(file, "FileArchive")) return;
    SmartObject<Object> model = runAction("parse", file);
    if (!model) return;
    m_model = model;
    int kind = file->getTypeCode();
    bool classView = kind == 2 || kind == 3 || kind == 5;
    Object* tree = classView ? m_classTree.get() : m_objectTree.get();
    if (IObjectViewer* viewer = viewerOf(tree)) viewer->setObject(model.get());
    addTab(tree, classView ? "ClassView" : "Objects", kModelImage);
}

void TabDataFileViewer::addTokenTab(DataFile* file) {
    SmartObject<Object> tokens = tokensOf(file);
    if (!tokens || !TokenizeObject::s_class.isKindOf(tokens.get())) return;
    SmartObject<TokenDictionaryNode> node = makeObject<TokenDictionaryNode>(static_cast<TokenizeObject*>(tokens.get()));
    if (IObjectViewer* viewer = viewerOf(m_tokenTree.get())) viewer->setObject(node.get());
    addTab(m_tokenTree.get(), "Token Dictionary ", kTokenImage);
}

void TabDataFileViewer::addBinaryTab(DataFile* file) {
    SmartObject<Object> structure = runAction("view", file);
    if (!structure || !m_pActions) return;
    SmartObject<Object> viewer = m_pActions->getViewerFor(structure.get());
    addFileViewerTab(viewer.get(), "Binary", kBinaryImage);
}

void TabDataFileViewer::addCustomTab(DataFile* file) {
    IDocViewerRegistry* registry = m_pActions ? m_pActions->getDocViewerRegistry() : nullptr;
    if (!registry || m_bCustomShown) return;
    SmartObject<Object> viewer;
    registry->openFile(viewer, file->getPath());
    addFileViewerTab(viewer.get(), "Custom", kTextImage);
}

// Files under revision control show their history through the viewer bound
// to their exact class.
void TabDataFileViewer::addRevisionsTab(DataFile* file) {
    IDocViewerRegistry* registry = m_pActions ? m_pActions->getDocViewerRegistry() : nullptr;
    if (!m_revisions && registry) {
        registry->createViewer(m_revisions, file->getClass(), false);
        if (IObjectViewer* viewer = viewerOf(m_revisions.get())) viewer->setOwner(m_pActions);
    }
    IObjectViewer* viewer = viewerOf(m_revisions.get());
    if (!viewer) return;
    viewer->setObject(file);
    if (viewer->getObject()) addTab(m_revisions.get(), "Revisions", kTextImage);
}

// The handlers of the file's class may add pages of their own; when none
// does, those of the model its parser built may (a parsed executable's
// module adds its token dictionary). A failing handler loses only its pages.
void TabDataFileViewer::addHandlerTabs(DataFile* file) {
    if (!m_pActions) return;
    try {
        if (!m_pActions->queryHandlers(file, &m_handlerTabs) && m_model)
            m_pActions->queryHandlers(m_model.get(), &m_handlerTabs);
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
    }
}

// The editor is shared by every file the viewer shows: the markers of the
// file shown before go first.
void TabDataFileViewer::setBreakpointMarkers(DataFile* file) {
    m_editor->removeAll(getBreakpointMarker());
    ObjectDebugger* debugger = globalObjectDebugger();
    if (!debugger->hasBreakpoints()) return;
    if (FileBreakpoints* breakpoints = debugger->getFileBreakpoints(file->getPath()))
        for (int i = 0; i < breakpoints->getCount(); ++i)
            if (Breakpoint* breakpoint = breakpoints->getBreakpoint(i))
                m_editor->addRowMarker(breakpoint->m_line - 1, getBreakpointMarker());
}

// --- Listeners ---------------------------------------------------------------------------------

void TabDataFileViewer::postUpdate() {
    if (m_pActions) m_pActions->postUpdate();
}

void TabDataFileViewer::tabChanged() {
    if (m_bShowing) return;
    if (ITabSheet* sheet = getTabSheet()) m_nSelectedTab = std::max(0, sheet->getSelectedIndex());
    postUpdate();
}

// The "View" tab reads "View *" while its text holds unsaved changes, and a
// frame of the viewer's own carries the mark after its title.
void TabDataFileViewer::showModifiedMark() {
    ITabSheet* sheet = getTabSheet();
    Component* text = componentOf(m_splitter.get());
    if (!sheet || !text) return;
    bool modified = m_editor->isModified();
    for (int i = 0; i < sheet->getTabCount(); ++i)
        if (sheet->getTabComponent(i) == text) sheet->setTitle(i, String(modified ? "View *" : "View"));
    JComponent* top = componentObject(componentOf(m_tabSheet.get()));
    JWindow* window = top ? top->getWindow() : nullptr;
    if (!window || !JFrameAutoClose::s_class.isKindOf(window) || window == JAppContext::get()->getMainFrame()) return;
    auto* frame = static_cast<JFrameAutoClose*>(window);
    String title = frame->getTitle();
    String mark(" *");
    if (modified && !title.endsWith(mark))
        frame->setTitle(title + mark);
    else if (!modified && title.endsWith(mark))
        frame->setTitle(title.substring(0, title.length() - mark.length()));
}

void TabDataFileViewer::textStateChanged() {
    if (m_bShowing) return;
    showModifiedMark();
    ModifiedFiles* modified = m_pActions ? m_pActions->getModifiedFiles() : nullptr;
    if (modified && m_file) {
        if (m_editor->isModified())
            modified->add(m_file.get(), m_editor->getTextData());
        else
            modified->remove(m_file.get());
    }
    postUpdate();
}

void TabDataFileViewer::textKey(KeyEvent* event) {
    if (event && event->getKeyCode() == KeyEvent::VK_F3) m_editor->action(kFindNextCommand);
}

void TabDataFileViewer::textMenu() { m_editor->popupMenu(static_cast<ActionListenerEx*>(this), isSourceFile()); }

bool TabDataFileViewer::isSourceFile() const { return isKindOfName(m_file.get(), "SourceFile"); }

// --- Commands --------------------------------------------------------------------------------

bool TabDataFileViewer::editorHasFocus() {
    if (m_editor->hasFocus()) return true;
    for (auto& pane : m_panes)
        if (pane->hasFocus()) return true;
    return false;
}

void TabDataFileViewer::actionPerformed(ActionEvent* event) {
    if (!event) return;
    int id = parseCommandId(event->getActionCommand());
    if (ownCommand(id)) return;
    if (m_editor->action(id)) return;
    if (!m_pActions || !m_file) return;
    ObjectActionContext ctx(m_file.get(), m_pActions);
    Object* source = event->getSource();
    ctx.m_pOwner = source ? queryInterfaceOf<Component>(source, IID_Component) : nullptr;
    ctx.m_bRecursive = m_pActions->isRecursive();
    m_pActions->actionPerformed(&ctx, event);
}

int TabDataFileViewer::getState(const String& command) {
    if (!editorHasFocus()) return STATE_NOT_HANDLED;
    int id = parseCommandId(command);
    if (int state = ownCommandState(id)) return state;
    return m_editor->getCommandState(id);
}

bool TabDataFileViewer::ownCommand(int id) {
    switch (id) {
    case kSaveCommand:
        save();
        return true;
    case kSaveAsCommand:
        saveAs();
        return true;
    case kBreakpointCommand:
        toggleBreakpoint();
        return true;
    case kRunToCursorCommand:
        runToCursor();
        return true;
    case kDifferencesCommand:
        toggleDifferences();
        return true;
    default:
        return false;
    }
}

int TabDataFileViewer::ownCommandState(int id) {
    bool source = m_file && (getFileType(m_file.get())->getFlags() >> 3 & 0xF) == 1;
    IDebugger* debugger = globalObjectDebugger()->getDebugger();
    switch (id) {
    case kSaveCommand:
        return m_editor->isModified() ? STATE_ENABLED : STATE_DISABLED;
    case kSaveAsCommand:
        return STATE_ENABLED;
    case kBreakpointCommand:
        return source ? STATE_ENABLED : STATE_DISABLED;
    case kRunToCursorCommand:
        return source && debugger && debugger->isSuspended() ? STATE_ENABLED : STATE_DISABLED;
    case kDifferencesCommand:
        return m_editor->getTextData() && m_editor->getTextData()->getLockedRowCount() > 0 ? STATE_ENABLED
                                                                                           : STATE_DISABLED;
    default:
        return STATE_NOT_HANDLED;
    }
}

// "clean" drops the file's cached results only once the text is on disk;
// a failed write keeps the text modified and listed.
void TabDataFileViewer::save() {
    if (!m_file) return;
    if (!m_editor->isModified()) {
        showMessage(String("Work file not modified."));
        return;
    }
    // A file held in memory (a member of an archive) names its place inside
    // the archive; taken as a disk path it would be written somewhere else.
    if (m_file->getType() && !dynamic_cast<FileSetType*>(m_file->getType().get())) {
        globalCodeModule().messageBox(String("Cannot save ") + m_file->getPath() + String(": Read Only"),
                                      MB_OK | MB_ICONERROR);
        return;
    }
    if (!m_editor->Write(m_file->getPath())) return;
    runAction("clean", m_file.get());
    if (ModifiedFiles* modified = m_pActions ? m_pActions->getModifiedFiles() : nullptr) modified->remove(m_file.get());
    postUpdate();
}

void TabDataFileViewer::saveAs() {
    if (!m_file) return;
    SmartObject<Object> made = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* dialog = interfaceOf<FileDialog>(made.get(), IID_FileDialog);
    if (!dialog) return;
    dialog->setMode(FileDialog::SAVE);
    dialog->setFile(m_file->m_strFileName);
    dialog->setDirectory(m_file->getParentPath());
    dialog->show();
    String path = dialog->getPath();
    if (path.isEmpty()) return;
    bool wasModified = m_editor->isModified();
    if (!m_editor->Write(path)) return;
    runAction("clean", m_file.get());
    // The shown file itself still lacks the text.
    if (wasModified) m_editor->setModified(true);
}

// --- Differences to the archive -------------------------------------------------------------

void TabDataFileViewer::toggleDifferences() {
    TextData* text = m_editor->getTextData();
    if (text && text->getLockedRowCount() > 0) {
        m_editor->deleteLockedRows();
        m_editor->getMarkedRows().clear();
        m_editor->repaint();
        return;
    }
    if (!m_file || !SourceFile::s_class.isKindOf(m_file.get())) return;
    InputStreamPtr script;
    try {
        script = static_cast<SourceFile*>(m_file.get())->getDiff(String());
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
        return;
    }
    if (!script) {
        showMessage(String("File has not changed"));
        return;
    }
    try {
        applyDifferences(script);
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
    }
    m_editor->repaint();
}

// The script's rows and counts must lie inside the text: a line that points
// outside it is reported and nothing of it is applied.
bool TabDataFileViewer::applyDifferences(InputStream* script) {
    TextData* text = m_editor->getTextData();
    int rows = text ? text->getRowCount() : 0;
    // A text that ends with a line end shows an empty row after its last line.
    if (rows > 0 && text->getRowLength(rows - 1) == 0) --rows;
    EditScriptReader reader(
        rows, [this](int first, int last) {
            for (int row = first; row <= last; ++row) m_editor->addRowMarker(row, getDifferenceMarker());
        },
        [this](int row, const String& line) { m_editor->insertLockedRow(row, decodeLine(line)); });
    if (reader.read(script) != EditScriptReader::kCorrupt) return true;
    showMessage(String("Corrupt diff command: ") + reader.getCorruptLine());
    return false;
}

// --- Breakpoints ------------------------------------------------------------------------------

// A Java source's breakpoints are set by the class that holds the line;
// every other file's by its path.
// The location goes to the debugger's console as part of one command line:
// a file name or block name with line ends or control characters must not
// add commands of its own.
String TabDataFileViewer::breakpointLocation(int line) {
    if (!m_file) return String();
    if (m_file->getTypeCode() != 5) return debuggerConsoleText(m_file->getPath());
    SmartObject<Object> model = runAction("parse", m_file.get());
    if (!model || !ObjectBlock::s_class.isKindOf(model.get())) return String();
    ObjectBlock* block = static_cast<ObjectBlock*>(model.get())->findChildBlockAtLine(line - 1);
    if (!block || !ObjectNamedBlock::s_class.isKindOf(block)) return String();
    return debuggerConsoleText(static_cast<ObjectNamedBlock*>(block)->getName());
}

void TabDataFileViewer::toggleBreakpoint() {
    if (!m_file) return;
    int row = m_editor->getCaretPos();
    int line = row + 1;
    String location = breakpointLocation(line);
    if (location.isEmpty()) {
        getDefaultToolkit()->beep();
        return;
    }
    IDebugger* debugger = globalObjectDebugger()->getDebugger();
    if (globalObjectDebugger()->toggleBreakpoint(m_file->getPath(), location, line)) {
        m_editor->addRowMarker(row, getBreakpointMarker());
        if (debugger) debugger->setBreakpoint(location, line);
    } else {
        m_editor->removeRowMarker(row, getBreakpointMarker());
        if (debugger) debugger->clearBreakpoint(location, line);
    }
    m_editor->repaint();
}

void TabDataFileViewer::runToCursor() {
    int line = m_editor->getCaretPos() + 1;
    String location = breakpointLocation(line);
    if (location.isEmpty()) {
        getDefaultToolkit()->beep();
        return;
    }
    IDebugger* debugger = globalObjectDebugger()->getDebugger();
    if (debugger && debugger->isSuspended()) debugger->runToLocation(location, line);
}
