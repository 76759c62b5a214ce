/*
 * Finds the frame the running window manager adds around top-level windows, using the EWMH frame
 * extents request. windowManagerFrame opens its own connection and creates a window, never mapped,
 * that listens for property changes. It then sends _NET_REQUEST_FRAME_EXTENTS to the root
 * repeatedly until _NET_FRAME_EXTENTS appears on the window or a second passes. readExtents
 * decodes that property. With no window manager, no display or no answer, the result is a default
 * FrameExtents.
 */
#include "frame_extents.h"

#include <standin/x_window_manager.h>
#include <x_open.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace desk {

namespace {

bool readExtents(::Display* d, Window w, Atom extents, FrameExtents* out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool read = false;
    if (XGetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32 && count == 4) {
        // Xlib hands back format-32 data as longs even where long is 64 bits, so the values are
        // read as long and not as 32-bit ints.
        const long* v = reinterpret_cast<const long*>(data);
        *out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
        read = true;
    }
    // The data can be allocated even when the checks above fail, so it is freed on every path.
    if (data != nullptr)
        XFree(data);
    return read;
}

} // namespace

FrameExtents windowManagerFrame(const char* displayName) {
    FrameExtents frame;
    ::Display* d = openXDisplay(displayName);
    if (d == nullptr)
        return frame;
    if (standin::xWindowManagerRuns(d)) {
        XSetWindowAttributes a{};
        // The answer arrives as a PropertyNotify on this window, so only that mask is selected.
        a.event_mask = PropertyChangeMask;
        const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWEventMask, &a);
        const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = w;
        request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        // A window manager that has only just started names itself on the
        // root before it listens there: a request it has not heard is asked
        // again, every 100 ms, within the second.
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(1);
        auto nextAsk = start;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextAsk) {
                XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
                           &request);
                XFlush(d);
                nextAsk = now + std::chrono::milliseconds(100);
            }
            XEvent event;
            if (XCheckTypedWindowEvent(d, w, PropertyNotify, &event)) {
                // A different property, or extents that fail to read, keeps the wait going. The
                // continue re-checks the queue without sleeping.
                if (event.xproperty.atom == extents && readExtents(d, w, extents, &frame))
                    break;
                continue;
            }
            // The deadline is checked only after the queue, so an answer already queued when the
            // second is up still counts.
            if (now >= end)
                break;
            // Sleeps until the next ask or the deadline, whichever comes first, waking early when
            // the X socket has input. The +1 covers truncation to whole milliseconds.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(end, nextAsk) - now);
            pollfd connection{ConnectionNumber(d), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(wait.count()) + 1);
        }
        // The window existed only to receive the answer, so it is destroyed before the connection
        // closes.
        XDestroyWindow(d, w);
    }
    XCloseDisplay(d);
    return frame;
}

} // namespace desk
