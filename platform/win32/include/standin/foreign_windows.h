// Top-level windows that a toolkit makes itself (FOX's, on X11), which
// Windows would know as ordinary windows of the process. The toolkit's side
// registers one `ForeignWindows` table; user32 then takes such a window's
// native id as an HWND the first time a call names it, and runs the table's
// operations for what the call does to the native window.
//
// `find` runs on the calling thread; every other operation runs on the
// window's thread (user32 sends the call there and waits when it comes from
// elsewhere, as Windows sends WM_SETTEXT and the like to a window of another
// thread).
#pragma once

#include <windows.h>

#include <string>

namespace standin {

struct ForeignWindowState {
    WNDPROC proc = nullptr; // the toolkit's own window procedure
    LONG_PTR style = 0;     // WS_ bits that describe the window as it is
    LONG_PTR exStyle = 0;
    RECT rect{};
};

struct ForeignWindows {
    // True when `hwnd` is a top-level window of the toolkit that the calling
    // thread runs; fills its state. The window then belongs to this thread.
    bool (*find)(HWND hwnd, ForeignWindowState* state);
    // False once the toolkit has destroyed the window.
    bool (*alive)(HWND hwnd);
    // The window's text as the screen shows it, as UTF-8.
    void (*getText)(HWND hwnd, std::string* text);
    void (*setText)(HWND hwnd, const char* text);
    // Applies the frame of these styles (caption, border, sizing frame).
    void (*applyStyle)(HWND hwnd, LONG_PTR style, LONG_PTR exStyle);
    // SetWindowPos: `insertAfter` is HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
    // HWND_NOTOPMOST or a window; `flags` are SWP_ bits.
    void (*place)(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    // Maps (visible) or unmaps the window; minimised windows are iconified.
    void (*show)(HWND hwnd, bool visible, bool minimized);
    bool (*isVisible)(HWND hwnd);
    // Gives the (shown) window the keyboard focus, as activating it does.
    void (*activate)(HWND hwnd);
};

// Registers the toolkit's table (or, with null, none).
void setForeignWindows(const ForeignWindows* windows);

} // namespace standin
