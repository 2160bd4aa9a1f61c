// Test seams that drive the window system: the application, event
// draining, idle passes, input as a user gives it, and pictures of windows.
// They come with the LarkwinTestSeams library, which tests link.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "larkwin/Bars.h"
#include "larkwin/Forms.h"
#include "larkwin/Frame.h"
#include "larkwin/Testing.h"

namespace larkwin::testing {

// Makes the window system's application on the calling thread when there is
// none (offscreen unless QT_QPA_PLATFORM says otherwise) and installs the
// prompt hooks.
LARKWIN_API void startApplication();
LARKWIN_API bool hasApplication();

// Runs posted actions and window-system events until none remain (bounded).
LARKWIN_API void drainEvents();
// Runs events until the condition holds, however long a loaded machine
// takes; answers the condition. Its one bound, ten minutes, is a guard
// against a hang far above the time ctest gives a test, so it never decides
// a test while ctest still ends a hang.
LARKWIN_API bool waitFor(const std::function<bool()>& condition);
// Runs the application's idle passes as its loop would; answers how many.
LARKWIN_API int runIdle();

// Pixels of a component as 0xAARRGGBB, rows top first.
struct LARKWIN_API Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Where grab writes its pictures.
LARKWIN_API void setOutputFolder(const std::string& folder);
// Writes the component's window picture as a PNG named name.png into the
// output folder; answers the path, "" on failure.
LARKWIN_API std::string grab(Component* component, const std::string& name);
LARKWIN_API Pixels grabPixels(Component* component);
// Pixels of the component's own widget (not its window).
LARKWIN_API Pixels grabComponentPixels(Component* component);
// The text a form item's field shows (its echo characters when masked);
// "" when the item has no field widget.
LARKWIN_API std::string shownFieldText(JFormContainer* form, int item);
// The text a form item's widget shows as a person reads it (an access
// mark drawn as an underline is left out); "" without a widget.
LARKWIN_API std::string shownItemText(JFormContainer* form, int item);
// 1 when the item's check box or radio button shows checked, 0 when not,
// -1 when it has none.
LARKWIN_API int shownCheckState(JFormContainer* form, int item);
// Whether the component's widget sits in a window that is open.
LARKWIN_API bool isShownInOpenWindow(Component* component);

// Input as the user gives it: a key with modifiers (InputEvent masks) to
// the component's window, a menu item of a frame's menu bar, a tool bar
// button, and a tool bar dragged to another side of its frame. False when
// there is nothing to act on (no widget, no such item, a disabled item).
LARKWIN_API bool pressKey(Component* target, int keyCode, int modifiers);
LARKWIN_API bool chooseMenuItem(Frame* frame, int id);
LARKWIN_API bool clickToolButton(JToolBar* toolBar, int id);
LARKWIN_API bool dragToolBar(JToolBar* toolBar, const char* position);
// A mouse click (clickCount 2: a double click) at a point of the
// component's area (inside its scrolled view when it has one), or a drag
// with the left button from one point to another.
LARKWIN_API bool clickAt(Component* target, int x, int y, int clickCount, bool rightButton);
LARKWIN_API bool dragFromTo(Component* target, int x1, int y1, int x2, int y2);
// The mouse wheel turned over the middle of the component's area by whole
// notches: positive away from the user (up), negative towards (down).
LARKWIN_API bool turnWheel(Component* target, int notches);
// The window that holds the component's widget now (a frame, or the
// window of a floating dock container), as the user closes it with the
// window system's close button; its picture. False / "" without one.
LARKWIN_API bool closeWindowOf(Component* target);
LARKWIN_API std::string grabWindowOf(Component* target, const std::string& name);
// Whether the component's widget shows in a window other than its frame's
// (false while either has no widget).
LARKWIN_API bool isInWindowOfItsOwn(Component* target);

// Modal windows as the user meets them. The action runs from the event
// loop once a modal window shows (or, with none, when the time is up);
// whatever modal window is still open afterwards, and any other that
// opens meanwhile, is closed as Escape closes it and its title kept in
// getDismissedModals. Answers whether a modal window showed.
LARKWIN_API void afterModalShows(const std::function<void()>& action, int milliseconds = 5000);
LARKWIN_API std::vector<std::string> getDismissedModals();
LARKWIN_API bool sawModal();
// The title of the modal window on show, "" without one.
LARKWIN_API std::string modalTitle();
// Types into the focused widget of the modal window; '\n' presses Enter.
LARKWIN_API bool typeIntoModal(const std::string& text);
// The rows the modal window's list of files shows (a file dialog's detail
// view), each row's cells joined by tabs; empty without one.
LARKWIN_API std::vector<std::string> modalListedRows();
// Whether the modal window's focused widget is a text field.
LARKWIN_API bool modalFocusIsTextField();
// The tabs of the modal window's tab sheet: how many, and showing one as a
// click on its tab does (false when there is no such tab).
LARKWIN_API int modalTabCount();
LARKWIN_API bool selectModalTab(int index);

// What a person would see as broken in the window that holds the component
// (the modal window on show when null): a widget that reaches past its
// parent, is smaller than its text needs, or overlaps a sibling; a window
// larger than the screen. One line per fault; empty when all is whole.
LARKWIN_API std::vector<std::string> layoutFaults(Component* target);
// The place and size of the window that holds the component (the modal
// window on show when null), frame included; empty without one.
LARKWIN_API RectangleOb windowBoundsOf(Component* target);
// Makes the window that holds the component the active one, as a click on
// it does.
LARKWIN_API bool activateWindowOf(Component* target);

}  // namespace larkwin::testing
