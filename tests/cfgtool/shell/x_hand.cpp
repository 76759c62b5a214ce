/*
 * Drives the X server the way a user and a window manager would, over an X connection that the
 * constructor opens and keeps as an opaque pointer. Pointer and key input goes through XTest fake
 * events, and each call ends with XSync so the server has handled it before the caller goes on.
 * Window lookups list the root's children, keep only the viewable ones whose parent is still the
 * root (shownFrameOf), and step down to the client window that carries WM_STATE. findWindow,
 * titles and shownWindows all walk the windows through eachShownTopLevel. No method checks the
 * connection, so callers check available() first.
 */
#include "x_hand.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

XHand::XHand() {
    Display* d = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    // A display without the XTest extension is closed again and left null, so available() reports
    // false.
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
    // The first stop is 7 and 5 pixels off the target, so the second event is normally a real
    // move, even when the pointer already rests at (x, y).
    XTestFakeMotionEvent(d, -1, x + 7, y + 5, CurrentTime);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    // XSync waits until the server has processed the fake events; False keeps any events already
    // queued for this connection.
    XSync(d, False);
}

void XHand::click(unsigned button) {
    Display* d = static_cast<Display*>(display);
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
}

void XHand::key(const char* keysym, bool down) {
    Display* d = static_cast<Display*>(display);
    // Goes from the name to a keysym, then to a keycode in the current keyboard map. An unknown
    // name, or a keysym that no key carries, gives code 0, and then nothing is sent.
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
    if (code == 0)
        return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XSync(d, False);
}

void XHand::tap(const char* keysym) {
    // A finger holds a key for a moment, and the next comes a moment later.
    key(keysym, true);
    // Each tap takes about 40 ms, so typing "ab" takes about 80 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    key(keysym, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void XHand::type(const std::string& text) {
    for (char c : text) {
        // Each character is used as its own keysym name, which works for the letters and digits
        // the header allows; a blank needs the name "space". No modifier is pressed.
        const std::string name = c == ' ' ? std::string("space") : std::string(1, c);
        tap(name.c_str());
    }
}

namespace {

// Reads _NET_WM_NAME first, taking the items read as the title's bytes. When that read fails or
// returns no data, it falls back to WM_NAME. It returns an empty string when neither gives a name.
std::string titleOf(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// A zero-length read is enough, because only the property's type matters: None means the window
// has no WM_STATE. Any returned buffer is freed either way.
bool hasWmState(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(d, w, XInternAtom(d, "WM_STATE", False), 0, 0, False, AnyPropertyType,
                                        &type, &format, &count, &after, &data) == Success &&
                     type != None;
    if (data != nullptr)
        XFree(data);
    return has;
}

// The program's window in a top-level window: the window itself, or under a
// window manager the window inside its frame that has WM_STATE (ICCCM 4.1.3.1).
Window clientOf(Display* d, Window top) {
    // Searches breadth-first, one level of the tree at a time, and the first child with WM_STATE
    // wins. Windows whose children can't be listed are skipped. When no window has WM_STATE, top
    // itself is the answer.
    if (hasWmState(d, top))
        return top;
    std::vector<Window> level{top};
    while (!level.empty()) {
        std::vector<Window> next;
        for (Window w : level) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d, w, &root, &parent, &children, &count))
                continue;
            for (unsigned i = 0; i < count; ++i) {
                if (hasWmState(d, children[i])) {
                    const Window found = children[i];
                    // The buffer is freed here because returning skips the free below the loop.
                    XFree(children);
                    return found;
                }
                next.push_back(children[i]);
            }
            if (children != nullptr)
                XFree(children);
        }
        level = std::move(next);
    }
    return top;
}

} // namespace

// A window counts as shown when it is viewable, meaning it and all its ancestors are mapped. Its
// size includes both borders: a frame at (100, 50) of 800 x 600 with a border of 1 gives outer
// {100, 50, 802, 602}.
bool shownFrameOf(void* display, unsigned long top, XHand::Frame* frame) {
    Display* d = static_cast<Display*>(display);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, top, &a) || a.map_state != IsViewable)
        return false;
    // Still a top-level window: a window manager may have put it into its
    // frame since the root's children were listed (its place is then the
    // frame's, not the screen's).
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &count))
        return false;
    if (children != nullptr)
        XFree(children);
    if (parent != root)
        return false;
    const Window client = clientOf(d, top);
    XWindowAttributes c = a;
    // These default to top's own place, which is a screen place because its parent is the root.
    int x = a.x, y = a.y;
    Window child = 0;
    // A reparented client's own x and y are relative to its frame, so only its size comes from its
    // attributes and its position is translated to root coordinates.
    if (client != top && (!XGetWindowAttributes(d, client, &c) ||
                          !XTranslateCoordinates(d, client, DefaultRootWindow(d), 0, 0, &x, &y, &child)))
        return false;
    *frame = {static_cast<unsigned long>(client), x, y, c.width, c.height,
              {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width}};
    return true;
}

namespace {

// XQueryTree lists the root's children in stacking order, bottom first. When f returns false the
// walk stops, and the list is freed either way.
template <class F> void eachShownTopLevel(Display* d, F f) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XHand::Frame frame;
        if (shownFrameOf(d, children[i], &frame))
            if (!f(frame))
                break;
    }
    if (children != nullptr)
        XFree(children);
}

} // namespace

// A program's window before a pop-up one of the same title (a tooltip
// that shows the window's title, as the notification area's does): the
// pop-up one (override-redirect) only when no other has the title.
bool XHand::findWindow(const std::string& title, Frame* frame) {
    // Trace: bottom first, a pop-up A, then a normal A. The pop-up is kept, and since the lambda
    // returns true the walk goes on. The normal A replaces it, and returning false stops the walk.
    // A match that isn't a pop-up therefore ends the walk at once. Non-matching titles return true
    // so the walk continues.
    Display* d = static_cast<Display*>(display);
    bool found = false, popUp = false;
    eachShownTopLevel(d, [&](const Frame& f) {
        if (titleOf(d, f.id) != title)
            return true;
        XWindowAttributes a;
        const bool overrides = XGetWindowAttributes(d, f.id, &a) && a.override_redirect;
        if (!found || (popUp && !overrides)) {
            *frame = f;
            found = true;
            popUp = overrides;
        }
        return popUp;
    });
    return found;
}

std::vector<std::string> XHand::titles() {
    Display* d = static_cast<Display*>(display);
    std::vector<std::string> out;
    eachShownTopLevel(d, [&](const Frame& f) {
        // One entry per shown window, bottom first; it is an empty string for an untitled window.
        out.push_back(titleOf(d, f.id));
        return true;
    });
    return out;
}

std::vector<XHand::Frame> XHand::shownWindows() {
    Display* d = static_cast<Display*>(display);
    std::vector<Frame> out;
    eachShownTopLevel(d, [&](const Frame& f) {
        out.push_back(f);
        return true;
    });
    return out;
}

void XHand::focus(const Frame& frame) {
    Display* d = static_cast<Display*>(display);
    // RevertToPointerRoot: if the window becomes unviewable, the focus goes to PointerRoot, which
    // focused() reports as 0.
    XSetInputFocus(d, static_cast<Window>(frame.id), RevertToPointerRoot, CurrentTime);
    XSync(d, False);
}

void XHand::close(const Frame& frame) {
    Display* d = static_cast<Display*>(display);
    // The event is zero-filled first. It is a WM_PROTOCOLS message with WM_DELETE_WINDOW in l[0]
    // and the time in l[1]. With an empty event mask, the server delivers it to the client that
    // created the window, and that client decides whether to close.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(frame.id);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, static_cast<Window>(frame.id), False, NoEventMask, &e);
    XSync(d, False);
}

// Walks up from the focused window. It returns the first window that has WM_STATE; at a child of
// the root without one, it searches downward with clientOf. A focused button inside a client
// inside a frame yields the client.
unsigned long XHand::focused() {
    Display* d = static_cast<Display*>(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return 0;
    // Up to the top-level window that holds it, and its program's window.
    for (Window w = focus;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return 0;
        if (children != nullptr)
            XFree(children);
        // The focus is on the root window itself, which no program window holds.
        if (w == root)
            return 0;
        if (hasWmState(d, w))
            return static_cast<unsigned long>(w);
        if (parent == root)
            return static_cast<unsigned long>(clientOf(d, w));
        w = parent;
    }
}

unsigned long XHand::transientFor(const Frame& frame) {
    Display* d = static_cast<Display*>(display);
    Window owner = None;
    // Without the hint, or when it can't be read, the result is 0.
    if (!XGetTransientForHint(d, static_cast<Window>(frame.id), &owner))
        return 0;
    return static_cast<unsigned long>(owner);
}
