/*
 * Implements the drawing window in plain Xlib on a connection of its own. Every stroke goes into
 * an off-screen pixmap the canvas's size, and parts of it are copied to the window, so an exposure
 * needs only a copy. Canvas::X owns the connection and all its X resources and frees them when the
 * Canvas goes; open builds them all, clears the pixmap and only then maps the window. handleEvents
 * drains the events already queued and turns key, button, focus and close messages into Actions;
 * drawSegment, clear and setStatus draw at once. The status panel and Clear button are drawn
 * straight on the window and repainted whole each time.
 */
#include "canvas.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <x_open.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace drawing {

namespace {

// paintStatus takes the label's length with sizeof, so it must stay a char array and not a
// pointer.
const char kClearLabel[] = "Clear (C)";
// Pixel sizes of the Clear button and the panel's margins; kLineSpacing is the step between status
// baselines.
const int kButtonWidth = 76;
const int kButtonHeight = 22;
const int kButtonMargin = 6;
const int kTextMargin = 6;
const int kLineSpacing = 16;

// The pixel of the shown colour is the one actually allocated; a name the server lacks or a full
// colormap gives the fallback.
unsigned long namedColor(Display* display, const char* name, unsigned long fallback) {
    XColor shown{}, exact{};
    const Colormap map = DefaultColormap(display, DefaultScreen(display));
    return XAllocNamedColor(display, map, name, &shown, &exact) ? shown.pixel : fallback;
}

} // namespace

struct Canvas::X {
    Display* display = nullptr;
    Window window = 0;
    Pixmap pixmap = 0; // what was drawn, for repainting
    GC pen = nullptr;  // draws the strokes
    GC text = nullptr; // the status panel
    XFontStruct* font = nullptr;
    Atom deleteWindow = 0;
    int width = 0; // the canvas's
    int height = 0;
    int panelWidth = 0;
    unsigned long white = 0, black = 0, bar = 0, button = 0;

    // Every member is checked, so an X that open left half built is freed as far as it got; the
    // connection is closed last since each free needs it.
    ~X() {
        if (display == nullptr)
            return;
        if (font != nullptr)
            XFreeFont(display, font);
        if (text != nullptr)
            XFreeGC(display, text);
        if (pen != nullptr)
            XFreeGC(display, pen);
        if (pixmap != 0)
            XFreePixmap(display, pixmap);
        if (window != 0)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // The Clear button, in window coordinates: at the panel's bottom.
    XRectangle clearButton() const {
        // Centred in the panel and kButtonMargin above its bottom; e.g. canvas 640 x 480 with
        // panel 160 gives x 640 + 42 = 682 and y 480 - 6 - 22 = 452.
        return {static_cast<short>(width + (panelWidth - kButtonWidth) / 2),
                static_cast<short>(height - kButtonMargin - kButtonHeight),
                static_cast<unsigned short>(kButtonWidth), static_cast<unsigned short>(kButtonHeight)};
    }
};

std::unique_ptr<Canvas> Canvas::open(const char* title, int left, int top, int width, int height,
                                     int panelWidth) {
    auto x = std::make_unique<X>();
    // On failure x is destroyed with a null display, so its destructor frees nothing.
    x->display = openXDisplay(nullptr);
    if (x->display == nullptr)
        return nullptr;
    Display* d = x->display;
    const int screen = DefaultScreen(d);
    x->width = width;
    x->height = height;
    x->panelWidth = panelWidth;
    x->white = WhitePixel(d, screen);
    x->black = BlackPixel(d, screen);
    x->bar = namedColor(d, "gray85", x->white);
    x->button = namedColor(d, "gray95", x->white);

    // The window spans canvas and panel; the pixmap below covers only the canvas.
    const int totalWidth = width + panelWidth;
    x->window = XCreateSimpleWindow(d, RootWindow(d, screen), left, top, static_cast<unsigned>(totalWidth),
                                    static_cast<unsigned>(height), 0, x->black, x->white);
    // Only these kinds of event reach handleEvents.
    XSelectInput(d, x->window, ExposureMask | KeyPressMask | ButtonPressMask | FocusChangeMask);

    // A fixed size: the tablet maps onto the canvas as it was opened. The
    // place is where the program puts it.
    XSizeHints* hints = XAllocSizeHints();
    // Equal minimum and maximum sizes ask a window manager to keep the size fixed.
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = left;
    hints->y = top;
    hints->min_width = hints->max_width = totalWidth;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(d, x->window, hints);
    XFree(hints);
    XStoreName(d, x->window, title);
    // The title's bytes go unchanged into _NET_WM_NAME as UTF-8.
    XChangeProperty(d, x->window, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    x->deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // With WM_DELETE_WINDOW registered, a window manager's close button sends a ClientMessage,
    // which handleEvents turns into Close.
    XSetWMProtocols(d, x->window, &x->deleteWindow, 1);

    x->pixmap = XCreatePixmap(d, x->window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              static_cast<unsigned>(DefaultDepth(d, screen)));
    x->pen = XCreateGC(d, x->window, 0, nullptr);
    x->text = XCreateGC(d, x->window, 0, nullptr);
    // Without the font the Clear label's width counts as 0 and the ascent as 10 when placing text.
    x->font = XLoadQueryFont(d, "fixed");
    if (x->font != nullptr)
        XSetFont(d, x->text, x->font->fid);

    std::unique_ptr<Canvas> canvas(new Canvas(std::move(x)));
    // The pixmap's contents are undefined until cleared, so it is filled white before the window
    // is mapped and first exposed.
    canvas->clear();
    XMapWindow(d, canvas->x_->window);
    // Flushes so the map request reaches the server before the caller first waits on descriptor().
    XFlush(d);
    return canvas;
}

Canvas::Canvas(std::unique_ptr<X> x) : x_(std::move(x)) {}

Canvas::~Canvas() = default;

int Canvas::descriptor() const {
    return ConnectionNumber(x_->display);
}

void Canvas::handleEvents(const std::function<void(Action)>& onAction) {
    Display* d = x_->display;
    // XPending reads whatever has arrived and reports the queue's length, so the loop ends once it
    // is empty instead of blocking in XNextEvent.
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case Expose:
            // A count of 0 marks the last Expose of a series; repainting everything then covers
            // the whole series at once.
            if (e.xexpose.count == 0) {
                paintCanvas(0, 0, x_->width, x_->height);
                paintStatus();
            }
            break;
        case KeyPress:
            // Index 0 is the key's unshifted symbol, so c with or without Shift gives XK_c.
            if (XLookupKeysym(&e.xkey, 0) == XK_c)
                onAction(Action::Clear);
            break;
        case ButtonPress: {
            // Every press activates first, so a click on the Clear button reports Activate then
            // Clear.
            onAction(Action::Activate);
            const XRectangle b = x_->clearButton();
            // Only the left button inside the button's rectangle, its right and bottom edges
            // excluded.
            if (e.xbutton.button == Button1 && e.xbutton.x >= b.x && e.xbutton.x < b.x + b.width &&
                e.xbutton.y >= b.y && e.xbutton.y < b.y + b.height)
                onAction(Action::Clear);
            break;
        }
        case FocusIn:
            // The keyboard given to the window itself; not the focus that
            // only follows the pointer when no window has it.
            if (e.xfocus.mode == NotifyNormal &&
                (e.xfocus.detail == NotifyAncestor || e.xfocus.detail == NotifyVirtual ||
                 e.xfocus.detail == NotifyNonlinear || e.xfocus.detail == NotifyNonlinearVirtual))
                onAction(Action::Activate);
            break;
        case ClientMessage:
            // A ClientMessage's first long carries the protocol's atom; other messages are
            // ignored.
            if (static_cast<Atom>(e.xclient.data.l[0]) == x_->deleteWindow)
                onAction(Action::Close);
            break;
        default:
            break;
        }
    }
}

void Canvas::paintCanvas(int x, int y, int width, int height) {
    // The area is clipped to the canvas; e.g. x -3 width 10 copies columns 0 to 6.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, x_->width), bottom = std::min(y + height, x_->height);
    if (right <= left || bottom <= top)
        return;
    XCopyArea(x_->display, x_->pixmap, x_->window, x_->pen, left, top, static_cast<unsigned>(right - left),
              static_cast<unsigned>(bottom - top), left, top);
}

void Canvas::fillDot(int x, int y, int width) {
    // A width of 1 or less is a single point; wider is a filled circle of that diameter centred on
    // the point, e.g. width 5 at (10, 10) fills the 5 x 5 box from (8, 8).
    if (width <= 1)
        XDrawPoint(x_->display, x_->pixmap, x_->pen, x, y);
    else
        XFillArc(x_->display, x_->pixmap, x_->pen, x - width / 2, y - width / 2, static_cast<unsigned>(width),
                 static_cast<unsigned>(width), 0, 360 * 64);
}

void Canvas::drawSegment(int x0, int y0, int width0, int x1, int y1, int width1) {
    Display* d = x_->display;
    // Widths below 1 are drawn as 1.
    width0 = std::max(width0, 1);
    width1 = std::max(width1, 1);
    XSetForeground(d, x_->pen, x_->black);
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (std::max(width0, width1) <= 2) {
        // A hairline: X draws thin lines without gaps.
        XSetLineAttributes(d, x_->pen, width0 == 1 && width1 == 1 ? 0u : 2u, LineSolid, CapRound, JoinRound);
        XDrawLine(d, x_->pixmap, x_->pen, x0, y0, x1, y1);
    } else {
        // Round ends of their own widths, joined by the band between them.
        fillDot(x0, y0, width0);
        fillDot(x1, y1, width1);
        // A segment of one point has no direction, so only its dots are drawn.
        if (length > 0) {
            // The unit normal offsets each end by its own radius; e.g. (0, 0) to (10, 0) gives
            // normal (0, 1), so the band's corners are at y = +r and -r at each end.
            const double nx = -dy / length, ny = dx / length;
            const double r0 = width0 / 2.0, r1 = width1 / 2.0;
            auto at = [](double x, double y) {
                // XPoint holds shorts, so coordinates are rounded to the nearest pixel.
                return XPoint{static_cast<short>(std::lround(x)), static_cast<short>(std::lround(y))};
            };
            XPoint band[4] = {at(x0 + nx * r0, y0 + ny * r0), at(x1 + nx * r1, y1 + ny * r1),
                              at(x1 - nx * r1, y1 - ny * r1), at(x0 - nx * r0, y0 - ny * r0)};
            XFillPolygon(d, x_->pixmap, x_->pen, band, 4, Convex, CoordModeOrigin);
        }
    }
    // Only the part of the canvas the segment covers is shown again.
    const int reach = std::max(width0, width1) / 2 + 1;
    paintCanvas(std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::abs(x1 - x0) + 2 * reach + 1,
                std::abs(y1 - y0) + 2 * reach + 1);
}

void Canvas::clear() {
    // The pen's foreground is left white; drawSegment sets black for itself before each stroke.
    XSetForeground(x_->display, x_->pen, x_->white);
    XFillRectangle(x_->display, x_->pixmap, x_->pen, 0, 0, static_cast<unsigned>(x_->width),
                   static_cast<unsigned>(x_->height));
    paintCanvas(0, 0, x_->width, x_->height);
}

void Canvas::setStatus(const std::string& text) {
    status_ = text;
    paintStatus();
}

void Canvas::paintStatus() {
    Display* d = x_->display;
    GC gc = x_->text;
    const int left = x_->width;
    const int ascent = x_->font != nullptr ? x_->font->ascent : 10;
    XSetForeground(d, gc, x_->bar);
    // The panel starts at the canvas's width, where the pixmap ends.
    XFillRectangle(d, x_->window, gc, left, 0, static_cast<unsigned>(x_->panelWidth),
                   static_cast<unsigned>(x_->height));
    XSetForeground(d, gc, x_->black);
    XDrawLine(d, x_->window, gc, left, 0, left, x_->height - 1);
    int baseline = kTextMargin + ascent;
    // The <= draws a line even for empty text or after a trailing '\n'; e.g. "a\nb" draws "a" and
    // "b", and "" draws one empty line.
    for (size_t from = 0; from <= status_.size();) {
        size_t end = status_.find('\n', from);
        if (end == std::string::npos)
            end = status_.size();
        XDrawString(d, x_->window, gc, left + kTextMargin, baseline, status_.c_str() + from,
                    static_cast<int>(end - from));
        baseline += kLineSpacing;
        from = end + 1;
    }

    const XRectangle b = x_->clearButton();
    XSetForeground(d, gc, x_->button);
    XFillRectangle(d, x_->window, gc, b.x, b.y, b.width, b.height);
    XSetForeground(d, gc, x_->black);
    XDrawRectangle(d, x_->window, gc, b.x, b.y, b.width - 1u, b.height - 1u);
    // The size of the array less its terminating null.
    const int labelLength = static_cast<int>(sizeof kClearLabel - 1);
    const int labelWidth = x_->font != nullptr ? XTextWidth(x_->font, kClearLabel, labelLength) : 0;
    // The label's baseline sits about halfway down; e.g. height 22 and ascent 10 put it 15 pixels
    // below the button's top.
    XDrawString(d, x_->window, gc, b.x + (b.width - labelWidth) / 2, b.y + (b.height + ascent) / 2 - 1,
                kClearLabel, labelLength);
}

} // namespace drawing
