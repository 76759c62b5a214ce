/*
 * Stands in for an absent window manager: close delivers the WM_DELETE_WINDOW protocol message to
 * a window's client, focus gives the window the keyboard, and each syncs so the server has acted
 * before returning.
 */
#include "x_window_manager.h"

#include <X11/Xlib.h>

namespace xwm {

void close(void* display, unsigned long window) {
    Display* d = static_cast<Display*>(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
}

void focus(void* display, unsigned long window) {
    Display* d = static_cast<Display*>(display);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
}

} // namespace xwm
