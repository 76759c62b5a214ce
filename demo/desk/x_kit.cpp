/*
 * Wraps one Xlib connection for the desk's windows. The constructor caches the default screen,
 * visual, depth and colormap, creates one GC that every drawing call shares, loads the "fixed"
 * font and hooks the connection's errors. Each drawing call sets the GC's foreground through
 * pixel() before it draws, so no call depends on a colour left behind by another. Colours become
 * pixels by bit placement on TrueColor visuals and otherwise by a colormap allocation cached per
 * colour. Icons are blended with a background and sent through a client-side XImage; QuietErrors
 * raises a thread-local counter that silences the error log.
 */
#include "x_kit.h"

#include <standin/x_window_manager.h>

#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <vector>

namespace desk {

namespace {

// A channel of 0..255 placed under a TrueColor visual's mask.
unsigned long channel(unsigned value, unsigned long mask) {
    // Without this, the search for the mask's lowest set bit below would never find one.
    if (mask == 0)
        return 0;
    // shift counts the mask's trailing zeros and bits its width; e.g. a mask of 0xF800 gives shift
    // 11 and bits 5.
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0)
        ++bits;
    // Narrower channels keep the value's top bits, wider ones shift it up; e.g. 200 into 5 bits
    // gives 200 >> 3 = 25, placed as 25 << 11.
    const unsigned long scaled =
        bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
}

// Per thread, so a QuietErrors only silences errors raised by Xlib calls on the thread that
// created it.
thread_local int quietErrors = 0;

// Called for every error of the connection it is set on, before (and here
// instead of) the process's error handler.
int onError(::Display*, xError* error, XExtCodes*, int* result) {
    // With no QuietErrors alive, the error's codes and resource are printed to stderr.
    if (quietErrors == 0)
        std::fprintf(stderr, "desk: X error %d on request %d.%d, resource 0x%lx: the call failed\n",
                     static_cast<int>(error->errorCode), static_cast<int>(error->majorCode),
                     static_cast<int>(error->minorCode), static_cast<unsigned long>(error->resourceID));
    *result = 0;
    // Returning nonzero tells Xlib this hook dealt with the error, so the process-wide handler is
    // never called; the 0 stored in *result becomes the failing call's return value.
    return 1;
}

// Straight alpha over an opaque background, per channel and rounded to nearest; e.g. foreground
// 255 over 0 at alpha 128 gives (32640 + 127) / 255 = 128. The result carries no alpha byte.
uint32_t blend(uint32_t argb, uint32_t background) {
    const uint32_t a = argb >> 24;
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const uint32_t f = argb >> shift & 0xFF;
        const uint32_t b = background >> shift & 0xFF;
        out |= ((f * a + b * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

XKit::XKit(::Display* display)
    : display_(display), screen_(DefaultScreen(display)), root_(RootWindow(display, screen_)),
      visual_(DefaultVisual(display, screen_)), depth_(DefaultDepth(display, screen_)),
      colormap_(DefaultColormap(display, screen_)), gc_(XCreateGC(display, root_, 0, nullptr)) {
    // Fresh extension codes on this display let the error hook apply to this connection alone;
    // without them no hook is set.
    XExtCodes* codes = XAddExtension(display);
    if (codes != nullptr)
        XESetError(display, codes->extension, onError);
    // The server's built-in font: every X server has it.
    font_ = XLoadQueryFont(display, "fixed");
    // Without the font, text draws nothing, textWidth is 0 and lineHeight and ascent fall back to
    // fixed numbers.
    if (font_ != nullptr)
        XSetFont(display, gc_, font_->fid);
    else
        std::fprintf(stderr, "desk: the X server has no font \"fixed\": the windows show no text\n");
}

// The display was handed in, so it is not closed here.
XKit::~XKit() {
    if (font_ != nullptr)
        XFreeFont(display_, font_);
    XFreeGC(display_, gc_);
}

int XKit::screenWidth() const {
    return DisplayWidth(display_, screen_);
}

int XKit::screenHeight() const {
    return DisplayHeight(display_, screen_);
}

Atom XKit::atom(const char* name) const {
    return XInternAtom(display_, name, False);
}

unsigned long XKit::pixel(uint32_t rgb) {
    const unsigned r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    // TrueColor pixels are computed on every call and never cached; only other visuals go through
    // the colormap and pixels_.
    if (visual_->c_class == TrueColor)
        return channel(r, visual_->red_mask) | channel(g, visual_->green_mask) |
               channel(b, visual_->blue_mask);
    const auto known = pixels_.find(rgb);
    if (known != pixels_.end())
        return known->second;
    XColor colour{};
    // Multiplying by 257 spreads 0..255 over X's 0..65535: 255 * 257 = 65535.
    colour.red = static_cast<unsigned short>(r * 257);
    colour.green = static_cast<unsigned short>(g * 257);
    colour.blue = static_cast<unsigned short>(b * 257);
    // When the colormap cannot give the colour, one whose average exceeds 127 falls back to white,
    // others to black; the fallback is cached too, so each colour is tried once.
    const unsigned long p = XAllocColor(display_, colormap_, &colour) ? colour.pixel
                            : (r + g + b) / 3 > 127                   ? WhitePixel(display_, screen_)
                                                                      : BlackPixel(display_, screen_);
    pixels_[rgb] = p;
    return p;
}

void XKit::fill(Drawable d, int x, int y, int width, int height, uint32_t rgb) {
    // Empty or negative sizes draw nothing; the unsigned casts below would turn a negative size
    // into a huge one.
    if (width <= 0 || height <= 0)
        return;
    XSetForeground(display_, gc_, pixel(rgb));
    XFillRectangle(display_, d, gc_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void XKit::outline(Drawable d, int x, int y, int width, int height, uint32_t rgb) {
    if (width <= 0 || height <= 0)
        return;
    XSetForeground(display_, gc_, pixel(rgb));
    // XDrawRectangle covers width + 1 pixels, so passing width - 1 keeps the outline inside; e.g.
    // 24 wide at x covers x..x+23.
    XDrawRectangle(display_, d, gc_, x, y, static_cast<unsigned>(width - 1),
                   static_cast<unsigned>(height - 1));
}

void XKit::line(Drawable d, int x0, int y0, int x1, int y1, uint32_t rgb) {
    XSetForeground(display_, gc_, pixel(rgb));
    XDrawLine(display_, d, gc_, x0, y0, x1, y1);
}

std::string XKit::printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x80 && c < 0xC0)
            continue; // a UTF-8 continuation: its lead byte already gave a '?'
        // Control bytes, DEL and UTF-8 lead bytes become '?'; e.g. the two bytes C3 A9 become one
        // '?'.
        out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return out;
}

void XKit::text(Drawable d, int x, int baseline, const std::string& text, uint32_t rgb) {
    if (font_ == nullptr)
        return;
    // text and textWidth both filter through printable, so a measured width matches the string
    // actually drawn.
    const std::string shown = printable(text);
    XSetForeground(display_, gc_, pixel(rgb));
    XDrawString(display_, d, gc_, x, baseline, shown.data(), static_cast<int>(shown.size()));
}

int XKit::textWidth(const std::string& text) const {
    if (font_ == nullptr)
        return 0;
    const std::string shown = printable(text);
    return XTextWidth(font_, shown.data(), static_cast<int>(shown.size()));
}

int XKit::lineHeight() const {
    return font_ != nullptr ? font_->ascent + font_->descent : 13;
}

int XKit::ascent() const {
    return font_ != nullptr ? font_->ascent : 10;
}

void XKit::image(Drawable d, int x, int y, const IconImage& image, uint32_t background) {
    if (image.width <= 0 || image.height <= 0)
        return;
    // With null data only the image's header is made; bytes_per_line, from the 32-bit pad, sizes
    // the buffer attached below.
    XImage* xi = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(image.width), static_cast<unsigned>(image.height), 32, 0);
    if (xi == nullptr)
        return;
    std::vector<char> bits(static_cast<size_t>(xi->bytes_per_line) * image.height);
    xi->data = bits.data();
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col)
            XPutPixel(xi, col, row, pixel(blend(image.at(col, row), background)));
    XPutImage(display_, d, gc_, xi, 0, 0, x, y, static_cast<unsigned>(image.width),
              static_cast<unsigned>(image.height));
    xi->data = nullptr; // the vector frees the pixels
    XDestroyImage(xi);
}

void XKit::copy(Drawable from, Drawable to, int width, int height) {
    XCopyArea(display_, from, to, gc_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
              0);
}

void XKit::paintBuffered(Window window, int width, int height, const std::function<void(Pixmap)>& draw) {
    if (width <= 0 || height <= 0)
        return;
    // The pixmap has the default depth; the window only names its screen.
    const Pixmap buffer = XCreatePixmap(display_, window, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), static_cast<unsigned>(depth_));
    draw(buffer);
    copy(buffer, window, width, height);
    XFreePixmap(display_, buffer);
}

Window XKit::createTopLevel(const Box& where, const char* title, bool overrideRedirect, long events) {
    XSetWindowAttributes a{};
    // With no background the server does not clear exposed parts, so a buffered repaint shows no
    // blank flash first.
    a.background_pixmap = None;
    a.override_redirect = overrideRedirect ? True : False;
    a.event_mask = events;
    const Window w = XCreateWindow(display_, root_, where.x, where.y, static_cast<unsigned>(where.width),
                                   static_cast<unsigned>(where.height), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixmap | CWOverrideRedirect | CWEventMask, &a);
    setTitle(w, title);
    XClassHint hint{};
    // Kept in local strings because XClassHint takes non-const char pointers.
    std::string name = "yarvo-desk", klass = "YarvoDesk";
    hint.res_name = name.data();
    hint.res_class = klass.data();
    XSetClassHint(display_, w, &hint);
    return w;
}

void XKit::setTitle(Window window, const std::string& title) {
    XStoreName(display_, window, printable(title).c_str());
    // WM_NAME gets the printable ASCII form, _NET_WM_NAME the title's bytes unchanged as UTF-8.
    XChangeProperty(display_, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

bool XKit::windowManagerRuns() const {
    return standin::xWindowManagerRuns(display_);
}

XKit::QuietErrors::QuietErrors() {
    // A counter rather than a flag, so nested QuietErrors stay quiet until the outermost one ends.
    ++quietErrors;
}

XKit::QuietErrors::~QuietErrors() {
    --quietErrors;
}

} // namespace desk
