/*
 * Opens a second X connection and shows a black override-redirect window at the given place,
 * giving tests another client's window and pointer grab beside the program under test. The
 * constructor creates, maps and syncs the window. pointAtWindow moves the pointer to the window's
 * centre through XTest. grabAndLetGo reads the server's clock through serverTime, waits for it to
 * tick, then grabs the pointer at that time and releases it at once. Without a display, display_
 * stays null and the destructor does nothing.
 */
#include "other_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display* dpy(void* display) {
    return static_cast<Display*>(display);
}

Bool isPropertyOf(Display*, XEvent* event, XPointer window) {
    return event->type == PropertyNotify && event->xproperty.window == *reinterpret_cast<Window*>(window);
}

} // namespace

OtherClient::OtherClient(int x, int y, int width, int height) : x_(x), y_(y), width_(width), height_(height) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return;
    display_ = d;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // PropertyChangeMask lets serverTime receive the PropertyNotify for its own append; without it
    // XIfEvent would wait forever.
    attributes.event_mask = PropertyChangeMask | ButtonPressMask | ButtonReleaseMask;
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    const Window w =
        XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
    window_ = w;
    XMapRaised(d, w);
    XSync(d, False);
}

OtherClient::~OtherClient() {
    if (display_ == nullptr)
        return;
    XDestroyWindow(dpy(display_), window_);
    XCloseDisplay(dpy(display_));
}

void OtherClient::pointAtWindow() {
    // Screen -1 is the current screen, and the coordinates are root-relative: x 100 with width 50
    // gives 125.
    XTestFakeMotionEvent(dpy(display_), -1, x_ + width_ / 2, y_ + height_ / 2, CurrentTime);
    XSync(dpy(display_), False);
}

// The server's time now: the time of a zero-length append to a property of
// the window (ICCCM 2.1).
unsigned long OtherClient::serverTime() {
    Display* d = dpy(display_);
    Window w = window_;
    unsigned char nothing = 0;
    XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent event;
    XIfEvent(d, &event, isPropertyOf, reinterpret_cast<XPointer>(&w));
    return event.xproperty.time;
}

bool OtherClient::grabAndLetGo() {
    Display* d = dpy(display_);
    // The server's clock counts milliseconds: the grab comes a tick after
    // everything made so far.
    const unsigned long before = serverTime();
    unsigned long now = before;
    // XGrabPointer refuses a time later than the server's current time, so a time read from the
    // server is accepted, and the loop makes it later than before.
    while (now == before)
        now = serverTime();
    const int grabbed = XGrabPointer(d, window_, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                     GrabModeAsync, None, None, now);
    XUngrabPointer(d, now);
    XSync(d, False);
    return grabbed == GrabSuccess;
}
