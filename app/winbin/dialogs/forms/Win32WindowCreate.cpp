/*
 * Merges a dialog item's kept style bits into a native window request and hands it to the host in
 * use. create and createEx both end in createWindow, which fills the request and stores the
 * answered handle. The host is one pointer for the whole program; while it is null a recording
 * host takes its place, and findRecordedWindow reads back what that one was asked. Class name and
 * style fields must be set before the window is made, as the request takes them then.
 */
#include "winbin/dialogs/forms/Win32WindowCreate.h"

#include <map>
#include <mutex>

LARK_IMPLEMENT_CLASS(Win32WindowCreate, CodeObject)
LARK_BEGIN_INTERFACE_MAP(Win32WindowCreate, CodeObject)
LARK_INTERFACE(Win32WindowCreate, IWindowCreate)
LARK_END_INTERFACE_MAP()

namespace {

constexpr uint32_t kChildStyle = 0x40000000;  // WS_CHILD

// Records every request and answers the next handle.
class RecordingWindowHost : public INativeWindowHost {
public:
    WindowHandle createWindowEx(const NativeWindowRequest& request) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // Counting up before use makes the first handle 1 and keeps 0 free for failure.
        WindowHandle window = ++m_nLast;
        m_windows.emplace(window, request);
        return window;
    }

    const NativeWindowRequest* find(WindowHandle window) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_windows.find(window);
        // The pointer stays good after the lock is released: entries are not erased, and std::map
        // leaves its nodes in place when others are added.
        return found == m_windows.end() ? nullptr : &found->second;
    }

private:
    std::mutex m_lock;
    WindowHandle m_nLast = 0;
    std::map<WindowHandle, NativeWindowRequest> m_windows;
};

RecordingWindowHost& recordingHost() {
    static RecordingWindowHost* s_host = new RecordingWindowHost;
    return *s_host;
}

INativeWindowHost* s_pHost = nullptr;

}  // namespace

INativeWindowHost* globalNativeWindowHost() { return s_pHost ? s_pHost : &recordingHost(); }

INativeWindowHost* setNativeWindowHost(INativeWindowHost* host) {
    INativeWindowHost* previous = globalNativeWindowHost();
    s_pHost = host;
    return previous;
}

const NativeWindowRequest* findRecordedWindow(WindowHandle window) { return recordingHost().find(window); }

WindowHandle Win32WindowCreate::createWindow(WindowHandle parent, const WindowRect& rect, int id, uint32_t style,
                                             uint32_t exStyle) {
    // With mask 0x0F, kept bits 0x03 and asked style 0x50000008 the asked low bits go: 0x50000003.
    // A kept 0x10 lies outside the mask, so the asked style stays whole: 0x50000018.
    uint32_t nativeStyle = (m_nStyle & m_nHandledMask) != 0 ? (style & ~m_nHandledMask) | m_nStyle : style | m_nStyle;
    NativeWindowRequest request{exStyle | m_nExStyle,
                                m_strClassName,
                                String(),
                                nativeStyle,
                                rect.left,
                                rect.top,
                                rect.right - rect.left,
                                rect.bottom - rect.top,
                                parent,
                                id,
                                this};
    m_hWindow = globalNativeWindowHost()->createWindowEx(request);
    return m_hWindow;
}

WindowHandle Win32WindowCreate::create(WindowHandle parent, int id) {
    return createWindow(parent, WindowRect{0, 0, 0, 0}, id, kChildStyle, 0);
}

WindowHandle Win32WindowCreate::createEx(WindowHandle parent, const WindowRect& rect, int id, uint32_t style,
                                         uint32_t exStyle) {
    return createWindow(parent, rect, id, style, exStyle);
}

void registerWin32WindowCreateClass() { Win32WindowCreate::registerClass(); }
