/*
 * Answers screen size, beep and clipboard requests through Qt when an application exists, and
 * falls back to process-wide state when there is none. A screen size pinned by the test seam wins
 * over the real one, and beeps and clipboard writes are also recorded for tests. One mutex guards
 * the pinned size and the kept text, and no Qt call is made while it is held.
 */
#include "larkwin/Toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <mutex>

#include "Peers.h"
#include "larkwin/Testing.h"

// In a namespace of this file's own: the layer's sources are compiled
// together, and the test seams' script has a state() of its own.
namespace ToolkitLocal {
namespace {

struct ToolkitState {
    std::mutex lock;
    int pinnedWidth = 0;
    int pinnedHeight = 0;
    String clipboard;  // without an application
};

ToolkitState& state() {
    // Allocated once and never deleted, so code running during static destruction can still use
    // it.
    static ToolkitState* s_state = new ToolkitState;
    return *s_state;
}

}  // namespace
}  // namespace ToolkitLocal

void larkwin::testing::setScreenSize(int width, int height) {
    std::lock_guard<std::mutex> guard(ToolkitLocal::state().lock);
    ToolkitLocal::state().pinnedWidth = width;
    ToolkitLocal::state().pinnedHeight = height;
}

Toolkit* getDefaultToolkit() {
    static Toolkit s_toolkit;
    return &s_toolkit;
}

Dimension Toolkit::getScreenSize() {
    {
        std::lock_guard<std::mutex> guard(ToolkitLocal::state().lock);
        // Both sides must be positive, so pinning 0 by 0 brings the real screen back.
        if (ToolkitLocal::state().pinnedWidth > 0 && ToolkitLocal::state().pinnedHeight > 0)
            return Dimension(ToolkitLocal::state().pinnedWidth, ToolkitLocal::state().pinnedHeight);
    }
    QScreen* screen = QApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen) return Dimension(0, 0);
    QSize size = screen->size();
    return Dimension(size.width(), size.height());
}

void Toolkit::beep() {
    ++larkwin::testing::Recorder::get().beeps;
    if (QApplication::instance()) runOnUiThread([] { QApplication::beep(); });
}

void Toolkit::setClipboardText(const String& text) {
    larkwin::testing::Recorder::get().clipboard.push_back(text.c_str());
    {
        std::lock_guard<std::mutex> guard(ToolkitLocal::state().lock);
        ToolkitLocal::state().clipboard = text;
    }
    if (QApplication::instance()) {
        // Converted up front so the posted lambda owns its text and does not refer to the caller's
        // string.
        QString qtext = toQString(text);
        runOnUiThread([qtext] { QGuiApplication::clipboard()->setText(qtext); });
    }
}

String Toolkit::getClipboardText() {
    // Off the UI thread this answers with the last text set here, not with what another program
    // copied.
    if (QApplication::instance() && isUiThread()) return fromQString(QGuiApplication::clipboard()->text());
    std::lock_guard<std::mutex> guard(ToolkitLocal::state().lock);
    return ToolkitLocal::state().clipboard;
}
