#include "x_hand.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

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
    XTestFakeMotionEvent(d, -1, x + 7, y + 5, CurrentTime);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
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
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
    if (code == 0)
        return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XSync(d, False);
}

void XHand::tap(const char* keysym) {
    // A finger holds a key for a moment, and the next comes a moment later.
    key(keysym, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    key(keysym, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void XHand::type(const std::string& text) {
    for (char c : text) {
        const std::string name = c == ' ' ? std::string("space") : std::string(1, c);
        tap(name.c_str());
    }
}

namespace {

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

template <class F> void eachShownTopLevel(Display* d, F f) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            if (!f(children[i], a))
                break;
    }
    if (children != nullptr)
        XFree(children);
}

} // namespace

bool XHand::findWindow(const std::string& title, Frame* frame) {
    Display* d = static_cast<Display*>(display);
    bool found = false;
    eachShownTopLevel(d, [&](Window w, const XWindowAttributes& a) {
        if (titleOf(d, w) != title)
            return true;
        *frame = {static_cast<unsigned long>(w), a.x, a.y, a.width, a.height};
        found = true;
        return false;
    });
    return found;
}

std::vector<std::string> XHand::titles() {
    Display* d = static_cast<Display*>(display);
    std::vector<std::string> out;
    eachShownTopLevel(d, [&](Window w, const XWindowAttributes&) {
        out.push_back(titleOf(d, w));
        return true;
    });
    return out;
}

std::vector<XHand::Frame> XHand::shownWindows() {
    Display* d = static_cast<Display*>(display);
    std::vector<Frame> out;
    eachShownTopLevel(d, [&](Window w, const XWindowAttributes& a) {
        out.push_back({static_cast<unsigned long>(w), a.x, a.y, a.width, a.height});
        return true;
    });
    return out;
}

void XHand::focus(const Frame& frame) {
    Display* d = static_cast<Display*>(display);
    XSetInputFocus(d, static_cast<Window>(frame.id), RevertToPointerRoot, CurrentTime);
    XSync(d, False);
}

void XHand::close(const Frame& frame) {
    Display* d = static_cast<Display*>(display);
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
