/*
 * Backs the desk tests' X helpers. screenSize reads the default screen's size over a short-lived
 * connection, while ColourWindow keeps its connection for its lifetime, so its window stays up
 * until the object is destroyed. When no display opens, the size stays 0 by 0 and no window is
 * made.
 */
#include "desk_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace desktest {

ScreenSize screenSize() {
    ScreenSize size;
    ::Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return size;
    size = {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    XCloseDisplay(d);
    return size;
}

ColourWindow::ColourWindow(int x, int y, int width, int height, uint32_t rgb, Kind kind)
    : display_(XOpenDisplay(nullptr)) {
    ::Display* d = static_cast<::Display*>(display_);
    if (d == nullptr)
        return;
    XColor colour{};
    // Scales each 8-bit channel to X's 16-bit range: 0xFF × 257 = 0xFFFF, 0x80 × 257 = 0x8080.
    colour.red = static_cast<unsigned short>((rgb >> 16 & 0xFF) * 257);
    colour.green = static_cast<unsigned short>((rgb >> 8 & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &colour);
    XSetWindowAttributes a{};
    a.background_pixel = colour.pixel;
    // Override-redirect keeps any window manager from placing or decorating the menu.
    a.override_redirect = kind == Kind::Menu ? True : False;
    window_ = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWOverrideRedirect, &a);
    XStoreName(d, window_, "another program");
    if (kind == Kind::Dialog)
        XSetTransientForHint(d, window_, DefaultRootWindow(d));
    XMapRaised(d, window_);
    XSync(d, False);
}

ColourWindow::~ColourWindow() {
    ::Display* d = static_cast<::Display*>(display_);
    if (d == nullptr)
        return;
    XDestroyWindow(d, window_);
    XCloseDisplay(d);
}

} // namespace desktest
