// Text views: the settings all text views share, and the text component
// (TextFileViewer, made by class name "TextFileEditor") that shows a
// TextData with line numbers, a margin and tab stops, and edits it. Only the
// rows on screen are decoded and painted, so a file of any size opens at
// once.
#pragma once

#include <vector>

#include "io/SaveInterfaces.h"
#include "larkwin/Component.h"
#include "larkwin/ScrollComponent.h"
#include "larkwin/TextData.h"

class Menu;
class RowTokenizer;

// The text views' settings: "Tab Size", "Left Margin" (pixels before the
// text), "Show Line Numbers", "Auto Indent" (a new line takes the leading
// blanks of the line before). One object serves every view; a change shows
// at once. Not persisted.
class LARKWIN_API TextViewerOptions : public CodeObject {
    LARK_DECLARE_CLASS(TextViewerOptions)
public:
    TextViewerOptions() : m_nTabSize(4), m_nLeftMargin(4), m_bShowLineNumbers(true), m_bAutoIndent(true) {}

    int getTabSize() const { return m_nTabSize; }
    int getLeftMargin() const { return m_nLeftMargin; }
    bool getShowLineNumbers() const { return m_bShowLineNumbers; }
    bool getAutoIndent() const { return m_bAutoIndent; }
    // Tab sizes below 1 count as 1; margins below 0 as 0.
    void setTabSize(int size);
    void setLeftMargin(int margin);
    void setShowLineNumbers(bool show);
    void setAutoIndent(bool autoIndent);

private:
    void changed();

    int m_nTabSize;
    int m_nLeftMargin;
    bool m_bShowLineNumbers;
    bool m_bAutoIndent;
};

// Told when a text becomes modified or unmodified.
class LARKWIN_API StateListener : public IUnknown {
public:
    virtual void stateChanged(Object* source) = 0;

protected:
    ~StateListener() = default;
};

extern LARKWIN_API const IID IID_StateListener;

// Command ids the text views answer.
enum TextCommand {
    CMD_EDIT_COPY = 57634,
    CMD_EDIT_CUT = 57635,
    CMD_EDIT_PASTE = 57637,
    CMD_EDIT_SELECT_ALL = 57642,
    CMD_EDIT_UNDO = 57643,
    CMD_EDIT_REDO = 57644,
    CMD_EDIT_FIND = 57858,
    CMD_EDIT_FIND_NEXT = 57860,
};

class LARKWIN_API TextFileViewer : public WithInterfaces<JComponent, ISaveIOStream, ISaveFile, ActionListenerEx, RowsMarkable> {
    LARK_DECLARE_CLASS(TextFileViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    TextFileViewer();
    ~TextFileViewer() override;

    // The settings of every text view; made on first use.
    static TextViewerOptions* getGlobalOptions();
    static void releaseGlobalOptions();

    // --- Document -----------------------------------------------------------
    bool loadStream(InputStream* in) override;
    bool saveStream(OutputStream* out) override;
    bool loadFile(const String& path) override;
    bool saveFile(const String& path) override { return Write(path); }
    // Saves to the path through a temporary file renamed over it; a failure
    // is shown in a message box and leaves the text modified.
    bool Write(const String& path);
    String getPath() const { return m_strPath; }
    bool isModified() const;
    void setModified(bool modified);
    TextData* getTextData() const { return m_pData.get(); }
    // Shares another view's text (null: an empty text).
    void setTextData(TextData* data);
    // Gives the text a row tokenizer whose tokens colour the rows (keywords,
    // strings, numbers, comments); an empty text takes its rows from it.
    // Every view of the text shares it. Null: plain rows.
    void setRowTokenizer(RowTokenizer* rows);
    RowTokenizer* getRowTokenizer() const;
    void addStateListener(StateListener* listener);
    void removeStateListener(StateListener* listener);
    bool isEditable() const { return m_bEditable; }
    void setEditable(bool editable) { m_bEditable = editable; }

    // --- Caret, selection, scrolling (rows and columns from 0) -------------
    int getCaretPos() const { return m_nCaretRow; }
    int getCaretColumn() const { return m_nCaretColumn; }
    void setCaretPos(int row, int column);
    // Selects from the anchor (row1, col1) to the caret (row2, col2).
    void setSelection(int row1, int col1, int row2, int col2);
    bool hasSelection() const;
    // The selection's start and end, in text order.
    void getSelectionRange(int* row1, int* col1, int* row2, int* col2) const;
    std::u16string getSelectedText() const;
    int getTopRow() const { return m_nTopRow; }
    void setTopRow(int row);
    // Whole rows that fit the view (a guess of 20 before it is shown).
    int getRowsPerPage() const;
    void ensureCaretVisible();

    // --- Editing as the keys do it -------------------------------------------
    void typeText(const std::u16string& text);
    // Enter: a new row, indented like the caret's row when Auto Indent is on.
    void newLine();
    void deleteBackward();
    void deleteForward();
    void moveCaret(int row, int column, bool extendSelection);

    // --- Commands -------------------------------------------------------------
    // Runs a command of the text (TextCommand); false when it is not one.
    bool action(int id);
    int getCommandState(int id) const;
    void actionPerformed(ActionEvent* event) override;
    int getState(const String& command) override;
    // The view's menu shown at the pointer; the chosen command goes to the
    // listener (the view itself when null). flag adds nothing yet.
    void popupMenu(ActionListener* listener, bool flag);
    // Fills a menu with the view's commands and their states.
    void fillMenu(Menu* menu);

    // --- Row markers on 0-based rows: kind 1 a dot in the margin, kinds 4
    // and 7 the row's colour. Markers follow their lines through edits of
    // the text (in any view of it): lines typed above move them, a line
    // removed takes its markers with it, and a line joined to another
    // keeps its markers on the joined row ---------------------------------
    // The text is drawn in the view's viewport: that is what repaints.
    void repaint() override;
    void addRowMarker(int row, RowMarker* marker) override;
    void removeRowMarker(int row, RowMarker* marker) override;
    void removeAll(RowMarker* marker) override;
    MarkedRows& getMarkedRows() { return m_markedRows; }

    // --- Locked rows (see TextData) and what the margin shows: locked rows
    // on grey, a bar beside rows edited (updated) and rows an edit made
    // (inserted) -------------------------------------------------------
    int insertLockedRow(int row, const std::u16string& text);
    void deleteLockedRows();
    void showLockedRows(bool show);
    void showUpdatedRows(bool show);
    void showInsertedRows(bool show);
    bool isShowingLockedRows() const { return m_bShowLocked; }
    bool isShowingUpdatedRows() const { return m_bShowUpdated; }
    bool isShowingInsertedRows() const { return m_bShowInserted; }

    // --- For the viewer that holds the view, and as a pane of a splitter ---
    // List listeners hear of key presses first (openSelected with the key;
    // a consumed key goes no further, function keys are theirs alone) and
    // show the context menu in the view's place (showPopupMenu).
    void addListListener(IListListener* listener);
    void removeListListener(IListListener* listener);
    int getListListenerCount() const { return static_cast<int>(m_listListeners.size()); }
    // Told when the user scrolls, so the panes of one text keep together.
    void setScrollContainer(IScrollContainer* container) { m_pScrollContainer = container; }
    IScrollContainer* getScrollContainer() const { return m_pScrollContainer; }
    // For the widget: true when the listeners took the key or the menu.
    bool offerKey(int keyCode, int modifiers, int keyChar);
    bool offerPopupMenu();
    // Sets the top row as the user scrolled to it, and tells the container.
    void scrolledTo(int row);

    // For the widget.
    int getGutterWidth(int charWidth) const;
    void dataChanged();

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    void attach(TextData* data);
    void replaceSelection(const std::u16string& text);
    void findNext();
    void notifyState();
    void syncView();
    void rowsMoved(int row, int count, bool keepFirst, bool keepLast);

    SmartObject<TextData> m_pData;
    int m_nObserver;
    int m_nRowsObserver = 0;
    String m_strPath;
    int m_nCaretRow;
    int m_nCaretColumn;
    int m_nAnchorRow;
    int m_nAnchorColumn;
    int m_nTopRow;
    bool m_bEditable;
    bool m_bLastModified;
    std::u16string m_strFind;
    bool m_bMatchCase;
    struct Listeners;
    Listeners* m_pStateListeners;
    MarkedRows m_markedRows;
    std::vector<IListListener*> m_listListeners;
    IScrollContainer* m_pScrollContainer = nullptr;
    bool m_bShowLocked = false;
    bool m_bShowUpdated = false;
    bool m_bShowInserted = false;
};

// The editable text view, made by class name.
class LARKWIN_API TextFileEditor : public TextFileViewer {
    LARK_DECLARE_CLASS(TextFileEditor)
public:
    TextFileEditor() {}
};

LARKWIN_API void registerTextViewerClasses();
