// Splitters as a vertical QSplitter of rows, each a horizontal QSplitter of
// cells; dock containers as a frame with an optional caption strip.
#include "larkwin/Splitter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Peers.h"
#include "larkwin/EventQueue.h"
#include "larkwin/TextViewer.h"

const IID IID_ISplitter = {0x5A3C0230, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x50}};
const IID IID_IPaneFactory = {0x5A3C0231, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x51}};
static RegisterIIDHelper s_registerISplitter("ISplitter", &IID_ISplitter);
static RegisterIIDHelper s_registerIPaneFactory("IPaneFactory", &IID_IPaneFactory);

LARK_IMPLEMENT_CLASS(JSplitter, JComponent)
LARK_BEGIN_INTERFACE_MAP(JSplitter, JComponent)
LARK_INTERFACE(JSplitter, ISplitter)
LARK_INTERFACE(JSplitter, IScrollContainer)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(JDockContainer, JContainer)

namespace {

// Rebuilding the cells takes every cell's widget out of the window for a
// moment, and the keyboard focus would leave for another control (a key
// meant for the tree would then go elsewhere); the widget that had it gets
// it back when it is still on show.
class FocusKeeper {
public:
    explicit FocusKeeper(ComponentPeer* peer) {
        QWidget* focused = QApplication::instance() ? QApplication::focusWidget() : nullptr;
        // Remembers the focus just when it lies inside this peer's widget; focus elsewhere is not
        // disturbed.
        if (peer && peer->widget() && focused && peer->widget()->isAncestorOf(focused)) m_pFocused = focused;
    }
    ~FocusKeeper() {
        if (m_pFocused && m_pFocused->isVisible() && !m_pFocused->hasFocus()) m_pFocused->setFocus(Qt::OtherFocusReason);
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    // A QPointer turns null if the widget is deleted during the rebuild, so the destructor does
    // not touch a dead one.
    QPointer<QWidget> m_pFocused;
};

std::vector<int> sizesOf(const QList<int>& list) { return std::vector<int>(list.begin(), list.end()); }

// Sizes for a QSplitter: the given ones first, the rest shares what is left.
QList<int> splitSizes(const std::vector<int>& given, int count, int total) {
    QList<int> sizes;
    int used = 0, open = 0;
    for (int i = 0; i < count; ++i) {
        // The last pane is left open even if a size was given for it, and -1 in the list also
        // means open. Given {100, 200} for two panes and a total of 250, the sizes are 100 and
        // 150.
        int size = i < static_cast<int>(given.size()) && i < count - 1 ? given[i] : -1;
        sizes.append(size);
        if (size >= 0) used += size;
        else ++open;
    }
    // Given {100} for three panes and a total of 400, the two open ones share 300 and get 150
    // each. When the given sizes use up the total, open panes still get 1.
    int rest = open > 0 ? std::max(1, (total - used) / open) : 0;
    for (int& size : sizes)
        if (size < 0) size = rest;
    return sizes;
}

// A splitter of rows (vertical) or of the cells of a row: the first ones
// keep their sizes in pixels as it grows or shrinks, the last takes the
// rest; a bar the user drags sets new sizes.
class SplitterWidget : public QSplitter {
public:
    SplitterWidget(JSplitter* owner, Qt::Orientation orientation) : QSplitter(orientation), m_pOwner(owner) {
        setChildrenCollapsible(false);
        connect(this, &QSplitter::splitterMoved, this, [this] {
            // The sizes after the drag replace the given ones here too, or the next resize would
            // put the old ones back.
            m_given = sizesOf(sizes());
            // Rows and columns use the same callback: -1 marks row heights from the vertical
            // splitter, 0 marks column widths.
            if (m_pOwner) m_pOwner->sizesDragged(this->orientation() == Qt::Vertical ? -1 : 0, m_given);
        });
    }
    // After this a drag still changes the widget, but no longer reaches the owner.
    void detach() { m_pOwner = nullptr; }
    void setGiven(const std::vector<int>& given) {
        m_given = given;
        // Stretch depends on the number of children, so they must have been added before this
        // call. The last one gets the stretch, in line with splitSizes.
        for (int i = 0; i < count(); ++i) setStretchFactor(i, i == count() - 1 ? 1 : 0);
        applyGiven();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        // QSplitter spreads a new size over its children in its own way; applying the given sizes
        // again keeps the first panes at their pixels.
        applyGiven();
    }

private:
    void applyGiven() {
        int total = orientation() == Qt::Vertical ? height() : width();
        // The bars between children take room too: a height of 400 with three children and bars of
        // 4 leaves 392 for the panes.
        total -= handleWidth() * std::max(0, count() - 1);
        // Before the first layout there may be no room; the sizes then wait in m_given for a
        // resize event.
        if (count() > 0 && total > 0) setSizes(splitSizes(m_given, count(), total));
    }

    JSplitter* m_pOwner;
    std::vector<int> m_given;
};


}  // namespace

// Starts as one empty cell. The methods keep m_cells at m_nRows times m_nColumns entries, which
// cell relies on.
JSplitter::JSplitter()
    : m_nRows(1), m_nColumns(1), m_cells(1), m_nBarWidth(4), m_nMargin(0), m_nMaxRows(1), m_nMaxColumns(1),
      m_pFactory(nullptr), m_bSyncing(false) {}

JSplitter::~JSplitter() {
    removeNotify();
    for (auto& slot : m_cells)
        if (slot && slot->getParent() == this) slot->setParent(nullptr);
    if (m_pFactory) m_pFactory->Release();
}

JComponent* JSplitter::cell(int row, int column) const {
    if (row < 0 || column < 0 || row >= m_nRows || column >= m_nColumns) return nullptr;
    // Cells are stored row by row: with two columns, row 1 column 0 is entry 2.
    return m_cells[static_cast<size_t>(row * m_nColumns + column)].get();
}

// Changes the grid and keeps the components at positions that exist in both. They are copied by
// row and column, not by index, because the index moves with the width: going from 2 by 1 to 2 by
// 2 takes row 1 column 0 from entry 1 to entry 2.
void JSplitter::resizeCells(int rows, int columns) {
    std::vector<SmartObject<JComponent>> cells(static_cast<size_t>(rows * columns));
    for (int r = 0; r < std::min(rows, m_nRows); ++r)
        for (int c = 0; c < std::min(columns, m_nColumns); ++c) cells[static_cast<size_t>(r * columns + c)] = cell(r, c);
    // Must come before detachCells. The keeper inside applyState finds the widgets already out of
    // the splitter and could not tell that one of them had the focus.
    FocusKeeper focus(m_pPeer);
    // Runs on the old grid, before the swap, so the widgets of cells that are about to go are
    // taken out as well.
    detachCells();
    m_cells.swap(cells);
    m_nRows = rows;
    m_nColumns = columns;
    // After the swap, cells holds the old grid and with it the references that keep dropped
    // components alive during this loop. A component still found somewhere in the new grid is left
    // alone.
    for (auto& gone : cells)
        if (gone && std::find(m_cells.begin(), m_cells.end(), gone) == m_cells.end()) {
            gone->removeNotify();
            gone->setParent(nullptr);
        }
    if (hasPeer()) applyState();
}

// At least one row and one column, so the grid does not become empty. The third argument is not
// used.
void JSplitter::setSplit(int rows, int columns, int) { resizeCells(std::max(1, rows), std::max(1, columns)); }

void JSplitter::setColumnWidth(int column, int pixels) {
    if (column < 0) return;
    // Columns skipped over get -1, meaning no width asked: column 2 set to 80 on an empty list
    // gives -1, -1, 80.
    if (static_cast<int>(m_columnWidths.size()) <= column) m_columnWidths.resize(static_cast<size_t>(column) + 1, -1);
    m_columnWidths[column] = std::max(0, pixels);
    if (hasPeer()) applyState();
}

void JSplitter::setRowHeight(int row, int pixels) {
    if (row < 0) return;
    if (static_cast<int>(m_rowHeights.size()) <= row) m_rowHeights.resize(static_cast<size_t>(row) + 1, -1);
    m_rowHeights[row] = std::max(0, pixels);
    // The height is kept for a later peer, and an existing one is rebuilt with it at once.
    if (hasPeer()) applyState();
}

// What the widget shows when there is one, else what was asked.
int JSplitter::getColumnWidth(int column) {
    if (hasPeer()) {
        auto* rows = static_cast<QSplitter*>(m_pPeer->widget());
        // The first row speaks for the others, since applyState gives the rows the same column
        // widths.
        auto* first = rows->count() > 0 ? static_cast<QSplitter*>(rows->widget(0)) : nullptr;
        if (first && column >= 0 && column < first->count()) return first->sizes().at(column);
    }
    return column >= 0 && column < static_cast<int>(m_columnWidths.size()) ? m_columnWidths[column] : -1;
}

int JSplitter::getRowHeight(int row) {
    if (hasPeer()) {
        auto* rows = static_cast<QSplitter*>(m_pPeer->widget());
        if (row >= 0 && row < rows->count()) return rows->sizes().at(row);
    }
    // Here -1 means that no height was asked for this row.
    return row >= 0 && row < static_cast<int>(m_rowHeights.size()) ? m_rowHeights[row] : -1;
}

void JSplitter::setComponent(int row, int column, Component* component) {
    if (row < 0 || column < 0 || row >= m_nRows || column >= m_nColumns) return;
    SmartObject<JComponent>& slot = m_cells[static_cast<size_t>(row * m_nColumns + column)];
    JComponent* object = componentObject(component);
    // Setting the component a cell already has changes nothing, which saves a rebuild and keeps
    // its peer.
    if (slot.get() == object) return;
    FocusKeeper focus(m_pPeer);
    detachCells();
    // The old component loses its peer and parent just when this is its one cell; one shown in a
    // second cell stays attached.
    if (slot && std::count(m_cells.begin(), m_cells.end(), slot) == 1) {
        slot->removeNotify();
        slot->setParent(nullptr);
    }
    slot = object;
    // A null component empties the cell; applyState then fills the place with a blank widget.
    if (object) object->setParent(this);
    if (hasPeer()) applyState();
}

Component* JSplitter::getComponent(int row, int column) { return cell(row, column); }

void JSplitter::setBarMetrics(int barWidth, int margin) {
    m_nBarWidth = std::max(0, barWidth);
    m_nMargin = std::max(0, margin);
    if (hasPeer()) applyState();
}

void JSplitter::setDynamic(int maxRows, int maxColumns, Dimension*, IPaneFactory* factory) {
    // The new factory is referenced before the old one is released, so passing the current factory
    // again cannot destroy it in between.
    if (factory) factory->AddRef();
    if (m_pFactory) m_pFactory->Release();
    m_pFactory = factory;
    // Dynamic splitting goes up to two panes each way, whatever is asked; 0 or less becomes 1.
    m_nMaxRows = std::max(1, std::min(2, maxRows));
    m_nMaxColumns = std::max(1, std::min(2, maxColumns));
}

// Grows or shrinks the panes; missing ones come from the factory.
void JSplitter::setPanePosition(int row, int column) {
    if (!m_pFactory) return;
    // Position is the index of the last pane wanted: row 1, column 0 gives two rows and one column
    // if the limits allow it.
    int rows = std::max(1, std::min(row + 1, m_nMaxRows));
    int columns = std::max(1, std::min(column + 1, m_nMaxColumns));
    resizeCells(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Panes that survived the resize are kept, so the factory is asked just for empty
            // cells.
            if (cell(r, c)) continue;
            Component* pane = nullptr;
            m_pFactory->createPane(&pane, r, c);
            // When the factory gives no pane the cell stays empty, and a later call asks for it
            // again.
            if (!pane) continue;
            setComponent(r, c, pane);
            // createPane hands over a reference; the cell holds its own by now, so this one is
            // given back.
            pane->Release();
        }
}

// With a factory the first pane survives, since the factory made panes for this layout. Without
// one the cells are emptied too. Asked widths and heights stay in both cases.
void JSplitter::reset() {
    if (m_pFactory) {
        resizeCells(1, 1);
        return;
    }
    // Widgets come out first, then the components lose their peers and parents, and last the
    // assign drops the references.
    detachCells();
    for (auto& slot : m_cells)
        if (slot) {
            slot->removeNotify();
            slot->setParent(nullptr);
        }
    m_cells.assign(1, SmartObject<JComponent>());
    m_nRows = m_nColumns = 1;
    if (hasPeer()) applyState();
}

// Panes in a row share the top row, panes in a column the horizontal place.
void JSplitter::paneScrolled(Component* pane, int topRow, int horizontal) {
    // Moving another pane below can report a scroll of its own and come back here; the flag stops
    // that before panes answer each other in turn.
    if (m_bSyncing) return;
    m_bSyncing = true;
    JComponent* source = componentObject(pane);
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nColumns; ++c) {
            JComponent* other = cell(r, c);
            if (!other || other == source) continue;
            bool sameRow = false, sameColumn = false;
            // Looks for the source by identity across the row and the column instead of working
            // out its position. If it is in neither, the pane is not moved.
            for (int k = 0; k < m_nColumns; ++k) sameRow |= cell(r, k) == source;
            for (int k = 0; k < m_nRows; ++k) sameColumn |= cell(k, c) == source;
            // In a 2 by 2 grid a scroll in row 0, column 0 moves the pane to its right by rows and
            // the one below it sideways, and leaves the diagonal one alone.
            if (JScrollComponent::s_class.isKindOf(other)) {
                auto* scroll = static_cast<JScrollComponent*>(other);
                if (sameRow) scroll->setTopRow(topRow);
                if (sameColumn) scroll->setHorzPos(horizontal);
            } else if (TextFileViewer::s_class.isKindOf(other) && sameRow) {
                static_cast<TextFileViewer*>(other)->setTopRow(topRow);
            }
        }
    m_bSyncing = false;
}

// Just records what the user set, without applyState, because the widget being dragged already
// shows these sizes.
void JSplitter::sizesDragged(int row, const std::vector<int>& sizes) {
    if (row < 0) m_rowHeights = sizes;
    else m_columnWidths = sizes;
}

// Takes the cells' widgets out of the splitters before they are rebuilt,
// so they survive.
void JSplitter::detachCells() {
    if (!hasPeer()) return;
    // Qt deletes child widgets with their parent, while these belong to their components' peers.
    // Losing the parent also hides them, which is why applyState shows them again.
    for (auto& slot : m_cells)
        if (slot && slot->hasPeer()) slot->getPeer()->widget()->setParent(nullptr);
}

void JSplitter::removeNotify() {
    // From here to the base call the order goes from the outside in and back: drag reports stop,
    // cell widgets leave, the cells drop their peers, and the splitter's own peer goes last.
    if (hasPeer()) static_cast<SplitterWidget*>(m_pPeer->widget())->detach();
    detachCells();
    for (auto& slot : m_cells)
        if (slot) slot->removeNotify();
    JComponent::removeNotify();
}

ComponentPeer* JSplitter::createPeer() { return new ComponentPeer(this, new SplitterWidget(this, Qt::Vertical)); }

// Rebuilds the rows and cells, then gives the first rows and columns their
// sizes in pixels.
void JSplitter::applyState() {
    JComponent::applyState();
    auto* rows = static_cast<SplitterWidget*>(m_pPeer->widget());
    FocusKeeper focus(m_pPeer);
    // The loop below deletes the row splitters with what is still in them, so the cells' widgets
    // must be out by then. Blank widgets of empty cells are left to go with their row.
    detachCells();
    while (rows->count() > 0) delete rows->widget(0);
    rows->setHandleWidth(m_nBarWidth);
    rows->setContentsMargins(m_nMargin, m_nMargin, m_nMargin, m_nMargin);
    for (int r = 0; r < m_nRows; ++r) {
        auto* columns = new SplitterWidget(this, Qt::Horizontal);
        columns->setHandleWidth(m_nBarWidth);
        for (int c = 0; c < m_nColumns; ++c) {
            QWidget* widget = cell(r, c) ? widgetOf(cell(r, c)) : nullptr;
            // The blank widget keeps splitter positions equal to column numbers, which the widths
            // and getColumnWidth depend on.
            if (!widget) widget = new QWidget;
            columns->addWidget(widget);
            widget->setVisible(true);
        }
        rows->addWidget(columns);
    }
    // Sizes come after the rows and cells are in place, since setGiven treats the last child
    // differently and has to know which one that is.
    for (int r = 0; r < m_nRows; ++r) static_cast<SplitterWidget*>(rows->widget(r))->setGiven(m_columnWidths);
    rows->setGiven(m_rowHeights);
}

// --- JDockContainer ----------------------------------------------------------------------

namespace {

// The window a floating dock container shows in; closing it is the close
// button's work (the listeners decide what goes).
class FloatWindow : public QWidget {
public:
    // A top-level window without a parent, so Qt does not delete it along with the frame;
    // DockFrame does that.
    explicit FloatWindow(JDockContainer* owner) : QWidget(nullptr, Qt::Tool), m_pOwner(owner) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void detach() { m_pOwner = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override {
        // The window refuses to close by itself. It disappears when a listener takes the container
        // away or floating ends.
        event->ignore();
        if (m_pOwner) m_pOwner->close();
    }

private:
    JDockContainer* m_pOwner;
};

// A frame in the parent's layout around a panel of the caption strip and
// the component; floating moves the panel into a window of its own and
// hides the frame, so the cells beside it take its room.
class DockFrame : public QFrame {
public:
    // Builds the panel inside the frame. The widgets are created without parents and get them from
    // the layouts they are added to.
    DockFrame(JDockContainer* owner) : m_pOwner(owner) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_pPanel = new QWidget;
        auto* panel = new QVBoxLayout(m_pPanel);
        panel->setContentsMargins(0, 0, 0, 0);
        panel->setSpacing(0);
        m_pCaption = new QWidget;
        auto* strip = new QHBoxLayout(m_pCaption);
        strip->setContentsMargins(2, 1, 2, 1);
        strip->addStretch(1);
        strip->addWidget(button(QStringLiteral("\u2750"), [this] {
            if (m_pOwner) m_pOwner->setFloating(!m_pOwner->isFloating());
        }));
        strip->addWidget(button(QStringLiteral("\u00D7"), [this] {
            if (m_pOwner) m_pOwner->close();
        }));
        panel->addWidget(m_pCaption);
        layout->addWidget(m_pPanel);
    }
    // Deleting the window while floating also deletes the panel, which is its child then;
    // otherwise the pointer is null and the panel goes with the frame.
    ~DockFrame() override { delete m_pWindow.data(); }
    // Both the buttons and the floating window hold the owner, so both are cleared before the
    // container goes.
    void detach() {
        m_pOwner = nullptr;
        if (m_pWindow) static_cast<FloatWindow*>(m_pWindow.data())->detach();
    }
    void setBody(QWidget* body) {
        // A body already in the panel is not added again, which would move it to the end of the
        // layout.
        if (body->parentWidget() == m_pPanel) return;
        // The stretch of 1 gives the body the height that the caption strip leaves.
        static_cast<QVBoxLayout*>(m_pPanel->layout())->addWidget(body, 1);
    }
    QWidget* caption() const { return m_pCaption; }
    QWidget* floatWindow() const { return m_pWindow.data(); }

    // Over the place it had, at its size; back into it.
    void setFloating(bool floating) {
        // Whether a window exists is the state, so repeated calls with the same value do nothing.
        if (floating == (m_pWindow != nullptr)) return;
        if (floating) {
            // Taken before the panel leaves and the frame is hidden, while position and size are
            // still those on screen. Small frames are enlarged: 120 by 300 becomes 160 by 300.
            QRect place(mapToGlobal(QPoint(0, 0)), size().expandedTo(QSize(160, 100)));
            m_pWindow = new FloatWindow(m_pOwner);
            m_pWindow->setWindowTitle(window()->windowTitle());
            // Adding the panel to the other layout also changes its parent, which hides it, hence
            // the show that follows.
            m_pWindow->layout()->addWidget(m_pPanel);
            m_pWindow->setGeometry(place);
            m_pPanel->show();
            m_pWindow->show();
            hide();
            return;
        }
        // The panel has to be back in the frame before the window is deleted, or it would be
        // deleted as the window's child.
        layout()->addWidget(m_pPanel);
        m_pPanel->show();
        delete m_pWindow.data();
        show();
    }

private:
    template <class Call>
    QToolButton* button(const QString& text, Call call) {
        auto* button = new QToolButton;
        button->setText(text);
        button->setAutoRaise(true);
        // The frame is the context of the connection, so it ends with the frame and the call
        // cannot run on a deleted one.
        QObject::connect(button, &QToolButton::clicked, this, call);
        return button;
    }

    JDockContainer* m_pOwner;
    QWidget* m_pPanel;
    QWidget* m_pCaption;
    QPointer<QWidget> m_pWindow;
};

}  // namespace

JDockContainer::JDockContainer(Component* component, bool caption) : m_nBorder(0), m_bCaption(caption) {
    if (component) add(component, "Center");
}

JDockContainer::~JDockContainer() {
    // The frame may outlast this object for a moment; detaching first makes its buttons and window
    // stop calling it.
    if (hasPeer()) static_cast<DockFrame*>(m_pPeer->widget())->detach();
    removeNotify();
}

void JDockContainer::setComponentBorder(int width) {
    m_nBorder = std::max(0, width);
    if (hasPeer()) applyState();
}

// A null listener is not stored. applyState runs so that the caption strip is shown or hidden by
// what hasCaption says now.
void JDockContainer::addCloseListener(ActionListener* listener, const String& command) {
    if (listener) m_closeListeners.emplace_back(listener, command);
    if (hasPeer()) applyState();
}

void JDockContainer::removeCloseListener(ActionListener* listener) {
    // Drops the listener with all its commands, if it was added under several.
    m_closeListeners.erase(std::remove_if(m_closeListeners.begin(), m_closeListeners.end(),
                                          [listener](const auto& entry) { return entry.first == listener; }),
                           m_closeListeners.end());
}

void JDockContainer::close() {
    // A listener may release the container during the call, so it is held until the loop ends.
    SmartObject<JDockContainer> keep(this);
    // The loop runs over a copy, because a listener may add or remove close listeners while it is
    // called.
    auto listeners = m_closeListeners;
    for (auto& [listener, command] : listeners) {
        SmartObject<ActionEvent> event = makeObject<ActionEvent>(this, ActionEvent::ACTION_PERFORMED, command);
        listener->actionPerformed(event);
    }
}

// Without a peer just the wish is kept, and applyState carries it out once there is a frame.
void JDockContainer::setFloating(bool floating) {
    if (floating == m_bFloating) return;
    m_bFloating = floating;
    if (hasPeer()) static_cast<DockFrame*>(m_pPeer->widget())->setFloating(floating);
}

// The container goes from the screen (taken from its parent, or its frame
// closing): a floating window goes with it.
void JDockContainer::removeNotify() {
    // The panel returns to the frame before the peer goes. m_bFloating is left as it is, so a
    // container shown again with a new peer floats again.
    if (hasPeer()) static_cast<DockFrame*>(m_pPeer->widget())->setFloating(false);
    JContainer::removeNotify();
}

ComponentPeer* JDockContainer::createPeer() { return new ComponentPeer(this, new DockFrame(this)); }

void JDockContainer::applyState() {
    auto* frame = static_cast<DockFrame*>(m_pPeer->widget());
    frame->setFrameStyle(m_nBorder > 0 ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    // A border of 0 is switched off by the NoFrame style above, not by this width.
    frame->setLineWidth(std::max(1, m_nBorder));
    frame->caption()->setVisible(hasCaption());
    JContainer::applyState();
    // Comes last, after the base class has applied its state; on a frame that floats already it
    // has no effect.
    if (m_bFloating) frame->setFloating(true);
}

// The layout constraint is ignored, since the body has one place under the caption.
void JDockContainer::addChildPeer(JComponent* child, const String&) {
    QWidget* widget = widgetOf(child);
    if (!widget) return;
    static_cast<DockFrame*>(m_pPeer->widget())->setBody(widget);
    // Moving into the panel can hide the widget, so its visibility is set again from the
    // component.
    widget->setVisible(child->isVisible());
}

void registerSplitterClasses() {
    JSplitter::registerCodeObject();
    // Its interfaces are its base's: only the class goes in.
    JDockContainer::registerClass();
}
