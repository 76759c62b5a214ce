// Whether a window manager runs on an X display, as EWMH lets a client
// know: the root's _NET_SUPPORTING_WM_CHECK names a child window of the root
// that the window manager made, and that window's own property names itself.
// A window manager that has ended may leave the root's property behind (its
// window has gone with its connection), so the property alone does not say.
// The window is looked for among the root's children before its property is
// read: asking a window that has gone would be an X error.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace standin {

// The window a window's _NET_SUPPORTING_WM_CHECK names; None without one.
inline Window xSupportingWmCheck(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
        named = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return named;
}

inline bool xWindowManagerRuns(Display* d) {
    const Window root = DefaultRootWindow(d);
    const Window named = xSupportingWmCheck(d, root);
    if (named == None)
        return false;
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &count))
        return false;
    const bool there = children != nullptr && std::find(children, children + count, named) != children + count;
    if (children != nullptr)
        XFree(children);
    return there && xSupportingWmCheck(d, named) == named;
}

} // namespace standin
