/*
 * Raises X errors on purpose to compare two handlers: a process-wide Xlib handler that counts
 * errors, seen on a second connection, and GDK's error trap on GTK's own connection. Both provoke
 * the error by mapping a window id that does not exist.
 */
#include "x_errors.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <atomic>

namespace {

std::atomic<int> otherErrors{0};
Display* otherDisplay = nullptr;

int otherHandler(Display*, XErrorEvent*) {
    ++otherErrors;
    return 0;
}

// A window that does not exist.
constexpr Window kNoWindow = 0x7FFFFFF;

} // namespace

void installOtherToolkitHandler() {
    otherDisplay = XOpenDisplay(nullptr);
    XSetErrorHandler(otherHandler);
}

int otherToolkitErrorsAfterAFailure() {
    const int before = otherErrors;
    XMapWindow(otherDisplay, kNoWindow);
    // XSync waits for the server's reply, so the error has reached the handler before the count is
    // read.
    XSync(otherDisplay, False);
    return otherErrors - before;
}

int gdkTrappedErrorCode() {
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XMapWindow(GDK_DISPLAY_XDISPLAY(display), kNoWindow);
    return gdk_x11_display_error_trap_pop(display);
}
