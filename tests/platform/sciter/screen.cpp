/*
 * Implements ScreenView over one Xlib connection opened at construction. grab copies an area of
 * the root window into pixels_ as 24-bit values; at() and save read that copy, and waitFor grabs
 * again and again until the caller's check on the copy holds. The input methods send XTest pointer
 * and key events, while closeAt and focusAt act on the top-level window under a screen point. Each
 * input method ends with XSync, so the server has the events before the call returns. Apart from
 * the destructor, no method checks display_; the rest assume the display opened, which ok() tells.
 */
#include "screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// display_ is kept as void* so the header needs no X types; this casts it back to the Xlib handle.
Display* dpy(void* d) {
    return static_cast<Display*>(d);
}
} // namespace

// XOpenDisplay(nullptr) takes the display from the DISPLAY environment variable; when it fails,
// display_ stays null and ok() is false.
ScreenView::ScreenView() : display_(XOpenDisplay(nullptr)) {}

ScreenView::~ScreenView() {
    if (display_ != nullptr)
        XCloseDisplay(dpy(display_));
}

// The sizes and a zeroed buffer are set before the null check, so a failed XGetImage still leaves
// a width×height area of zeros that at() and save can read.
void ScreenView::grab(int left, int top, int width, int height) {
    XImage* image =
        XGetImage(dpy(display_), DefaultRootWindow(dpy(display_)), left, top, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * height, 0);
    if (image == nullptr)
        return;
    // Row-major at index y*width+x, the layout at() reads; the mask drops every bit above the low
    // 24.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels_[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
}

// Writes 8-bit RGB rows of the last grab; a file that cannot be opened writes nothing and reports
// nothing.
void ScreenView::save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(width_) * 3);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const uint32_t p = at(x, y);
            // Splits each value into bytes: 0x12AB34 gives 0x12, 0xAB, 0x34.
            row[x * 3] = p >> 16 & 0xFF;
            row[x * 3 + 1] = p >> 8 & 0xFF;
            row[x * 3 + 2] = p & 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Screen -1 means the current screen; button 1 is then pressed and let go with no delay.
void ScreenView::click(int x, int y) {
    XTestFakeMotionEvent(dpy(display_), -1, x, y, 0);
    XTestFakeButtonEvent(dpy(display_), 1, True, 0);
    XTestFakeButtonEvent(dpy(display_), 1, False, 0);
    XSync(dpy(display_), False);
}

void ScreenView::button(unsigned n, bool down) {
    XTestFakeButtonEvent(dpy(display_), n, down ? True : False, 0);
    XSync(dpy(display_), False);
}

void ScreenView::tap(const char* keysym) {
    const KeyCode code = XKeysymToKeycode(dpy(display_), XStringToKeysym(keysym));
    XTestFakeKeyEvent(dpy(display_), code, True, 0);
    XTestFakeKeyEvent(dpy(display_), code, False, 0);
    XSync(dpy(display_), False);
}

// The key is looked up once, and all the press and release pairs go out under a single XSync, back
// to back.
void ScreenView::taps(const char* keysym, int count) {
    const KeyCode code = XKeysymToKeycode(dpy(display_), XStringToKeysym(keysym));
    for (int i = 0; i < count; ++i) {
        XTestFakeKeyEvent(dpy(display_), code, True, 0);
        XTestFakeKeyEvent(dpy(display_), code, False, 0);
    }
    XSync(dpy(display_), False);
}

namespace {

// The top-level window at (x, y) of the screen, or None.
Window topAt(Display* d, int x, int y) {
    // Translating from the root to the root yields, as the child, the top-level window that holds
    // the point, or None when there is only the root.
    const Window root = DefaultRootWindow(d);
    int childX = 0, childY = 0;
    Window top = None;
    XTranslateCoordinates(d, root, root, x, y, &childX, &childY, &top);
    return top;
}

} // namespace

// The WM_PROTOCOLS client message carries WM_DELETE_WINDOW in data.l[0]; sent with no event mask,
// it goes to the client that created the window.
void ScreenView::closeAt(int x, int y) {
    Display* d = dpy(display_);
    const Window top = topAt(d, x, y);
    if (top == None)
        return;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = top;
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, top, False, NoEventMask, &close);
    XSync(d, False);
}

// With RevertToPointerRoot, the focus goes back to the pointer root if the window goes away; the
// XSync runs even when no window was found.
void ScreenView::focusAt(int x, int y) {
    Display* d = dpy(display_);
    const Window top = topAt(d, x, y);
    if (top != None)
        XSetInputFocus(d, top, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
}

// 200 attempts with 25 ms sleeps is about 5 s plus the time of the grabs; shown reads each fresh
// grab through at().
bool ScreenView::waitFor(int left, int top, int width, int height, const std::function<bool()>& shown) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        grab(left, top, width, height);
        if (shown())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}
