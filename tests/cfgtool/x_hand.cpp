/*
 * Drives the pointer through XTest on a connection of its own, opened on construction and closed
 * on destruction. A display without XTest is closed and dropped, so available() reports false, and
 * move and click expect it to be true.
 */
#include "x_hand.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XHand::XHand() {
    Display* d = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (d != nullptr && !XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        d = nullptr;
    }
    display = d;
}

XHand::~XHand() {
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
}

void XHand::move(int x, int y) {
    Display* d = static_cast<Display*>(display);
    // Starting 7 right and 5 below the target makes the second motion a real move into the point,
    // even when the pointer already rests there.
    XTestFakeMotionEvent(d, -1, x + 7, y + 5, CurrentTime);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

void XHand::click(unsigned button) {
    Display* d = static_cast<Display*>(display);
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    // Press then release make one whole click, and the sync waits until the server has taken both.
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
}
