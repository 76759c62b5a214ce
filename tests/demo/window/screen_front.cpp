/*
 * Opens the X display named by DISPLAY and, while it is open, replaces the X error handler with
 * one that ignores every error, restoring the previous handler on close. windowAt asks the server
 * which child of the root holds a point and passes it to shownFrameOf; slideTo fakes one pointer
 * motion.
 */
#include "screen_front.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

XErrorHandler previousHandler = nullptr;

// Returning 0 discards the error instead of the default handler's exit.
int ignoreGoneWindows(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

ScreenFront::ScreenFront() : display_(XOpenDisplay(nullptr)) {
    // Set only when the display opened, matching the destructor's early return.
    if (display_ != nullptr)
        previousHandler = XSetErrorHandler(ignoreGoneWindows);
}

ScreenFront::~ScreenFront() {
    if (display_ == nullptr)
        return;
    XCloseDisplay(dpy(display_));
    XSetErrorHandler(previousHandler);
}

int ScreenFront::width() const {
    return DisplayWidth(dpy(display_), DefaultScreen(dpy(display_)));
}

int ScreenFront::height() const {
    return DisplayHeight(dpy(display_), DefaultScreen(dpy(display_)));
}

bool ScreenFront::windowAt(int x, int y, XHand::Frame* frame) const {
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    Window top = None;
    int atX = 0, atY = 0;
    // The child of the root that holds the point: the topmost shown one.
    if (!XTranslateCoordinates(d, root, root, x, y, &atX, &atY, &top) || top == None)
        return false;
    return shownFrameOf(d, static_cast<unsigned long>(top), frame);
}

void ScreenFront::slideTo(int x, int y) {
    XTestFakeMotionEvent(dpy(display_), -1, x, y, CurrentTime);
    // Waits until the server has handled the motion before returning.
    XSync(dpy(display_), False);
}
