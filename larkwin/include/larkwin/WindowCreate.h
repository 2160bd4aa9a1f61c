// The window creator: a component whose item needs a native child window of
// a kind the layer's own widgets cannot express is handed a creator, which
// makes that window when the component's widget is made. Window handles are
// opaque values of the host; 0 is none.
#pragma once

#include <cstdint>

#include "larkwin/Larkwin.h"

typedef uintptr_t WindowHandle;

// The bounds of a native window as left, top, right, bottom.
struct WindowRect {
    int left;
    int top;
    int right;
    int bottom;
};

// The style bits the layer asks for when it makes an item's native window.
constexpr uint32_t WS_CHILD_WINDOW = 0x40000000;
constexpr uint32_t WS_VISIBLE_WINDOW = 0x10000000;

class LARKWIN_API IWindowCreate : public IUnknown {
public:
    // A child window at (0, 0) of size 0 x 0 with the child style only.
    virtual WindowHandle create(WindowHandle parent, int id) = 0;
    virtual WindowHandle createEx(WindowHandle parent, const WindowRect& rect, int id, uint32_t style,
                                  uint32_t exStyle) = 0;
    // The window made, or 0 before.
    virtual WindowHandle getWindow() = 0;

protected:
    ~IWindowCreate() = default;
};

extern LARKWIN_API const IID IID_IWindowCreate;
