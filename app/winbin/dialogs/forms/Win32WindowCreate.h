// The native window of a dialog item that the window layer's own widget
// cannot express (a three-state button, a static icon or frame, a simple
// combo box, a class of its own): Win32WindowCreate keeps the style bits the
// template walk left over and makes the window when the item's widget is
// made. The windows themselves come from the native window host, an
// interface of ours; the default host makes no real window: it records
// each request and answers a handle of its own (1, 2, ...).
#pragma once

#include "core/Object.h"
#include "larkwin/WindowCreate.h"
#include "lang/String.h"

// One native window request, as the host receives it.
struct NativeWindowRequest {
    uint32_t exStyle;
    String className;
    String text;
    uint32_t style;
    int x, y, width, height;
    WindowHandle parent;
    int id;
    void* param;  // the creator that asked
};

class INativeWindowHost {
public:
    virtual ~INativeWindowHost() = default;
    // The new window, or 0 when it could not be made.
    virtual WindowHandle createWindowEx(const NativeWindowRequest& request) = 0;
};

// The host in use (the recording default unless one was installed).
INativeWindowHost* globalNativeWindowHost();
// Installs a host (null restores the default); answers the previous one.
INativeWindowHost* setNativeWindowHost(INativeWindowHost* host);
// What the recording default host was asked for a handle it answered, or
// null.
const NativeWindowRequest* findRecordedWindow(WindowHandle window);

class Win32WindowCreate : public WithInterfaces<CodeObject, IWindowCreate> {
    LARK_DECLARE_CLASS(Win32WindowCreate)
    LARK_DECLARE_INTERFACE_MAP()
public:
    Win32WindowCreate() : m_hWindow(0), m_nStyle(0), m_nExStyle(0), m_nHandledMask(0) {}

    // The window at the rectangle (left, top, right, bottom) with the style
    // the layer asks for merged with the kept bits: when they touch the
    // handled mask they replace those bits, else they are added.
    virtual WindowHandle createWindow(WindowHandle parent, const WindowRect& rect, int id, uint32_t style,
                                      uint32_t exStyle);

    WindowHandle create(WindowHandle parent, int id) override;
    WindowHandle createEx(WindowHandle parent, const WindowRect& rect, int id, uint32_t style,
                          uint32_t exStyle) override;
    WindowHandle getWindow() override { return m_hWindow; }

    WindowHandle m_hWindow;
    String m_strClassName;
    uint32_t m_nStyle;
    uint32_t m_nExStyle;
    uint32_t m_nHandledMask;
};

void registerWin32WindowCreateClass();
