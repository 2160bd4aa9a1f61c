// The document viewer of one data file: a tab sheet whose tabs depend on
// what the program can make of the file. "View" holds the editable text (or
// the picture of a picture file, or a plain viewer of the bytes), "Objects"
// or "ClassView" the model the file's parser builds, "Token Dictionary "
// the tokenizer's dictionary, "Binary" the structure view of a binary
// format, "Custom" the viewer bound to the extension when "View" does not
// hold it already, "Revisions" the history of a file under revision
// control; for other files the object-action handlers of the file, else of
// its parsed model, may add tabs of their own. On the text it saves, saves
// under another name, shows the differences to the archive as marked and
// inserted rows, and sets debugger breakpoints. The tab sheet answers for
// the viewer as a component.
#pragma once

#include "core/Uncounted.h"
#include "ComponentEx.h"
#include "larkwin/Splitter.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TextViewer.h"

class DataFile;
class InputStream;
class TokenizeObject;

class TabDataFileViewer : public WithInterfaces<CodeObject, IObjectViewer, ActionListenerEx, RowsMarkable> {
    LARK_DECLARE_CLASS(TabDataFileViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    static constexpr int kSaveCommand = 0xE200;
    static constexpr int kSaveAsCommand = 0xE201;
    static constexpr int kFindNextCommand = 0xE204;
    static constexpr int kDifferencesCommand = 0xE205;
    static constexpr int kBreakpointCommand = 1052;
    static constexpr int kRunToCursorCommand = 1056;

    TabDataFileViewer();
    ~TabDataFileViewer() override;

    // --- IObjectViewer ---------------------------------------------------------------
    Object* getObject() override;
    void setObject(Object* object) override;
    ObjectActions* getOwner() override { return m_pActions; }
    void setOwner(ObjectActions* actions) override;
    // Goes to a 1-based line given as an Integer.
    void revealObject(Object* object) override;

    // --- RowsMarkable: the markers of the text ----------------------------------------
    void addRowMarker(int row, RowMarker* marker) override;
    void removeRowMarker(int row, RowMarker* marker) override;
    void removeAll(RowMarker* marker) override;

    // --- Commands ---------------------------------------------------------------------
    void actionPerformed(ActionEvent* event) override;
    int getState(const String& command) override;

    // Shows the file; true when it is shown.
    bool showFile(DataFile* file);
    // The commands of the text, public for the tests.
    void save();
    void saveAs();
    void toggleDifferences();
    void toggleBreakpoint();
    void runToCursor();
    // Marks and inserts the rows of an edit script; stops at the first
    // corrupt line. Answers false when the script was corrupt.
    bool applyDifferences(InputStream* script);

    ITabSheet* getTabSheet() const;
    TextFileEditor* getEditor() const { return m_editor.get(); }
    int getSelectedTab() const { return m_nSelectedTab; }
    static RowMarker* getBreakpointMarker();
    static RowMarker* getDifferenceMarker();

private:
    class TabListener : public MemberOf<TabDataFileViewer, ItemListener> {
    public:
        explicit TabListener(TabDataFileViewer* owner) : MemberOf(owner) {}
        void itemStateChanged(ItemEvent*) override { m_pOwner->tabChanged(); }
    };
    class PaneFactory : public MemberOf<TabDataFileViewer, IPaneFactory> {
    public:
        explicit PaneFactory(TabDataFileViewer* owner) : MemberOf(owner) {}
        void createPane(Component** out, int row, int column) override { m_pOwner->createPane(out, row, column); }
    };
    class TextEvents : public MemberOf<TabDataFileViewer, IListListener> {
    public:
        explicit TextEvents(TabDataFileViewer* owner) : MemberOf(owner) {}
        void openSelected(KeyEvent* event) override { m_pOwner->textKey(event); }
        void showPopupMenu() override { m_pOwner->textMenu(); }
        void activateSelected() override {}
        void viewerNotify(int) override {}
    };
    class TextState : public MemberOf<TabDataFileViewer, StateListener> {
    public:
        explicit TextState(TabDataFileViewer* owner) : MemberOf(owner) {}
        void stateChanged(Object*) override { m_pOwner->textStateChanged(); }
    };
    class Focus : public MemberOf<TabDataFileViewer, FocusListener> {
    public:
        explicit Focus(TabDataFileViewer* owner) : MemberOf(owner) {}
        void focusGained(FocusEvent*) override { m_pOwner->postUpdate(); }
        void focusLost(FocusEvent*) override {}
    };

    // The tabs offered to the handlers of the shown file and of its model.
    class HandlerTabs : public IViewerTabSet {
    public:
        explicit HandlerTabs(TabDataFileViewer* owner) : m_pOwner(owner) {}
        void addTab(Object* viewer, const String& title) override { m_pOwner->addFileViewerTab(viewer, title, -1); }

    private:
        TabDataFileViewer* m_pOwner;
    };

    void createPane(Component** out, int row, int column);
    void listenTo(TextFileViewer* pane);
    void tabChanged();
    void textKey(KeyEvent* event);
    void textMenu();
    void textStateChanged();
    void showModifiedMark();
    void postUpdate();
    void clear();
    bool showFileNow(DataFile* file);
    void addFileViewerTab(Object* viewer, const String& title, int image);
    void buildTabs(DataFile* file);
    void reportUnreadable(DataFile* file);
    bool refuseSpecialFile(DataFile* file);
    void addTextTab(DataFile* file);
    void colourText();
    // The file's text in the editor, with its rows of the tokens; false
    // when it cannot be read.
    bool loadText(DataFile* file, TokenizeObject* tokens, RowTokenizer* rows);
    bool addPlainViewerTab(DataFile* file);
    bool addPictureTab(DataFile* file);
    void addModelTab(DataFile* file);
    void addTokenTab(DataFile* file);
    void addBinaryTab(DataFile* file);
    void addCustomTab(DataFile* file);
    void addRevisionsTab(DataFile* file);
    void addHandlerTabs(DataFile* file);
    void setBreakpointMarkers(DataFile* file);
    void addTab(Object* viewer, const String& title, int image);
    SmartObject<Object> runAction(const char* name, DataFile* file);
    SmartObject<Object> tokensOf(DataFile* file);
    String breakpointLocation(int line);
    bool ownCommand(int id);
    int ownCommandState(int id);
    bool isSourceFile() const;
    bool editorHasFocus();

    TabListener m_tabListener;
    PaneFactory m_paneFactory;
    TextEvents m_textEvents;
    TextState m_textState;
    Focus m_focus;
    HandlerTabs m_handlerTabs;

    SmartObject<CodeObject> m_tabSheet;  // the aggregate: the viewer's component
    SmartObject<Object> m_revisions;
    SmartObject<Object> m_splitter;
    SmartObject<TextFileEditor> m_editor;
    SmartObject<Object> m_classTree;
    SmartObject<Object> m_objectTree;
    SmartObject<Object> m_tokenTree;
    std::vector<SmartObject<TextFileEditor>> m_panes;  // the splitter's other panes
    // The viewers made for the shown file (plain, binary, custom, and those
    // handlers add): the tab sheet holds only their components, so they are
    // kept until the next file.
    std::vector<SmartObject<Object>> m_fileViewers;
    // The model the file's parser built, shown in the model tab.
    SmartObject<Object> m_model;
    ObjectActions* m_pActions;  // not counted
    // Counted: a file dropped from its folder while shown stays valid here.
    SmartObject<DataFile> m_file;
    int m_nSelectedTab;
    // While a file is being shown the sheet's and the text's own changes
    // are not the user's: they neither move the chosen tab nor touch the
    // modified-files list.
    bool m_bShowing;
    SmartObject<DataFile> m_pendingFile;  // asked for while another was read
    bool m_bPending = false;
    SmartObject<Object> m_tokens;  // of the file being shown
    bool m_bTokenized = false;
    // The rows of tokens that colour the text, handed to the editor once
    // the file's work on the worker has ended.
    SmartObject<RowTokenizer> m_textRows;
    // The viewer bound to the file's extension is in the "View" tab.
    bool m_bCustomShown = false;
};

// Registers the viewer's class and binds it to class DataFile.
void registerDataFileViewer(IDocViewerRegistryConfig* registry);
