// Qt's own item views over lazy models of the same size as the layer's
// tree and grid, timed the same way, for the benches to compare against.
// They come with the LarkwinTestSeams library.
#pragma once

#include "larkwin/Larkwin.h"

namespace larkwin::testing {

struct PeerTimes {
    double fillMs = -1;        // the model filled / the view given it
    double paintMs = -1;       // from filled to painted once
    double firstPaintMs = -1;  // from the start to painted once
    double scrollPaintMs = -1; // scrolled to the far row and painted
};

// QTreeView over a lazy model: one root that opens to `children` items;
// the scroll goes to child `farRow`.
LARKWIN_API PeerTimes timeQtTreeView(int children, int farRow, int width, int height);
// QTableView over a model of `rows` rows and `columns` columns whose texts
// are made when asked; the scroll goes to row `farRow`.
LARKWIN_API PeerTimes timeQtTableView(int rows, int columns, int farRow, int width, int height);

}  // namespace larkwin::testing
