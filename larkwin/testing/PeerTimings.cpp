/*
 * Times plain Qt tree and table views over made-up models: filling, first painting, and painting
 * again after a jump to a far row. Each timing function builds model and view on the stack, shows
 * the view, drains the events and grabs the widget, which makes it paint before the clock is read.
 * The models work out each cell's text when asked, so a large row count costs them no storage. The
 * application must exist before either function is called, since Qt allows no widget without one.
 */
#include "larkwin/PeerTimings.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QTreeView>
#include <chrono>

#include "larkwin/TestSeams.h"

namespace larkwin::testing {

namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One root whose children exist only once it is opened.
class LazyTreeModel : public QAbstractItemModel {
public:
    explicit LazyTreeModel(int children) : m_nChildren(children) {}

    // The internal id tells the levels apart: 0 is the root, 1 a child. parent, rowCount and data
    // read it back, so they must all agree on these two numbers.
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        if (!parent.isValid()) return row == 0 ? createIndex(0, column, quintptr(0)) : QModelIndex();
        return createIndex(row, column, quintptr(1));
    }
    QModelIndex parent(const QModelIndex& child) const override {
        return child.isValid() && child.internalId() == 1 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent) const override {
        if (!parent.isValid()) return 1;
        // Before fetchMore the root has no rows, although hasChildren already says it has some;
        // that makes the view offer to open it.
        return parent.internalId() == 0 && m_bFetched ? m_nChildren : 0;
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override { return !parent.isValid() || parent.internalId() == 0; }
    bool canFetchMore(const QModelIndex& parent) const override { return parent.isValid() && parent.internalId() == 0 && !m_bFetched; }
    void fetchMore(const QModelIndex& parent) override {
        beginInsertRows(parent, 0, m_nChildren - 1);
        // Set between begin and end, so the row count changes from 0 to m_nChildren just as the
        // view is told of the new rows. The announced range needs at least one child.
        m_bFetched = true;
        endInsertRows();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return QVariant();
        return index.internalId() == 0 ? QStringLiteral("Item 0") : QStringLiteral("Item %1").arg(index.row());
    }

private:
    int m_nChildren;
    bool m_bFetched = false;
};

class TableModel : public QAbstractTableModel {
public:
    TableModel(int rows, int columns) : m_nRows(rows), m_nColumns(columns) {}
    int rowCount(const QModelIndex&) const override { return m_nRows; }
    int columnCount(const QModelIndex&) const override { return m_nColumns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return QVariant();
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return QVariant();
        return QStringLiteral("Column %1").arg(section);
    }

private:
    int m_nRows;
    int m_nColumns;
};

}  // namespace

PeerTimes timeQtTreeView(int children, int farRow, int width, int height) {
    PeerTimes times;
    auto start = std::chrono::steady_clock::now();
    LazyTreeModel model(children);
    QTreeView view;
    // Lets the view measure one row for all instead of asking every child for its size.
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
    view.setModel(&model);
    view.resize(width, height);
    view.show();
    drainEvents();
    // Laying out the opened root calls fetchMore, so the arrival of the children counts as
    // filling.
    view.expand(model.index(0, 0, QModelIndex()));
    times.fillMs = millisSince(start);
    auto filled = std::chrono::steady_clock::now();
    view.grab();
    times.paintMs = millisSince(filled);
    times.firstPaintMs = millisSince(start);
    start = std::chrono::steady_clock::now();
    view.scrollTo(model.index(farRow, 0, model.index(0, 0, QModelIndex())));
    view.grab();
    times.scrollPaintMs = millisSince(start);
    return times;
}

PeerTimes timeQtTableView(int rows, int columns, int farRow, int width, int height) {
    PeerTimes times;
    auto start = std::chrono::steady_clock::now();
    TableModel model(rows, columns);
    QTableView view;
    view.setModel(&model);
    view.resize(width, height);
    // Showing and draining come after this reading, while the tree's come before its own. Compare
    // the two views by firstPaintMs, which covers the same steps in both, not by fillMs or
    // paintMs.
    times.fillMs = millisSince(start);
    auto filled = std::chrono::steady_clock::now();
    view.show();
    drainEvents();
    view.grab();
    times.paintMs = millisSince(filled);
    times.firstPaintMs = millisSince(start);
    start = std::chrono::steady_clock::now();
    view.scrollTo(model.index(farRow, 1));
    view.grab();
    times.scrollPaintMs = millisSince(start);
    return times;
}

}  // namespace larkwin::testing
