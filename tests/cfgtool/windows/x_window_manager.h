// What a window manager does to a client's window, done by a test through
// the X server where no window manager runs. The X headers stay in
// x_window_manager.cpp (their macros clash with other headers).
#pragma once

namespace xwm {

// The user closes the window through the window manager: a WM_PROTOCOLS
// client message carrying WM_DELETE_WINDOW, sent through the server.
void close(void* display, unsigned long window);
// The window manager gives a window it maps the keyboard, as Windows gives
// it to a window shown without SWP_NOACTIVATE.
void focus(void* display, unsigned long window);

} // namespace xwm
