// FOX's top-level windows as windows of the Win32 stand-in.
//
// On Windows a FOX window is a Win32 window and FOX's event loop is the Win32
// message loop. Here FOX runs on X11: a FOX shell's X window id is taken as
// its HWND, user32 enters it the first time a call names it, and what a call
// does to the native window (text, frame, stacking, mapping) is done to the X
// window, on the FOX thread. The FOX thread's message queue is served from
// inside FOX's own loop: the queue's wake-up writes to a pipe that is an
// input of the application, whose handler retrieves and dispatches what was
// sent and posted to the thread, as FOX's loop does on Windows.
#include <fx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <windows.h>

#include "standin/foreign_windows.h"
#include "standin/thread_queue.h"
#include "standin/x_window_manager.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// FOX's sense of the present.
//
// FOX on X takes and lets go of the pointer (a menu's grab, a pressed
// button's) with the time of the last X event it handled. A message from the
// queue comes from no X event of FOX's: the click on a tray icon behind a
// tray callback was made on the shell's window, and the server's implicit
// grab for it is later than anything FOX has seen. A menu popped up by that
// callback grabs at FOX's older time, which the server refuses, so FOX grabs
// again at the present; when the menu has appeared under the pointer and
// lets go of it, FOX ungrabs at its older time, which the server ignores (an
// ungrab dated before the grab does nothing). The menu then keeps the pointer
// while FOX believes it let go: no item hears of the pointer, none lights up,
// and a click on one only closes the menu. On Windows FOX's capture has no
// time to be late by.
//
// So a FOX window's procedure gets a message at the server's present: FOX is
// handed the event of a zero-length append to a property of the window
// (ICCCM 2.1), which changes nothing and carries the server's time.

// FOX keeps its raw event dispatch protected; a member pointer taken from a
// derived class reaches it.
struct RawDispatch : FXApp {
    static bool (FXApp::*member())(FXRawEvent&) { return &RawDispatch::dispatchEvent; }
};

Bool isStampOf(Display*, XEvent* event, XPointer wanted) {
    const XPropertyEvent* stamp = reinterpret_cast<const XPropertyEvent*>(wanted);
    return event->type == PropertyNotify && event->xproperty.window == stamp->window &&
           event->xproperty.atom == stamp->atom;
}

// How long the server's answer to a stamp is waited for. It comes within
// milliseconds; a window that does not hear of its property changes never
// gets one, and its message then goes at FOX's own time.
constexpr int kStampWaitMs = 2000;

// Takes the stamp for `wanted` from the connection, waiting for it at most
// kStampWaitMs.
bool takeStamp(Display* d, XEvent* stamp, XPropertyEvent* wanted) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStampWaitMs);
    for (;;) {
        // Flushes the request, then looks at what has come in.
        if (XCheckIfEvent(d, stamp, isStampOf, reinterpret_cast<XPointer>(wanted)))
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            return false;
        pollfd connection{ConnectionNumber(d), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left) + 1);
    }
}

// On the FOX thread, for a window FOX has (so the X window is there).
void bringToThePresent(FXApp* app, FXID window) {
    Display* d = static_cast<Display*>(app->getDisplay());
    static Atom stampAtom = None; // atoms are the server's, on every connection
    if (stampAtom == None)
        stampAtom = XInternAtom(d, "_YARVO_TIMESTAMP", False);
    XPropertyEvent wanted{};
    wanted.window = static_cast<Window>(window);
    wanted.atom = stampAtom;
    unsigned char nothing = 0;
    XChangeProperty(d, wanted.window, stampAtom, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent stamp;
    if (!takeStamp(d, &stamp, &wanted)) {
        std::fprintf(stderr,
                     "fox windows: no time stamp for window 0x%lx within %d ms; its message goes at FOX's "
                     "last time\n",
                     static_cast<unsigned long>(wanted.window), kStampWaitMs);
        return;
    }
    (app->*RawDispatch::member())(stamp);
}

// ---------------------------------------------------------------------------
// Window titles every X client reads.
//
// A title is Unicode on Windows. X clients read WM_NAME (and WM_ICON_NAME)
// by its type (ICCCM 2.7.1): FOX 1.6 stores its UTF-8 title there as a
// STRING, which says Latin-1, so other clients show Arabic or Japanese as
// garbage. The text goes as STRING where Latin-1 holds it, else as
// COMPOUND_TEXT, else as UTF8_STRING; _NET_WM_NAME keeps the UTF-8.

// Whether the bytes are UTF-8 (`wide`: with a character beyond ASCII).
bool validUtf8(const unsigned char* p, size_t n, bool* wide) {
    *wide = false;
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        size_t more = 0;
        if (c >= 0xF0 && c < 0xF8)
            more = 3;
        else if (c >= 0xE0 && c < 0xF0)
            more = 2;
        else if (c >= 0xC0 && c < 0xE0)
            more = 1;
        else if (c >= 0x80)
            return false;
        if (more > n - i - 1)
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        *wide = *wide || more > 0;
        i += more + 1;
    }
    return true;
}

void setReadableText(Display* d, Window w, const char* utf8, Atom property) {
    char* list[] = {const_cast<char*>(utf8)};
    XTextProperty text{};
    int converted = Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &text);
    if (converted != Success) {
        if (converted > 0 && text.value != nullptr)
            XFree(text.value);
        text = XTextProperty{};
        converted = Xutf8TextListToTextProperty(d, list, 1, XUTF8StringStyle, &text);
    }
    if (converted == Success) {
        XSetTextProperty(d, w, &text, property);
        XFree(text.value);
    }
}

// FOX's own title setting: FOX has already made its UTF-8 title Latin-1
// (a character beyond it becomes SUB, 0x1A) and stores that as a STRING. A
// window of FOX's gets its title, from FOX, stored readably; for anything
// else, a STRING that holds UTF-8 beyond ASCII is too, and the rest is
// stored as it comes.
void setTitleProperty(Display* d, Window w, XTextProperty* text, Atom property) {
    if (text != nullptr && text->encoding == XA_STRING) {
        FXApp* app = FXApp::instance();
        auto* top = app != nullptr && app->getDisplay() == d
                        ? dynamic_cast<FXTopWindow*>(app->findWindowWithId(static_cast<FXID>(w)))
                        : nullptr;
        if (top != nullptr) {
            setReadableText(d, w, top->getTitle().text(), property);
            return;
        }
        bool wide = false;
        if (text->format == 8 && text->value != nullptr && validUtf8(text->value, text->nitems, &wide) && wide) {
            const std::string utf8(reinterpret_cast<const char*>(text->value), text->nitems);
            setReadableText(d, w, utf8.c_str(), property);
            return;
        }
    }
    XSetTextProperty(d, w, text, property);
}

// ---------------------------------------------------------------------------
// The FOX thread's message queue as an input of the application.

class QueuePump : public FXObject {
  public:
    // Made on the FOX thread, the first time one of its windows is named.
    QueuePump(FXApp* app, DWORD thread) : app_(app), thread_(thread) {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds_[0] = fds_[1] = -1;
            return;
        }
        app_->addInput(fds_[0], INPUT_READ, this, 1);
        standin::setThreadQueueWakeup(thread_, &QueuePump::wake, this);
        wake(this); // whatever was queued before
    }

    FXApp* app() const { return app_; }
    DWORD thread() const { return thread_; }

    // Called by user32 on the queuing thread, with its lock held.
    static void wake(void* context) {
        auto* pump = static_cast<QueuePump*>(context);
        if (!pump->pending_.exchange(true)) {
            const char byte = 1;
            (void)!write(pump->fds_[1], &byte, 1);
        }
    }

    long handle(FXObject*, FXSelector selector, void*) override {
        if (FXSELTYPE(selector) != SEL_IO_READ)
            return 0;
        // Empty the pipe before taking the wake-up back: a wake-up between the
        // two finds it still pending and writes nothing, and what it announced
        // is retrieved below; one after writes again. The other order loses
        // every later wake-up.
        char buffer[64];
        while (read(fds_[0], buffer, sizeof(buffer)) > 0) {
        }
        pending_.store(false);
        // A window procedure may run a modal loop of FOX's: it serves the
        // queue from there the same way. A thread that keeps posting to
        // itself does not starve FOX's own events: after a batch the rest
        // waits for the next turn of the loop.
        MSG msg;
        int count = 0;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // What is queued behind this message is announced again: should
            // its procedure run a modal loop, that loop comes back here for
            // it, as a modal loop on Windows retrieves it.
            MSG next;
            if (PeekMessageA(&next, nullptr, 0, 0, PM_NOREMOVE))
                wake(this);
            const FXID window = static_cast<FXID>(reinterpret_cast<uintptr_t>(msg.hwnd));
            if (msg.hwnd != nullptr && app_->findWindowWithId(window) != nullptr)
                bringToThePresent(app_, window);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (++count == kBatch) {
                wake(this);
                break;
            }
        }
        return 1;
    }

  private:
    static constexpr int kBatch = 64;
    FXApp* app_;
    DWORD thread_;
    int fds_[2] = {-1, -1};
    std::atomic<bool> pending_{false};
};

std::mutex pumpLock;
QueuePump* pump = nullptr; // one per application; lives as long as the process

// ---------------------------------------------------------------------------
// X helpers, on the FOX thread.

Display* display() {
    return static_cast<Display*>(FXApp::instance()->getDisplay());
}

Window xid(HWND hwnd) {
    return static_cast<Window>(reinterpret_cast<uintptr_t>(hwnd));
}

Atom atom(const char* name) {
    return XInternAtom(display(), name, False);
}

// The window procedure FOX's windows have here: what Windows would deliver
// to FOX's own procedure (notifications FOX has no use for) ends here.
LRESULT CALLBACK foxWindowProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

LONG_PTR styleOf(FXShell* shell) {
    auto* top = dynamic_cast<FXTopWindow*>(shell);
    if (top == nullptr)
        return WS_POPUP; // menus, tooltips
    const FXuint decor = top->getDecorations();
    LONG_PTR style = (decor & (DECOR_TITLE | DECOR_BORDER | DECOR_RESIZE)) == 0 ? WS_POPUP : WS_OVERLAPPED;
    if (decor & DECOR_TITLE)
        style |= WS_CAPTION;
    if (decor & DECOR_BORDER)
        style |= WS_BORDER;
    if (decor & DECOR_RESIZE)
        style |= WS_THICKFRAME;
    if (decor & (DECOR_CLOSE | DECOR_MENU))
        style |= WS_SYSMENU;
    if (decor & DECOR_MINIMIZE)
        style |= WS_MINIMIZEBOX;
    if (decor & DECOR_MAXIMIZE)
        style |= WS_MAXIMIZEBOX;
    return style;
}

bool rectOf(HWND hwnd, RECT* rect) {
    Window root, child;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display(), xid(hwnd), &root, &x, &y, &width, &height, &border, &depth))
        return false;
    XTranslateCoordinates(display(), xid(hwnd), root, 0, 0, &x, &y, &child);
    *rect = RECT{x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)};
    return true;
}

// _NET_WM_STATE_ABOVE on or off: the property for a window not managed (or
// no window manager), and the request a window manager acts on.
void setAbove(HWND hwnd, bool above) {
    Display* d = display();
    const Atom state = atom("_NET_WM_STATE");
    const Atom aboveAtom = atom("_NET_WM_STATE_ABOVE");
    Atom* atoms = nullptr;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    std::vector<Atom> states;
    if (XGetWindowProperty(d, xid(hwnd), state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           reinterpret_cast<unsigned char**>(&atoms)) == Success &&
        atoms != nullptr) {
        if (format == 32)
            states.assign(atoms, atoms + count);
        XFree(atoms);
    }
    states.erase(std::remove(states.begin(), states.end(), aboveAtom), states.end());
    if (above)
        states.push_back(aboveAtom);
    XChangeProperty(d, xid(hwnd), state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid(hwnd);
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = above ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
    event.xclient.data.l[1] = static_cast<long>(aboveAtom);
    event.xclient.data.l[3] = 1; // a normal application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

bool hasAboveState(Display* d, Window w) {
    Atom* atoms = nullptr;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    bool above = false;
    if (XGetWindowProperty(d, w, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           reinterpret_cast<unsigned char**>(&atoms)) == Success &&
        atoms != nullptr) {
        const Atom aboveAtom = atom("_NET_WM_STATE_ABOVE");
        above = format == 32 && std::find(atoms, atoms + count, aboveAtom) != atoms + count;
        XFree(atoms);
    }
    return above;
}

// Topmost windows stay above a window raised after them, as Windows keeps
// its topmost band above the others. A window manager keeps the windows of
// the above state (_NET_WM_STATE_ABOVE) above the rest; without one, every
// shown top-level window of the display in that state (this process's
// others, the engine's pages among them) is raised again, in its order,
// after a window that is not topmost was raised.
void keepTopmostAbove(Display* d, Window raised) {
    if (standin::xWindowManagerRuns(d))
        return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
        return;
    std::vector<Window> topmost;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (children[i] != raised && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            hasAboveState(d, children[i]))
            topmost.push_back(children[i]);
    }
    if (children != nullptr)
        XFree(children);
    for (Window w : topmost)
        XRaiseWindow(d, w);
}

// ---------------------------------------------------------------------------
// The table user32 calls.

bool find(HWND hwnd, standin::ForeignWindowState* state) {
    FXApp* app = FXApp::instance();
    if (app == nullptr || app->getDisplay() == nullptr || hwnd == nullptr)
        return false;
    const DWORD thread = GetCurrentThreadId();
    {
        std::lock_guard<std::mutex> guard(pumpLock);
        // FOX's windows belong to the thread that runs FOX: the first thread
        // that names one. Another thread cannot reach FOX's window table.
        if (pump != nullptr && pump->app() == app && pump->thread() != thread)
            return false;
    }
    FXWindow* window = app->findWindowWithId(static_cast<FXID>(reinterpret_cast<uintptr_t>(hwnd)));
    auto* shell = dynamic_cast<FXShell*>(window);
    if (shell == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> guard(pumpLock);
        if (pump == nullptr || pump->app() != app)
            pump = new QueuePump(app, thread); // a former application's stays: FOX may still hold it
    }
    state->proc = foxWindowProc;
    state->style = styleOf(shell);
    state->exStyle = (state->style & (WS_CAPTION | WS_THICKFRAME)) != 0 ? WS_EX_WINDOWEDGE : 0;
    if (dynamic_cast<FXTopWindow*>(shell) == nullptr)
        state->exStyle |= WS_EX_TOOLWINDOW;
    if (!rectOf(hwnd, &state->rect))
        state->rect = RECT{shell->getX(), shell->getY(), shell->getX() + shell->getWidth(),
                           shell->getY() + shell->getHeight()};
    return true;
}

bool alive(HWND hwnd) {
    FXApp* app = FXApp::instance();
    return app != nullptr && app->findWindowWithId(static_cast<FXID>(reinterpret_cast<uintptr_t>(hwnd))) != nullptr;
}

void getText(HWND hwnd, std::string* text) {
    text->clear();
    XTextProperty property{};
    if (!XGetWMName(display(), xid(hwnd), &property))
        return;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display(), &property, &list, &count) >= Success && list != nullptr) {
        if (count > 0)
            *text = list[0];
        XFreeStringList(list);
    }
    if (property.value != nullptr)
        XFree(property.value);
}

void setText(HWND hwnd, const char* text) {
    Display* d = display();
    setReadableText(d, xid(hwnd), text, XA_WM_NAME);
    XChangeProperty(d, xid(hwnd), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
    XFlush(d);
}

// The frame as Motif window-manager hints, which X window managers honour.
void applyStyle(HWND hwnd, LONG_PTR style, LONG_PTR) {
    enum : unsigned long {
        HintFunctions = 1,
        HintDecorations = 2,
        FuncResize = 2,
        FuncMove = 4,
        FuncMinimize = 8,
        FuncMaximize = 16,
        FuncClose = 32,
        DecorBorder = 2,
        DecorResize = 4,
        DecorTitle = 8,
        DecorMenu = 16,
        DecorMinimize = 32,
        DecorMaximize = 64,
    };
    unsigned long decorations = 0, functions = FuncMove;
    if ((style & WS_CAPTION) == WS_CAPTION)
        decorations |= DecorTitle | DecorBorder;
    if (style & (WS_BORDER | WS_DLGFRAME))
        decorations |= DecorBorder;
    if (style & WS_THICKFRAME) {
        decorations |= DecorResize | DecorBorder;
        functions |= FuncResize;
    }
    if (style & WS_SYSMENU) {
        decorations |= DecorMenu;
        functions |= FuncClose;
    }
    if (style & WS_MINIMIZEBOX) {
        decorations |= DecorMinimize;
        functions |= FuncMinimize;
    }
    if (style & WS_MAXIMIZEBOX) {
        decorations |= DecorMaximize;
        functions |= FuncMaximize;
    }
    long hints[5] = {static_cast<long>(HintFunctions | HintDecorations), static_cast<long>(functions),
                     static_cast<long>(decorations), 0, 0};
    const Atom motif = atom("_MOTIF_WM_HINTS");
    XChangeProperty(display(), xid(hwnd), motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                    5);
    XFlush(display());
}

// A menu shown on top takes the keyboard, as Windows' menu loop does
// (arrows, Return, Escape): FOX hears keys only on the window that has the X
// focus, and a menu popped up from a tray callback has none of its own. The
// focus goes back to where it was (the window manager's choice, or the
// parent) when the menu goes.
void takeKeysIfMenu(HWND hwnd) {
    FXApp* app = FXApp::instance();
    auto* popup = dynamic_cast<FXPopup*>(app->findWindowWithId(static_cast<FXID>(reinterpret_cast<uintptr_t>(hwnd))));
    if (popup == nullptr || !popup->shown())
        return;
    Display* d = display();
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, xid(hwnd), &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(d, xid(hwnd), RevertToParent, CurrentTime);
}

void place(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Display* d = display();
    const Window w = xid(hwnd);
    // X has no empty windows.
    const unsigned width = static_cast<unsigned>(std::max(cx, 1));
    const unsigned height = static_cast<unsigned>(std::max(cy, 1));
    if ((flags & SWP_NOMOVE) == 0 && (flags & SWP_NOSIZE) == 0)
        XMoveResizeWindow(d, w, x, y, width, height);
    else if ((flags & SWP_NOMOVE) == 0)
        XMoveWindow(d, w, x, y);
    else if ((flags & SWP_NOSIZE) == 0)
        XResizeWindow(d, w, width, height);
    if (flags & SWP_HIDEWINDOW)
        XUnmapWindow(d, w);
    if (flags & SWP_SHOWWINDOW)
        XMapWindow(d, w);
    if ((flags & SWP_NOZORDER) == 0) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            setAbove(hwnd, insertAfter == HWND_TOPMOST);
            // Not topmost: above every window that is not topmost either.
            XRaiseWindow(d, w);
            if (insertAfter == HWND_NOTOPMOST)
                keepTopmostAbove(d, w);
            else
                takeKeysIfMenu(hwnd);
        } else if (insertAfter == HWND_TOP) {
            XRaiseWindow(d, w);
            if (!hasAboveState(d, w))
                keepTopmostAbove(d, w);
        } else if (insertAfter == HWND_BOTTOM) {
            XLowerWindow(d, w);
        } else if (IsWindow(insertAfter)) {
            XWindowChanges changes{};
            changes.sibling = xid(insertAfter);
            changes.stack_mode = Below;
            XConfigureWindow(d, w, CWSibling | CWStackMode, &changes);
        }
    }
    XFlush(d);
}

void show(HWND hwnd, bool visible, bool minimized) {
    Display* d = display();
    if (!visible) {
        XUnmapWindow(d, xid(hwnd));
    } else {
        XMapRaised(d, xid(hwnd));
        if (!hasAboveState(d, xid(hwnd)))
            keepTopmostAbove(d, xid(hwnd));
        if (minimized)
            XIconifyWindow(d, xid(hwnd), DefaultScreen(d));
    }
    XFlush(d);
}

bool isVisible(HWND hwnd) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display(), xid(hwnd), &attributes) && attributes.map_state != IsUnmapped;
}

// The keyboard to a window being activated: a window manager is asked for it
// (_NET_ACTIVE_WINDOW, from an application); where none runs, the window
// takes the focus itself once it is viewable, as a window manager would give
// it.
void activate(HWND hwnd) {
    Display* d = display();
    const Window w = xid(hwnd);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // an application's request
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XFlush(d);
}

const standin::ForeignWindows foxWindows = {find,  alive, getText,   setText, applyStyle,
                                            place, show,  isVisible, activate};

// Registered as the program starts (the library is linked whole).
const bool registered = [] {
    standin::setForeignWindows(&foxWindows);
    return true;
}();

} // namespace

// FOX sets its top-level windows' titles through these Xlib calls: defined
// in the program, they take FOX's calls (the library is linked whole).
extern "C" void XSetWMName(Display* d, Window w, XTextProperty* text) {
    setTitleProperty(d, w, text, XA_WM_NAME);
}

extern "C" void XSetWMIconName(Display* d, Window w, XTextProperty* text) {
    setTitleProperty(d, w, text, XA_WM_ICON_NAME);
}
