/*
 * Places up to five child widgets around a border: edges along the top and bottom, sides between
 * them, and the centre in what is left. BorderLayoutEngine does the Qt side, keeping one layout
 * item per region in m_items, which measuring, placing and Qt's own item walk share. Position
 * names pass through JBorderLayout::normalize before they choose a region. JDockingLayout is
 * separate from that: it answers where a component sits, from its container while it is that
 * container's layout, and otherwise from positions it was told to remember.
 */
#include "larkwin/Layouts.h"

#include <cstring>
#include <vector>

#include "Peers.h"

const IID IID_DockingManager = {0x5A3C0020, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x20}};
static RegisterIIDHelper s_registerDockingManager("DockingManager", &IID_DockingManager);

LARK_IMPLEMENT_CLASS(LayoutManager, CodeObject)
LARK_IMPLEMENT_CLASS(BorderLayout, LayoutManager)
LARK_IMPLEMENT_CLASS(JDockingLayout, LayoutManager)
LARK_BEGIN_INTERFACE_MAP(JDockingLayout, CodeObject)
LARK_INTERFACE(JDockingLayout, DockingManager)
LARK_END_INTERFACE_MAP()

const char* JBorderLayout::normalize(const char* position) {
    // The length compared includes the terminating NUL, so a position that merely begins with a
    // known name does not match it. What comes back is the shared constant and not the caller's
    // text, and null or an unknown name gives CENTER.
    static const char* const kPositions[] = {NORTH, SOUTH, EAST, WEST, CENTER};
    if (position)
        for (const char* known : kPositions)
            if (asciiCompareNoCase(position, known, std::strlen(known) + 1) == 0) return known;
    return CENTER;
}

// --- The docking layout ---------------------------------------------------------

struct JDockingLayout::Positions {
    // The component pointers are plain keys for comparison: no reference is taken here, and they
    // are not called through.
    std::vector<std::pair<Component*, String>> entries;
};

JDockingLayout::JDockingLayout() : m_pContainer(nullptr), m_pPositions(new Positions) {}
JDockingLayout::~JDockingLayout() { delete m_pPositions; }

void JDockingLayout::remember(Component* component, const String& position) {
    // One entry per component: a second call for the same component replaces its position, so the
    // lookup in getPosition has a single answer.
    for (auto& entry : m_pPositions->entries)
        if (entry.first == component) {
            entry.second = position;
            return;
        }
    m_pPositions->entries.emplace_back(component, position);
}

String JDockingLayout::getPosition(Component* component) {
    // The container's constraint counts only while this object is still its layout and it holds
    // the component. After that the remembered entry answers, and a component with neither gives
    // an empty string.
    if (m_pContainer && m_pContainer->getLayout() == this && m_pContainer->contains(component))
        return m_pContainer->getConstraint(component);
    for (auto& entry : m_pPositions->entries)
        if (entry.first == component) return entry.second;
    return String();
}

// --- The border layout's widget side ------------------------------------------------------

BorderLayoutEngine::BorderLayoutEngine(QWidget* parent, int hgap, int vgap) : QLayout(parent), m_nHgap(hgap), m_nVgap(vgap) {
    // setGeometry hands out the whole rectangle and puts in its own gaps, so Qt's margins and
    // spacing stay at zero.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

BorderLayoutEngine::~BorderLayoutEngine() {
    // The items belong to this layout, but a QWidgetItem does not own its widget, so the widgets
    // outlive this loop.
    for (QLayoutItem*& item : m_items) {
        delete item;
        item = nullptr;
    }
}

void BorderLayoutEngine::setGaps(int hgap, int vgap) {
    m_nHgap = hgap;
    m_nVgap = vgap;
    invalidate();
}

// A region holds one child: a new one pushes the old one out of view.
void BorderLayoutEngine::addWidget(QWidget* widget, const String& position) {
    const char* name = JBorderLayout::normalize(position.c_str());
    // The index in this table becomes the region, so the names must stand in the order of the
    // Region values.
    static const char* const kNames[RegionCount] = {JBorderLayout::NORTH, JBorderLayout::SOUTH, JBorderLayout::WEST,
                                                    JBorderLayout::EAST, JBorderLayout::CENTER};
    int region = Center;
    for (int i = 0; i < RegionCount; ++i)
        if (std::strcmp(name, kNames[i]) == 0) region = i;
    // A widget added again moves to its new region. Dropping its earlier item first keeps it from
    // being counted twice, and keeps the step below from hiding the very widget being added when
    // the region is unchanged.
    for (QLayoutItem*& item : m_items)
        if (item && item->widget() == widget) {
            delete item;
            item = nullptr;
        }
    addChildWidget(widget);
    if (QLayoutItem* old = m_items[region]) {
        // The replaced widget is hidden but not deleted: it remains a child of its parent, and
        // without this it would stay on screen where it last was.
        if (old->widget()) old->widget()->hide();
        delete old;
    }
    m_items[region] = new QWidgetItem(widget);
    invalidate();
}

void BorderLayoutEngine::addItem(QLayoutItem* item) {
    // Qt's general way in carries no position, so the item goes to the centre. The layout owns it
    // from here on and deletes the one it replaces.
    if (m_items[Center]) delete m_items[Center];
    m_items[Center] = item;
}

QLayoutItem* BorderLayoutEngine::itemAt(int index) const {
    // The index counts down on filled regions only, so empty ones leave no holes: with just North
    // and Center filled, index 1 finds Center. takeAt counts in the same way.
    for (QLayoutItem* item : m_items)
        if (item && index-- == 0) return item;
    return nullptr;
}

QLayoutItem* BorderLayoutEngine::takeAt(int index) {
    for (QLayoutItem*& item : m_items)
        if (item && index-- == 0) {
            QLayoutItem* taken = item;
            // Ownership passes to the caller, so the slot is emptied to keep the destructor from
            // deleting the item too.
            item = nullptr;
            return taken;
        }
    return nullptr;
}

int BorderLayoutEngine::count() const {
    int n = 0;
    for (QLayoutItem* item : m_items) n += item ? 1 : 0;
    return n;
}

// An item whose widget is hidden reports itself empty, so it takes neither space nor a gap.
static bool shown(QLayoutItem* item) { return item && !item->isEmpty(); }

QSize BorderLayoutEngine::measure(bool minimum) const {
    auto size = [minimum](QLayoutItem* item) {
        return shown(item) ? (minimum ? item->minimumSize() : item->sizeHint()) : QSize(0, 0);
    };
    // West, center and east stand side by side, so their widths add up and the tallest sets the
    // height. With a west of 50, a center of 200, no east and a gap of 5, the row is 255 wide.
    QSize west = size(m_items[West]), east = size(m_items[East]), center = size(m_items[Center]);
    int width = west.width() + center.width() + east.width();
    width += (shown(m_items[West]) ? m_nHgap : 0) + (shown(m_items[East]) ? m_nHgap : 0);
    int height = std::max({west.height(), center.height(), east.height()});
    for (Region edge : {North, South}) {
        QSize s = size(m_items[edge]);
        // An edge spans the full width, so it can widen the result but adds only its height and
        // gap: a 300-wide north over that 255 row gives 300.
        width = std::max(width, s.width());
        height += s.height() + (shown(m_items[edge]) ? m_nVgap : 0);
    }
    return QSize(width, height);
}

QSize BorderLayoutEngine::sizeHint() const { return measure(false); }
QSize BorderLayoutEngine::minimumSize() const { return measure(true); }

void BorderLayoutEngine::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // QRect's right and bottom are the last pixels inside, so one is added to get ends that can be
    // subtracted directly.
    int top = rect.top(), bottom = rect.bottom() + 1, left = rect.left(), right = rect.right() + 1;
    // The order sets who owns the corners: north and south take the full width first, and the
    // sides share the height left. With a height of 100, a north of 20, a south of 10 and a gap of
    // 2, the middle runs from 22 to 88.
    if (shown(m_items[North])) {
        int h = m_items[North]->sizeHint().height();
        m_items[North]->setGeometry(QRect(left, top, right - left, h));
        top += h + m_nVgap;
    }
    if (shown(m_items[South])) {
        int h = m_items[South]->sizeHint().height();
        m_items[South]->setGeometry(QRect(left, bottom - h, right - left, h));
        bottom -= h + m_nVgap;
    }
    if (shown(m_items[West])) {
        int w = m_items[West]->sizeHint().width();
        // In a rectangle too small for the edges, bottom can end up above top, so the size is held
        // at zero.
        m_items[West]->setGeometry(QRect(left, top, w, std::max(0, bottom - top)));
        left += w + m_nHgap;
    }
    if (shown(m_items[East])) {
        int w = m_items[East]->sizeHint().width();
        m_items[East]->setGeometry(QRect(right - w, top, w, std::max(0, bottom - top)));
        right -= w + m_nHgap;
    }
    if (shown(m_items[Center]))
        m_items[Center]->setGeometry(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top)));
}

void registerLayoutClasses() {
    LayoutManager::registerClass();
    BorderLayout::registerClass();
    JDockingLayout::registerCodeObject();
}
