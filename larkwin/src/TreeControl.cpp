// The tree control: the list of shown rows over a model, rebuilt when the
// model changes, and a widget that paints only the rows on screen.
#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <algorithm>

#include "HugePages.h"
#include "Peers.h"
#include "RowArea.h"
#include "larkwin/ImageList.h"
#include "larkwin/Images.h"
#include "larkwin/Tree.h"

const IID IID_ITreeControl = {0x5A3C0214, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x34}};
const IID IID_IDynamicTree = {0x5A3C0215, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x35}};
static RegisterIIDHelper s_registerITreeControl("ITreeControl", &IID_ITreeControl);
static RegisterIIDHelper s_registerIDynamicTree("IDynamicTree", &IID_IDynamicTree);

LARK_IMPLEMENT_CLASS(JTreeControl, JComponent)
LARK_BEGIN_INTERFACE_MAP(JTreeControl, JComponent)
LARK_INTERFACE(JTreeControl, ITreeControl)
LARK_INTERFACE(JTreeControl, IDynamicTree)
LARK_INTERFACE(JTreeControl, ItemSelectable)
LARK_INTERFACE(JTreeControl, RowsMarkable)
LARK_END_INTERFACE_MAP()

namespace {

// Room for more rows; a list of millions of rows asks for huge pages
// before it is first written, which spares most of its page faults.
template <class Row>
void reserveRows(std::vector<Row>& rows, size_t count) {
    if (count <= rows.capacity()) return;
    rows.reserve(std::max(count, rows.capacity() + rows.capacity() / 2));
    larkwin_detail::adviseHugePages(rows.data() + rows.size(), (rows.capacity() - rows.size()) * sizeof(Row));
}

class TreeClient : public RowAreaClient {
public:
    explicit TreeClient(JTreeControl* owner) : m_pOwner(owner) {}

    void paintArea(QPainter& painter, const QRect& area) override;
    int scrollRowCount() override { return m_pOwner->getRowCount(); }
    // Wide enough for the widest row painted so far and the column hint.
    int horizontalRange(int viewportWidth) override {
        return std::max(0, std::max(m_nWidest, m_pOwner->getColumnWidthHint()) - viewportWidth);
    }
    int horizontalStep() override { return m_pOwner->getIndentWidth(); }
    int scrollRowHeight() override { return m_pOwner->getRowHeight(); }
    void scrolled(int topRow, int horizontal) override {
        m_pOwner->scrolledTo(topRow);
        m_nLeft = horizontal;
    }
    bool mouseInput(QMouseEvent* event, int clicks) override;
    bool keyInput(QKeyEvent* event) override;
    void contextMenu(const QPoint& at) override {
        int row = rowAt(at.y());
        if (row >= 0) m_pOwner->selectRow(row);
        m_pOwner->firePopup();
    }

private:
    int rowAt(int y) {
        int row = m_pOwner->getTopRow() + y / std::max(1, m_pOwner->getRowHeight());
        return row < m_pOwner->getRowCount() ? row : -1;
    }
    void paintRow(QPainter& painter, int row, const QRect& rect);
    void paintExpandMark(QPainter& painter, const QRect& box, bool expanded);

    JTreeControl* m_pOwner;
    int m_nPressRow = -1;
    int m_nWidest = 0;
    int m_nLeft = 0;
    bool m_bWidened = false;
};

void TreeClient::paintArea(QPainter& painter, const QRect& area) {
    painter.fillRect(area, Qt::white);
    int height = m_pOwner->getRowHeight();
    int top = m_pOwner->getTopRow();
    for (int i = 0; i * height < area.height(); ++i) {
        int row = top + i;
        if (row >= m_pOwner->getRowCount()) break;
        paintRow(painter, row, QRect(0, i * height, area.width(), height));
    }
    if (m_bWidened) {
        m_bWidened = false;
        QMetaObject::invokeMethod(qApp, [owner = SmartObject<JTreeControl>(m_pOwner)] { owner->syncView(); }, Qt::QueuedConnection);
    }
}

void TreeClient::paintRow(QPainter& painter, int row, const QRect& rect) {
    bool selected = row == m_pOwner->getSelectedRow();
    if (const std::vector<RowMarker*>* markers = m_pOwner->getMarkedRows().getMarkers(row))
        for (RowMarker* marker : *markers)
            if (marker->colorsRow()) painter.fillRect(rect, markerColor(marker));
    int indent = m_pOwner->getIndentWidth();
    int x = 2 - m_nLeft + m_pOwner->getRowLevel(row) * indent;
    if (m_pOwner->isRowExpandable(row))
        paintExpandMark(painter, QRect(x + 3, rect.y() + (rect.height() - 9) / 2, 9, 9), m_pOwner->isRowExpanded(row));
    x += indent;
    int imageIndex = -1;
    Image* image = nullptr;
    String text = m_pOwner->rowText(row, &imageIndex, &image);
    QPixmap picture;
    if (imageIndex >= 0 && m_pOwner->getImageList())
        picture = iconOf(m_pOwner->getImageList(), static_cast<uint32_t>(imageIndex)).pixmap(16, 16);
    else if (image)
        picture = QPixmap::fromImage(toQImage(image));
    if (!picture.isNull()) {
        painter.drawPixmap(x, rect.y() + (rect.height() - 16) / 2, 16, 16, picture);
        x += 18;
    }
    QString label = toQString(text);
    int width = QFontMetrics(painter.font()).horizontalAdvance(label) + 4;
    QRect textRect(x, rect.y(), width, rect.height());
    if (selected) painter.fillRect(textRect, kSelectionColour);
    if (textRect.right() + m_nLeft + 4 > m_nWidest) {
        m_nWidest = textRect.right() + m_nLeft + 4;
        m_bWidened = true;
    }
    painter.setPen(selected ? Qt::white : Qt::black);
    painter.drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (const std::vector<RowMarker*>* markers = m_pOwner->getMarkedRows().getMarkers(row))
        for (RowMarker* marker : *markers)
            if (!marker->colorsRow()) paintMarginDot(painter, rect, marker);
}

void TreeClient::paintExpandMark(QPainter& painter, const QRect& box, bool expanded) {
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    painter.setPen(Qt::black);
    int cy = box.center().y(), cx = box.center().x();
    painter.drawLine(box.left() + 2, cy, box.right() - 2, cy);
    if (!expanded) painter.drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
}

bool TreeClient::mouseInput(QMouseEvent* event, int clicks) {
    SmartObject<JTreeControl> keep(m_pOwner);
    int row = rowAt(static_cast<int>(event->position().y()));
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (row < 0) return true;
        int markRight = 2 - m_nLeft + (m_pOwner->getRowLevel(row) + 1) * m_pOwner->getIndentWidth();
        bool onMark = event->position().x() < markRight && event->position().x() >= markRight - m_pOwner->getIndentWidth();
        m_nPressRow = row;
        if (onMark && m_pOwner->isRowExpandable(row)) {
            m_pOwner->isRowExpanded(row) ? m_pOwner->collapseRow(row) : m_pOwner->expandRow(row);
            return true;
        }
        m_pOwner->selectRow(row);
        // A click only selects; a double click activates the row, which
        // viewers treat as Enter (a file's Properties, a log line's file).
        if (clicks == 2 && event->button() == Qt::LeftButton) m_pOwner->fireActivate();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (m_pOwner->getDragRows() && m_nPressRow >= 0 && row >= 0 && row != m_nPressRow) m_pOwner->dropOnRow(m_nPressRow, row);
        m_nPressRow = -1;
    }
    return true;
}

bool TreeClient::keyInput(QKeyEvent* event) {
    SmartObject<JTreeControl> keep(m_pOwner);
    int row = m_pOwner->getSelectedRow(), count = m_pOwner->getRowCount();
    int page = m_pOwner->getRowsPerPage();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        SmartObject<KeyEvent> key = makeObject<KeyEvent>(m_pOwner, KeyEvent::KEY_PRESSED, QDateTime::currentMSecsSinceEpoch(),
                                                         modifiersOf(event->modifiers()), KeyEvent::VK_ENTER, KeyEvent::CHAR_UNDEFINED);
        m_pOwner->fireOpen(key);
        return true;
    }
    case Qt::Key_Delete: {
        // The viewer decides what Delete does to the selected item.
        SmartObject<KeyEvent> key = makeObject<KeyEvent>(m_pOwner, KeyEvent::KEY_PRESSED, QDateTime::currentMSecsSinceEpoch(),
                                                         modifiersOf(event->modifiers()), KeyEvent::VK_DELETE, KeyEvent::CHAR_UNDEFINED);
        if (row >= 0) m_pOwner->fireOpen(key);
        return true;
    }
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = std::min(count - 1, row + 1); break;
    case Qt::Key_PageUp: row = std::max(0, row - page); break;
    case Qt::Key_PageDown: row = std::min(count - 1, row + page); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count - 1; break;
    case Qt::Key_Right:
        // An open row with rows under it moves on to its first child.
        if (row >= 0 && m_pOwner->isRowExpanded(row) && m_pOwner->getParentRow(row + 1) == row) {
            ++row;
            break;
        }
        if (row >= 0 && m_pOwner->isRowExpandable(row)) m_pOwner->expandRow(row);
        return true;
    case Qt::Key_Plus:
        if (row >= 0 && m_pOwner->isRowExpandable(row)) m_pOwner->expandRow(row);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Minus:
        // An open row closes; a closed one moves up to its parent.
        if (row >= 0 && m_pOwner->isRowExpanded(row)) {
            m_pOwner->collapseRow(row);
            return true;
        }
        row = m_pOwner->getParentRow(row);
        if (row < 0) return true;
        break;
    default: return false;
    }
    // Scrolled first: whoever hears of the selection may lay the window out
    // anew, and the view's size is not to be trusted until that is done.
    if (row >= 0 && row < count) {
        m_pOwner->ensureRowVisible(row);
        m_pOwner->selectRow(row);
    }
    return true;
}

class TreePeer : public ComponentPeer {
public:
    TreePeer(JTreeControl* owner, TreeClient* client) : ComponentPeer(owner, new RowArea(client)), m_pClient(client) {}
    ~TreePeer() override {
        if (auto* area = static_cast<RowArea*>(widget())) area->detach();
        delete m_pClient;
    }

private:
    TreeClient* m_pClient;
};

}  // namespace

JTreeControl::JTreeControl()
    : m_pTree(nullptr), m_pProvider(nullptr), m_pImages(nullptr), m_pEvents(nullptr), m_pEvents2(nullptr), m_bRowsDirty(false),
      m_pChanging(nullptr), m_pSelected(nullptr), m_nSelectedRow(-1), m_nTopRow(0), m_nTextRequests(0), m_nColumnWidth(0), m_bDragRows(false),
      m_nDragRow(-1) {
    m_background = Color::white;
}

JTreeControl::~JTreeControl() {
    removeNotify();
    setTree(nullptr);
    if (m_pImages) m_pImages->Release();
}

void JTreeControl::setViewerEvents(IViewerEvents* events) { m_pEvents = events; }
void JTreeControl::addViewerEvents(IViewerEvents* events) { m_pEvents2 = events; }

void JTreeControl::setTree(ITree* tree) {
    if (tree == m_pTree) return;
    if (tree) tree->AddRef();
    std::vector<Row> old;
    old.swap(m_rows);
    if (m_pTree) {
        m_pTree->removeTreeObserver(this);
        m_pTree->Release();
    }
    m_pTree = tree;
    dropRowIndex();
    if (m_pTree) m_pTree->addTreeObserver(this);
    m_pSelected = nullptr;
    m_nSelectedRow = -1;
    m_nTopRow = 0;
    m_bRowsDirty = m_pTree != nullptr;
    releaseRows(old);
    syncView();
}

void JTreeControl::addTreeListener(ITreeListener* listener) {
    if (listener) m_listeners.push_back(listener);
}

void JTreeControl::removeTreeListener(ITreeListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void JTreeControl::setImageList(ImageList* images) {
    if (images) images->AddRef();
    if (m_pImages) m_pImages->Release();
    m_pImages = images;
    repaint();
}

void JTreeControl::setScrollHints(int column, int width) {
    if (column == -1) m_nColumnWidth = width;
}

// Only changes to rows on show count; many of them in a row (a node filled
// with its items) cost one rebuild and one repaint. An item appended after
// the last row (a growing log, the hits of a search under their line) takes
// one new row without a rebuild.
void JTreeControl::treeChanged(TreeNode* parent) {
    if (m_bRowsDirty || !isShownOpen(parent)) return;
    if (parent ? !appendLastChild(parent) : !appendLastRoot()) {
        m_bRowsDirty = true;
        dropRowIndex();
    }
    repaint();
}

// A root added after the last one (a growing log) takes one new row at the
// end instead of a walk over every row. Any other change of the roots
// leaves their count as it was or changes it by other than one.
bool JTreeControl::appendLastRoot() {
    if (m_pTree->getRootCount() != m_nRootRows + 1) return false;
    TreeNode* added;
    if (m_rows.empty()) {
        added = m_pTree->getRootCount() == 1 ? m_pTree->getRoot(0) : nullptr;
    } else {
        TreeNode* top = m_rows.back().node;
        while (TreeNode* up = m_pTree->getParentNode(top)) top = up;
        added = m_pTree->getNextSibling(top);
    }
    if (!added || m_pTree->getNextSibling(added) || m_pTree->isNodeExpanded(added)) return false;
    Object* object = m_pTree->getNodeObject(added);
    if (object) object->AddRef();
    m_rows.push_back({added, object, 0});
    if (m_bRowsIndexed) m_rowIndex.emplace(added, static_cast<int>(m_rows.size()) - 1);
    ++m_nRootRows;
    return true;
}

// A child appended to an open parent whose rows end the list gets its row
// at the end: the last row lies under the parent, below the new child's
// previous sibling (or is the parent itself), and the child had no row
// (a child moved to its parent's end had one).
bool JTreeControl::appendLastChild(TreeNode* parent) {
    if (m_rows.empty()) return false;
    TreeNode* below = m_rows.back().node;
    int level = m_rows.back().level;
    TreeNode* added;
    if (below == parent) {
        added = m_pTree->getFirstChild(parent);
    } else {
        while (below && m_pTree->getParentNode(below) != parent) {
            below = m_pTree->getParentNode(below);
            --level;
        }
        if (!below) return false;
        added = m_pTree->getNextSibling(below);
        --level;  // the parent's
    }
    if (!added || m_pTree->getNextSibling(added) || m_pTree->isNodeExpanded(added)) return false;
    if (indexedRow(added) >= 0) return false;
    Object* object = m_pTree->getNodeObject(added);
    if (object) object->AddRef();
    m_rows.push_back({added, object, level + 1});
    m_rowIndex.emplace(added, static_cast<int>(m_rows.size()) - 1);
    return true;
}

int JTreeControl::indexedRow(TreeNode* node) {
    if (!m_bRowsIndexed) {
        m_rowIndex.clear();
        m_rowIndex.reserve(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) m_rowIndex.emplace(m_rows[i].node, static_cast<int>(i));
        m_bRowsIndexed = true;
    }
    auto found = m_rowIndex.find(node);
    return found == m_rowIndex.end() ? -1 : found->second;
}

void JTreeControl::dropRowIndex() {
    if (!m_bRowsIndexed) return;
    m_bRowsIndexed = false;
    m_nScansUnindexed = 0;
    std::unordered_map<TreeNode*, int>().swap(m_rowIndex);
}

void JTreeControl::nodeRemoving(TreeNode* node) {
    for (TreeNode* up = m_pSelected; up; up = m_pTree->getParentNode(up))
        if (up == node) {
            m_pSelected = nullptr;
            m_nSelectedRow = -1;
            break;
        }
    for (TreeNode* up = m_pChanging; up; up = m_pTree->getParentNode(up))
        if (up == node) {
            m_pChanging = nullptr;  // the node being opened or closed goes
            break;
        }
    if (!m_bRowsDirty && isShown(node)) {
        m_bRowsDirty = true;
        dropRowIndex();
        repaint();
    }
}

// A node without children opens or closes with no row coming or going (a
// log's line opened for its first line, which then comes as an appended
// row): only its mark is drawn again.
void JTreeControl::nodeExpanded(TreeNode* node) {
    if (node == m_pChanging || m_bRowsDirty || !isShown(node)) return;
    if (m_pTree->getChildCount(node) == 0) {
        repaint();
        return;
    }
    m_bRowsDirty = true;
    dropRowIndex();
    repaint();
}

bool JTreeControl::isShown(TreeNode* node) {
    for (TreeNode* up = m_pTree->getParentNode(node); up; up = m_pTree->getParentNode(up))
        if (!m_pTree->isNodeExpanded(up)) return false;
    return true;
}

bool JTreeControl::isShownOpen(TreeNode* parent) { return !parent || (m_pTree->isNodeExpanded(parent) && isShown(parent)); }

void JTreeControl::ensureRows() {
    if (m_bRowsDirty) rebuildRows();
}

// Walks the model through its open nodes; the shown objects are held
// counted before the old rows let theirs go.
void JTreeControl::rebuildRows() {
    m_bRowsDirty = false;
    dropRowIndex();
    std::vector<Row> rows;
    if (m_pTree) {
        reserveRows(rows, static_cast<size_t>(m_pTree->getNodeCount()));
        int level = 0;
        for (TreeNode* node = m_pTree->nextShownNode(nullptr, &level); node; node = m_pTree->nextShownNode(node, &level)) {
            Object* object = m_pTree->getNodeObject(node);
            if (object) object->AddRef();
            rows.push_back({node, object, level});
        }
    }
    m_nRowsRebuilt += static_cast<int64_t>(rows.size());
    m_rows.swap(rows);
    releaseRows(rows);
    m_nRootRows = m_pTree ? m_pTree->getRootCount() : 0;
    m_nSelectedRow = -1;
    if (m_pSelected)
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].node == m_pSelected) {
                m_nSelectedRow = static_cast<int>(i);
                break;
            }
    if (m_nSelectedRow < 0) m_pSelected = nullptr;
    m_nTopRow = std::max(0, std::min(m_nTopRow, static_cast<int>(m_rows.size()) - 1));
    syncView();
}

void JTreeControl::releaseRows(std::vector<Row>& rows) {
    for (Row& row : rows)
        if (row.object) row.object->Release();
    rows.clear();
}

bool JTreeControl::validRow(int row) {
    ensureRows();
    return row >= 0 && row < static_cast<int>(m_rows.size());
}

TreeNode* JTreeControl::getRowNode(int row) { return validRow(row) ? m_rows[row].node : nullptr; }
Object* JTreeControl::getRowObject(int row) { return validRow(row) ? m_rows[row].object : nullptr; }
int JTreeControl::getRowLevel(int row) { return validRow(row) ? m_rows[row].level : -1; }

int JTreeControl::getParentRow(int row) {
    if (!validRow(row)) return -1;
    int level = m_rows[row].level;
    for (int i = row - 1; i >= 0; --i)
        if (m_rows[i].level < level) return i;
    return -1;
}

int JTreeControl::getNodeRow(TreeNode* node) { return locateRow(node, 0, 0); }

int JTreeControl::locateRow(TreeNode* node, int startRow, int reveal) {
    if (!node || !m_pTree) return -1;
    if (reveal) {
        std::vector<TreeNode*> parents;
        for (TreeNode* up = m_pTree->getParentNode(node); up; up = m_pTree->getParentNode(up)) parents.push_back(up);
        for (auto it = parents.rbegin(); it != parents.rend(); ++it)
            if (!m_pTree->isNodeExpanded(*it)) expandRow(locateRow(*it, 0, 0));
    }
    ensureRows();
    // A node has one row at most. A control asked again and again (a log
    // adding lines under a line) indexes its rows; one asked once after a
    // change searches them.
    if (m_bRowsIndexed || ++m_nScansUnindexed > 2) return indexedRow(node);
    int count = static_cast<int>(m_rows.size());
    int start = std::max(0, std::min(startRow, count));
    for (int i = 0; i < count; ++i) {
        int row = (start + i) % count;
        if (m_rows[row].node == node) return row;
    }
    return -1;
}

int JTreeControl::getSelectedRow() {
    ensureRows();
    return m_nSelectedRow;
}

Object* JTreeControl::getSelectedObject() { return getRowObject(getSelectedRow()); }

void JTreeControl::selectRow(int row) {
    if (!validRow(row)) {
        clearSelection();
        return;
    }
    if (row == m_nSelectedRow) return;
    m_nSelectedRow = row;
    m_pSelected = m_rows[row].node;
    repaint();
    fireSelection(ItemEvent::SELECTED);
}

void JTreeControl::clearSelection() {
    if (!m_pSelected && m_nSelectedRow < 0) return;
    m_pSelected = nullptr;
    m_nSelectedRow = -1;
    repaint();
    fireSelection(ItemEvent::DESELECTED);
}

int JTreeControl::getRowCount() {
    ensureRows();
    return static_cast<int>(m_rows.size());
}

int JTreeControl::getRowHeight() {
    if (!QApplication::instance()) return 18;
    QFontMetrics metrics(hasPeer() ? m_pPeer->widget()->font() : toQFont(m_pFont));
    return std::max(18, metrics.height() + 2);
}

int JTreeControl::getRowsPerPage() {
    if (!hasPeer()) return 20;
    return static_cast<RowArea*>(m_pPeer->widget())->rowsPerPage();
}

void JTreeControl::updateRow(int) { repaint(); }

void JTreeControl::removeRow(int row) {
    if (validRow(row)) m_pTree->removeNode(m_rows[row].node);
}

// The listeners fill the node; its rows then go in below its own, unless
// something else on show changed meanwhile (then all rows are rebuilt).
void JTreeControl::expandRow(int row) {
    if (!validRow(row)) return;
    TreeNode* node = m_rows[row].node;
    if (m_pTree->isNodeExpanded(node)) return;
    // A listener may keep the window live while it fills the node; a second
    // request for the same node meanwhile is refused, never filled twice.
    static std::vector<TreeNode*> s_filling;
    if (std::find(s_filling.begin(), s_filling.end(), node) != s_filling.end()) return;
    s_filling.push_back(node);
    struct Filled {
        TreeNode* node;
        ~Filled() { s_filling.erase(std::find(s_filling.begin(), s_filling.end(), node)); }
    } filled{node};
    SmartObject<JTreeControl> keep(this);
    TreeNode* outer = m_pChanging;
    m_pChanging = node;
    std::vector<ITreeListener*> listeners = m_listeners;
    for (ITreeListener* listener : listeners) {
        listener->expandNode(node);
        if (m_pChanging != node) break;
    }
    bool gone = m_pChanging != node;
    if (!gone) m_pTree->setNodeExpanded(node, true);
    m_pChanging = outer;
    if (gone || m_bRowsDirty) {
        if (!gone && !m_bRowsDirty) m_bRowsDirty = true;
        repaint();
        return;
    }
    spliceOpened(row);
}

void JTreeControl::spliceOpened(int row) {
    dropRowIndex();
    TreeNode* node = m_rows[row].node;
    int level = m_rows[row].level;
    size_t before = m_rows.size();
    bool atEnd = row + 1 == static_cast<int>(before);
    std::vector<Row> added;
    std::vector<Row>& into = atEnd ? m_rows : added;
    reserveRows(into, into.size() + static_cast<size_t>(m_pTree->getChildCount(node)));
    for (TreeNode* child = m_pTree->getFirstChild(node); child; child = m_pTree->getNextSibling(child))
        appendShown(child, level + 1, into);
    if (!atEnd) {
        reserveRows(m_rows, m_rows.size() + added.size());
        m_rows.insert(m_rows.begin() + row + 1, added.begin(), added.end());
    }
    int count = static_cast<int>(m_rows.size() - before);
    if (m_nSelectedRow > row) m_nSelectedRow += count;
    m_markedRows.shiftRows(row + 1, count);
    syncView();
    repaint();
}

// The node's row and the rows of its open subtree, in order, without a
// stack (a node may have a million children).
void JTreeControl::appendShown(TreeNode* node, int level, std::vector<Row>& rows) {
    TreeNode* current = node;
    int depth = level;
    while (current) {
        Object* object = m_pTree->getNodeObject(current);
        if (object) object->AddRef();
        rows.push_back({current, object, depth});
        TreeNode* child = m_pTree->isNodeExpanded(current) ? m_pTree->getFirstChild(current) : nullptr;
        if (child) {
            current = child;
            ++depth;
            continue;
        }
        while (current != node && !m_pTree->getNextSibling(current)) {
            current = m_pTree->getParentNode(current);
            --depth;
        }
        current = current == node ? nullptr : m_pTree->getNextSibling(current);
    }
}

// Takes the rows under a row out; answers whether the selection moved up
// to the row.
bool JTreeControl::cutClosed(int row) {
    dropRowIndex();
    int level = m_rows[row].level, end = row + 1, size = static_cast<int>(m_rows.size());
    while (end < size && m_rows[end].level > level) ++end;
    int count = end - row - 1;
    for (int i = row + 1; i < end; ++i)
        if (m_rows[i].object) m_rows[i].object->Release();
    m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + end);
    m_markedRows.shiftRows(row + 1, -count);
    if (m_nSelectedRow <= row) return false;
    if (m_nSelectedRow >= end) {
        m_nSelectedRow -= count;
        return false;
    }
    m_nSelectedRow = row;
    m_pSelected = m_rows[row].node;
    return true;
}

void JTreeControl::collapseRow(int row) {
    if (!validRow(row)) return;
    TreeNode* node = m_rows[row].node;
    if (!m_pTree->isNodeExpanded(node)) return;
    SmartObject<JTreeControl> keep(this);
    bool moved = cutClosed(row);
    TreeNode* outer = m_pChanging;
    m_pChanging = node;
    m_pTree->setNodeExpanded(node, false);
    // A selection that moved up to the closed row is told before the
    // listeners empty the row: whoever shows the new selection sees it as it
    // was, and what the listeners drop is read afresh when the row opens
    // again, not at once by the selection's viewer.
    if (moved) fireSelection(ItemEvent::SELECTED);
    std::vector<ITreeListener*> listeners = m_listeners;
    for (ITreeListener* listener : listeners) {
        if (m_pChanging != node) break;
        listener->collapseNode(node);
    }
    m_pChanging = outer;
    syncView();
    repaint();
}

bool JTreeControl::isRowExpandable(int row) {
    if (!validRow(row)) return false;
    TreeNode* node = m_rows[row].node;
    if (m_pTree->getChildCount(node) > 0) return true;
    if (m_pTree->isNodeExpanded(node)) return false;
    for (ITreeListener* listener : m_listeners)
        if (listener->isExpandable(node)) return true;
    return false;
}

bool JTreeControl::isRowExpanded(int row) { return validRow(row) && m_pTree->isNodeExpanded(m_rows[row].node); }

bool JTreeControl::isRowVisible(int row) { return validRow(row) && row >= m_nTopRow && row < m_nTopRow + getRowsPerPage(); }

void JTreeControl::ensureRowVisible(int row) {
    if (!validRow(row)) return;
    if (row < m_nTopRow) setTopRow(row);
    else if (row >= m_nTopRow + getRowsPerPage()) setTopRow(row - getRowsPerPage() + 1);
}

void JTreeControl::setTopRow(int row) {
    m_nTopRow = std::max(0, std::min(row, getRowCount() - 1));
    syncView();
}

void JTreeControl::dropOnRow(int draggedRow, int targetRow) {
    if (!m_bDragRows || !validRow(draggedRow) || !validRow(targetRow)) return;
    m_nDragRow = draggedRow;
    for (IViewerEvents* events : eventReceivers()) events->viewerNotify(targetRow);
}

void JTreeControl::addItemListener(ItemListener* listener) {
    if (listener) m_itemListeners.push_back(listener);
}

void JTreeControl::removeItemListener(ItemListener* listener) {
    m_itemListeners.erase(std::remove(m_itemListeners.begin(), m_itemListeners.end(), listener), m_itemListeners.end());
}

void JTreeControl::addRowMarker(int row, RowMarker* marker) {
    if (m_markedRows.addRowMarker(row, marker)) repaint();
}

void JTreeControl::removeRowMarker(int row, RowMarker* marker) {
    if (m_markedRows.removeRowMarker(row, marker)) repaint();
}

void JTreeControl::removeAll(RowMarker* marker) {
    m_markedRows.removeAllMarkers(marker);
    repaint();
}

String JTreeControl::rowText(int row, int* imageIndex, Image** image) {
    *imageIndex = -1;
    *image = nullptr;
    if (!validRow(row) || !m_pProvider) {
        Object* object = getRowObject(row);
        return object ? object->toString() : String();
    }
    ++m_nTextRequests;
    Row& r = m_rows[row];
    int state = row == m_nSelectedRow ? 1 : 0;
    *imageIndex = m_pProvider->getItemImageIndex(r.node, r.object, state);
    if (*imageIndex < 0) *image = m_pProvider->getItemImage(r.node, r.object, state);
    return m_pProvider->getItemText(r.node, r.object);
}

std::vector<IViewerEvents*> JTreeControl::eventReceivers() const {
    std::vector<IViewerEvents*> out;
    if (m_pEvents) out.push_back(m_pEvents);
    if (m_pEvents2) out.push_back(m_pEvents2);
    return out;
}

void JTreeControl::fireOpen(KeyEvent* event) {
    for (IViewerEvents* events : eventReceivers()) events->openSelected(event);
}

void JTreeControl::firePopup() {
    for (IViewerEvents* events : eventReceivers()) events->showPopupMenu();
}

void JTreeControl::fireActivate() {
    for (IViewerEvents* events : eventReceivers()) events->activateSelected();
}

void JTreeControl::fireSelection(int stateChange) {
    SmartObject<ItemEvent> event = makeObject<ItemEvent>(this, m_nSelectedRow, getRowObject(m_nSelectedRow), stateChange);
    std::vector<ItemListener*> listeners = m_itemListeners;
    for (ItemListener* listener : listeners) listener->itemStateChanged(event);
}

void JTreeControl::syncView() {
    if (!hasPeer() || !isUiThread()) return;
    auto* area = static_cast<RowArea*>(m_pPeer->widget());
    area->sync(m_nTopRow, area->horizontalScrollBar()->value());
}

void JTreeControl::removeNotify() { JComponent::removeNotify(); }

void JTreeControl::repaint() { repaintRows(m_pPeer); }

ComponentPeer* JTreeControl::createPeer() { return new TreePeer(this, new TreeClient(this)); }

void JTreeControl::applyState() {
    JComponent::applyState();
    ensureRows();
    syncView();
}

void registerTreeControlClasses() { JTreeControl::registerCodeObject(); }
