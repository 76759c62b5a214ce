#include <machine/desktop.h>

#include "tablet_window.h"

#include "primary_display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cstdio>
#include <string>
#include <utility>

namespace desk {

namespace {

constexpr uint32_t kBodyColour = 0x2E3440;
constexpr uint32_t kEdgeColour = 0x88C0D0;
constexpr uint32_t kTrackColour = 0x3B4252;
constexpr uint32_t kFillColour = 0x5E81AC;
constexpr uint32_t kButtonColour = 0x4C566A;
constexpr uint32_t kButtonEdgeColour = 0x81A1C1;
constexpr uint32_t kActiveColour = 0x88C0D0;
constexpr uint32_t kTextColour = 0xECEFF4;
constexpr uint32_t kDarkTextColour = 0x2E3440;
constexpr uint32_t kLabelColour = 0xD8DEE9;
constexpr uint32_t kNoViewColour = 0x3B4252;
constexpr uint32_t kCursorColour = 0xFF2020;
constexpr uint32_t kCursorEdgeColour = 0xFFFFFF;

} // namespace

TabletWindow::TabletWindow(XKit& x, PenPlayer& pen, TabletLayout layout)
    : x_(x), pen_(pen), layout_(std::move(layout)) {
    ::Display* d = x_.display();
    const Box& place = layout_.window;
    window_ = x_.createTopLevel(place, "Yarvo tablet", false,
                                ExposureMask | EnterWindowMask | ButtonPressMask | ButtonReleaseMask |
                                    Button1MotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                                    VisibilityChangeMask);
    XSizeHints* size = XAllocSizeHints();
    size->flags = PPosition | PMinSize | PMaxSize;
    size->x = place.x;
    size->y = place.y;
    size->min_width = size->max_width = place.width;
    size->min_height = size->max_height = place.height;
    XSetWMNormalHints(d, window_, size);
    XFree(size);
    XWMHints* hints = XAllocWMHints();
    // The keyboard as the window decides (ICCCM "globally active" input): a
    // window manager offers it with WM_TAKE_FOCUS at a click, and the
    // window takes it unless the click is the pen's on the surface (see
    // takeFocusOffered), which on Windows is no click on a window.
    hints->flags = InputHint;
    hints->input = False;
    XSetWMHints(d, window_, hints);
    XFree(hints);
    Atom protocols[] = {x_.atom("WM_DELETE_WINDOW"), x_.atom("WM_TAKE_FOCUS")};
    XSetWMProtocols(d, window_, protocols, 2);
    // A tool window of the desk's (EWMH utility), as a palette is: a window
    // manager frames it and gives it the keyboard when it is clicked, but
    // never by itself when another window goes (the program's windows then
    // get it back, as they do on Windows, where the tablet is no window).
    Atom utility = x_.atom("_NET_WM_WINDOW_TYPE_UTILITY");
    XChangeProperty(d, window_, x_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&utility), 1);
    // Kept above other windows by a window manager; without one, see
    // comeForward().
    Atom above = x_.atom("_NET_WM_STATE_ABOVE");
    XChangeProperty(d, window_, x_.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);
    // A held key is one press and one release.
    XkbSetDetectableAutoRepeat(d, True, nullptr);

    const Box& s = layout_.surface;
    XSetWindowAttributes a{};
    a.background_pixmap = None;
    a.event_mask = ExposureMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonPressMask |
                   ButtonReleaseMask;
    a.cursor = XCreateFontCursor(d, XC_crosshair);
    surface_ = XCreateWindow(d, window_, s.x, s.y, static_cast<unsigned>(s.width),
                             static_cast<unsigned>(s.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixmap | CWEventMask | CWCursor, &a);
    XFreeCursor(d, a.cursor);
    view_ = XCreatePixmap(d, surface_, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                          static_cast<unsigned>(x_.depth()));
    frame_ = XCreatePixmap(d, surface_, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                           static_cast<unsigned>(x_.depth()));

    int event = 0, error = 0;
    XRenderPictFormat* format =
        XRenderQueryExtension(d, &event, &error) ? XRenderFindVisualFormat(d, x_.visual()) : nullptr;
    if (format != nullptr) {
        XRenderPictureAttributes pa{};
        pa.subwindow_mode = IncludeInferiors;
        screen_ = XRenderCreatePicture(d, x_.root(), format, CPSubwindowMode, &pa);
        XRenderSetPictureFilter(d, screen_, FilterBilinear, nullptr, 0);
        viewPicture_ = XRenderCreatePicture(d, view_, format, 0, nullptr);
    } else {
        std::fprintf(stderr,
                     "desk: the X server cannot scale the screen (RENDER): the tablet shows no screen\n");
    }
    refreshView();
    XMapWindow(d, surface_);
    XMapWindow(d, window_);
}

TabletWindow::~TabletWindow() {
    ::Display* d = x_.display();
    if (screen_ != 0) {
        XRenderFreePicture(d, viewPicture_);
        XRenderFreePicture(d, screen_);
    }
    XFreePixmap(d, frame_);
    XFreePixmap(d, view_);
    XDestroyWindow(d, window_);
}

void TabletWindow::refreshView() {
    const Box& s = layout_.surface;
    lastView_ = Clock::now();
    const Box display = primaryDisplay();
    if (display.width <= 0 || display.height <= 0)
        return;
    if (screen_ == 0) {
        shownDisplay_ = display;
        x_.fill(view_, 0, 0, s.width, s.height, kNoViewColour);
        x_.text(view_, 8, 8 + x_.ascent(), "No screen view: the X server cannot scale the screen.",
                kTextColour);
        showFrame();
        return;
    }
    if (display != shownDisplay_) {
        // Each pixel of the surface samples its place of the display.
        XTransform t{};
        t.matrix[0][0] = XDoubleToFixed(static_cast<double>(display.width) / s.width);
        t.matrix[0][2] = XDoubleToFixed(display.x);
        t.matrix[1][1] = XDoubleToFixed(static_cast<double>(display.height) / s.height);
        t.matrix[1][2] = XDoubleToFixed(display.y);
        t.matrix[2][2] = XDoubleToFixed(1);
        XRenderSetPictureTransform(x_.display(), screen_, &t);
        shownDisplay_ = display;
    }
    XRenderComposite(x_.display(), PictOpSrc, screen_, None, viewPicture_, 0, 0, 0, 0, 0, 0,
                     static_cast<unsigned>(s.width), static_cast<unsigned>(s.height));
    showFrame();
}

void TabletWindow::showFrame() {
    const Box& s = layout_.surface;
    x_.copy(view_, frame_, s.width, s.height);
    if (cursorX_ >= 0 && cursorY_ >= 0) {
        // A cross, white-edged so that it shows on any screen.
        x_.fill(frame_, cursorX_ - 6, cursorY_ - 2, 13, 5, kCursorEdgeColour);
        x_.fill(frame_, cursorX_ - 2, cursorY_ - 6, 5, 13, kCursorEdgeColour);
        x_.fill(frame_, cursorX_ - 5, cursorY_ - 1, 11, 3, kCursorColour);
        x_.fill(frame_, cursorX_ - 1, cursorY_ - 5, 3, 11, kCursorColour);
    }
    x_.copy(frame_, surface_, s.width, s.height);
}

void TabletWindow::tick(Clock::time_point now) {
    // The machine's cursor, where it lies on the display the surface shows.
    const machine::ScreenPoint cursor = machine::Desktop::instance().cursorPos();
    const Box& s = layout_.surface;
    int cx = -1, cy = -1;
    if (shownDisplay_.width > 0 && shownDisplay_.height > 0 && shownDisplay_.contains(cursor.x, cursor.y)) {
        cx = static_cast<int>(static_cast<int64_t>(cursor.x - shownDisplay_.x) * s.width /
                              shownDisplay_.width);
        cy = static_cast<int>(static_cast<int64_t>(cursor.y - shownDisplay_.y) * s.height /
                              shownDisplay_.height);
    }
    keepAtHand(now);
    const bool moved = cx != cursorX_ || cy != cursorY_;
    cursorX_ = cx;
    cursorY_ = cy;
    if (now - lastView_ >= kViewRefresh)
        refreshView();
    else if (moved)
        showFrame();
}

std::string TabletWindow::statusText() const {
    const PenState& p = pen_.state();
    std::string text = "Pen ";
    if (!p.inRange) {
        text += "out of range";
    } else {
        text += p.tip ? "touching" : "hovering";
        text += " at " + std::to_string(p.x) + ", " + std::to_string(p.y);
        if (p.tip)
            text += ", pressure " + std::to_string(p.pressure);
    }
    if (p.eraser)
        text += "  [eraser]";
    if (const uint64_t lost = pen_.lostPackets())
        text += "  (" + std::to_string(lost) + " packets lost: nothing read the tablet)";
    return text;
}

bool TabletWindow::active(const Control& c) const {
    const PenState& p = pen_.state();
    switch (c.kind) {
    case ControlKind::Barrel:
        return (p.penButtons & PEN_BARREL) != 0;
    case ControlKind::SecondBarrel:
        return (p.penButtons & PEN_BUTTON3) != 0;
    case ControlKind::Eraser:
        return p.eraser;
    case ControlKind::SideButton:
        return p.sideButton;
    case ControlKind::TabletButton:
        return (p.tabletButtons >> c.index & 1) != 0;
    case ControlKind::WheelLeft:
    case ControlKind::WheelRight:
        return held_ == &c;
    }
    return false;
}

void TabletWindow::paint() {
    const Box& w = layout_.window;
    x_.paintBuffered(window_, w.width, w.height, [&](Pixmap buffer) { paintInto(buffer); });
}

void TabletWindow::paintInto(Pixmap buffer) {
    const Box& w = layout_.window;
    x_.fill(buffer, 0, 0, w.width, w.height, kBodyColour);
    const Box& s = layout_.surface;
    x_.outline(buffer, s.x - 1, s.y - 1, s.width + 2, s.height + 2, kEdgeColour);

    // The pressure: a bar filled from the bottom, and its value.
    const Box& b = layout_.slider;
    const int pressure = pen_.state().pressure;
    const int fill = layout_.sliderFill(pressure);
    x_.fill(buffer, b.x, b.y, b.width, b.height, kTrackColour);
    x_.fill(buffer, b.x, b.y + b.height - fill, b.width, fill,
            pen_.state().tip ? kActiveColour : kFillColour);
    x_.outline(buffer, b.x, b.y, b.width, b.height, kButtonEdgeColour);
    const int line = x_.lineHeight();
    x_.text(buffer, layout_.sliderTextX, b.y + x_.ascent(), "Pressure", kLabelColour);
    x_.text(buffer, layout_.sliderTextX, b.y + x_.ascent() + line, std::to_string(pressure), kTextColour);
    x_.text(buffer, layout_.sliderTextX, b.y + x_.ascent() + 2 * line,
            "of " + std::to_string(TABLET_MAX_PRESSURE), kLabelColour);
    x_.text(buffer, layout_.sliderTextX, b.y + b.height - line - 2, "Wheel,", kLabelColour);
    x_.text(buffer, layout_.sliderTextX, b.y + b.height - 2, "drag", kLabelColour);

    x_.text(buffer, layout_.textX, layout_.statusBaseline, statusText(), kTextColour);
    x_.text(buffer, layout_.textX, layout_.hintBaseline,
            "On the surface: left button tip, right barrel, middle barrel 2, wheel pressure.", kLabelColour);

    for (const Control& c : layout_.controls) {
        const bool on = active(c);
        x_.fill(buffer, c.box.x, c.box.y, c.box.width, c.box.height, on ? kActiveColour : kButtonColour);
        x_.outline(buffer, c.box.x, c.box.y, c.box.width, c.box.height, kButtonEdgeColour);
        x_.text(buffer, c.box.x + (c.box.width - x_.textWidth(c.caption)) / 2,
                c.box.y + (c.box.height + x_.ascent()) / 2 - 1, c.caption,
                on ? kDarkTextColour : kTextColour);
        x_.text(buffer, c.box.x + (c.box.width - x_.textWidth(c.label)) / 2, c.labelBaseline, c.label,
                kLabelColour);
    }
}

const Control* TabletWindow::controlAt(int x, int y) const {
    for (const Control& c : layout_.controls)
        if (c.box.contains(x, y))
            return &c;
    return nullptr;
}

const Control* TabletWindow::controlOfKey(const XKeyEvent& key) const {
    XKeyEvent copy = key;
    const KeySym sym = XLookupKeysym(&copy, 0);
    for (const Control& c : layout_.controls)
        if (sym == static_cast<KeySym>(static_cast<unsigned char>(c.key)))
            return &c;
    return nullptr;
}

void TabletWindow::pressControl(const Control& c, bool down) {
    switch (c.kind) {
    case ControlKind::Barrel:
        pen_.setPenButton(PEN_BARREL, down);
        break;
    case ControlKind::SecondBarrel:
        pen_.setPenButton(PEN_BUTTON3, down);
        break;
    case ControlKind::Eraser:
        if (down)
            pen_.setEraser(!pen_.state().eraser);
        break;
    case ControlKind::SideButton:
        pen_.setSideButton(down);
        break;
    case ControlKind::WheelLeft:
    case ControlKind::WheelRight:
        if (down)
            pen_.turnWheel(c.kind == ControlKind::WheelRight);
        break;
    case ControlKind::TabletButton:
        pen_.setTabletButton(c.index, down);
        break;
    }
}

void TabletWindow::letGoOfKeys(const XFocusChangeEvent& focus) {
    XKeyEvent key{};
    key.display = focus.display;
    for (unsigned code : keysDown_) {
        key.keycode = code;
        if (const Control* c = controlOfKey(key))
            pressControl(*c, false);
    }
    keysDown_.clear();
}

void TabletWindow::setPressureFromSlider(int y) {
    pen_.setPressure(layout_.pressureAtSlider(y));
}

void TabletWindow::turnPressure(unsigned wheelButton) {
    pen_.setPressure(pen_.state().pressure + (wheelButton == Button4 ? kPressureStep : -kPressureStep));
}

void TabletWindow::handleSurface(const XEvent& event) {
    const Box& s = layout_.surface;
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            showFrame();
        return;
    case EnterNotify:
    case MotionNotify: {
        const int x = event.type == MotionNotify ? event.xmotion.x : event.xcrossing.x;
        const int y = event.type == MotionNotify ? event.xmotion.y : event.xcrossing.y;
        // While a button holds the pointer, it may leave the surface: the
        // pen goes out of range there, and comes back where it enters.
        if (x >= 0 && y >= 0 && x < s.width && y < s.height)
            pen_.hover(layout_.tabletX(x), layout_.tabletY(y));
        else
            pen_.leave();
        break;
    }
    case LeaveNotify:
        pen_.leave();
        break;
    case ButtonPress:
    case ButtonRelease: {
        const bool down = event.type == ButtonPress;
        switch (event.xbutton.button) {
        case Button1:
            pen_.setTip(down);
            break;
        case Button2:
            pen_.setPenButton(PEN_BUTTON3, down);
            break;
        case Button3:
            pen_.setPenButton(PEN_BARREL, down);
            break;
        case Button4:
        case Button5:
            if (down)
                turnPressure(event.xbutton.button);
            break;
        default:
            return;
        }
        break;
    }
    default:
        return;
    }
    paint();
}

void TabletWindow::comeForward() {
    ::Display* d = x_.display();
    if (x_.windowManagerRuns())
        return;              // it keeps the window above (_NET_WM_STATE_ABOVE)
    XKit::QuietErrors quiet; // the other windows may go at any time
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, x_.root(), &root, &parent, &children, &count))
        return;
    XWindowAttributes self;
    Window under = 0; // the highest plain window above the tablet that covers some of it
    bool above = false;
    if (XGetWindowAttributes(d, window_, &self)) {
        for (unsigned i = 0; i < count; ++i) { // bottom to top
            if (children[i] == window_) {
                above = true;
                continue;
            }
            XWindowAttributes a;
            Window owner = 0;
            if (!above || !XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
                a.override_redirect || XGetTransientForHint(d, children[i], &owner))
                continue;
            if (a.x < self.x + self.width && self.x < a.x + a.width && a.y < self.y + self.height &&
                self.y < a.y + a.height)
                under = children[i];
        }
    }
    if (children != nullptr)
        XFree(children);
    if (under == 0)
        return;
    XWindowChanges change{};
    change.sibling = under;
    change.stack_mode = Above;
    XConfigureWindow(d, window_, CWSibling | CWStackMode, &change);
}

void TabletWindow::keepAtHand(Clock::time_point now) {
    // Another window that comes forward whenever it is covered (another
    // desk's tablet) would make this a loop: once a second at most.
    if (!forwardWanted_ || now - lastForward_ < kForwardInterval)
        return;
    forwardWanted_ = false;
    lastForward_ = now;
    if (visibility_ != VisibilityFullyObscured)
        comeForward();
    else if (!x_.windowManagerRuns())
        XRaiseWindow(x_.display(), window_); // under a full-screen window: the calibration's
    else
        rideOnTheActiveWindow();
}

// Under a full-screen window with a window manager: a window without a frame
// that fills the screen and has the keyboard is kept above every other, the
// windows kept above included (openbox takes it for an old-style full-screen
// window: the calibration's), where Windows keeps a topmost window above it.
// The tablet becomes that window's transient window, which the window manager
// stacks above its owner. Once made, it stays so (the owner may show again).
void TabletWindow::rideOnTheActiveWindow() {
    ::Display* d = x_.display();
    XKit::QuietErrors quiet; // the window may go at any time
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // Up from the window with the keyboard to its program's top-level
    // window, the one the window manager gave WM_STATE.
    const Atom state = x_.atom("WM_STATE");
    for (Window w = focus; w != None && w != PointerRoot && w != x_.root();) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool client = XGetWindowProperty(d, w, state, 0, 0, False, AnyPropertyType, &type, &format,
                                               &count, &after, &data) == Success &&
                            type != None;
        if (data != nullptr)
            XFree(data);
        if (client) {
            if (w != window_)
                XSetTransientForHint(d, window_, w);
            return;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n))
            return;
        if (children != nullptr)
            XFree(children);
        w = parent;
    }
}

// The window manager offers the keyboard (a click on the frame or in the
// window): taken, unless the pointer is on the surface, where the mouse is
// the pen and its button the tip. The program's window that has the keyboard
// keeps it, as on Windows, so that the dialog the pen's work brings up (the
// calibration's question) gets it in turn.
void TabletWindow::takeFocusOffered(Time time) {
    ::Display* d = x_.display();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (XQueryPointer(d, window_, &root, &child, &rootX, &rootY, &x, &y, &mask) &&
        layout_.surface.contains(x, y))
        return;
    XSetInputFocus(d, window_, RevertToParent, time);
}

void TabletWindow::handle(const XEvent& event) {
    if (event.type == EnterNotify && event.xcrossing.mode == NotifyNormal)
        comeForward();
    if (event.xany.window == surface_) {
        handleSurface(event);
        return;
    }
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            paint();
        return;
    case VisibilityNotify:
        visibility_ = event.xvisibility.state;
        forwardWanted_ = visibility_ != VisibilityUnobscured;
        keepAtHand(Clock::now());
        return;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == x_.atom("WM_DELETE_WINDOW"))
            XIconifyWindow(x_.display(), window_, DefaultScreen(x_.display()));
        else if (static_cast<Atom>(event.xclient.data.l[0]) == x_.atom("WM_TAKE_FOCUS"))
            takeFocusOffered(static_cast<Time>(event.xclient.data.l[1]));
        return;
    case ButtonPress: {
        // As a window manager gives the keyboard to the window clicked.
        XSetInputFocus(x_.display(), window_, RevertToParent, event.xbutton.time);
        const int x = event.xbutton.x, y = event.xbutton.y;
        if (layout_.slider.contains(x, y)) {
            if (event.xbutton.button == Button1) {
                slider_ = true;
                setPressureFromSlider(y);
            } else if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
                turnPressure(event.xbutton.button);
            }
        } else if (const Control* c = controlAt(x, y); c != nullptr && event.xbutton.button == Button1) {
            held_ = c;
            pressControl(*c, true);
        }
        break;
    }
    case MotionNotify:
        if (!slider_)
            return;
        setPressureFromSlider(event.xmotion.y);
        break;
    case ButtonRelease:
        if (event.xbutton.button != Button1)
            return;
        slider_ = false;
        if (held_ != nullptr) {
            const Control* c = held_;
            held_ = nullptr;
            pressControl(*c, false);
        }
        break;
    case FocusOut:
        // The keyboard taken by another window (the quick-tool menu takes it
        // as it shows): the releases of the keys held here go there.
        if (event.xfocus.detail != NotifyInferior)
            letGoOfKeys(event.xfocus);
        break;
    case KeyPress:
    case KeyRelease: {
        const Control* c = controlOfKey(event.xkey);
        if (c == nullptr)
            return;
        const bool down = event.type == KeyPress;
        // A key held down repeats its presses: only the wheel turns on.
        const bool repeat = down && !keysDown_.insert(event.xkey.keycode).second;
        if (!down)
            keysDown_.erase(event.xkey.keycode);
        if (repeat && c->kind != ControlKind::WheelLeft && c->kind != ControlKind::WheelRight)
            return;
        pressControl(*c, down);
        break;
    }
    default:
        return;
    }
    paint();
}

} // namespace desk
