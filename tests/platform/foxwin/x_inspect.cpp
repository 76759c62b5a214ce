/*
 * Queries the X server for the tests: the root's children in stacking order, a window's Motif
 * decoration hints, _NET_WM_STATE, both window names, geometry, map state and this connection's
 * event selection, plus setters for input focus and PropertyChangeMask. Every function turns the
 * opaque display pointer into a Display* with dpy. Each reader returns a neutral value (empty
 * vector or string, -1, zero geometry, false) when the request fails or the property is absent.
 * The replies Xlib allocates are freed with XFree or XFreeStringList before returning, and nothing
 * is kept between calls.
 */
#include "x_inspect.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xinspect {
namespace {

Display* dpy(void* display) {
    return static_cast<Display*>(display);
}

} // namespace

std::vector<unsigned long> stacking(void* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> order;
    // XQueryTree lists the root's direct children bottom to top; on failure the vector stays
    // empty.
    if (XQueryTree(dpy(display), DefaultRootWindow(dpy(display)), &root, &parent, &children, &count)) {
        order.assign(children, children + count);
        XFree(children);
    }
    return order;
}

long motifDecorations(void* display, unsigned long window) {
    const Atom motif = XInternAtom(dpy(display), "_MOTIF_WM_HINTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long decorations = -1;
    // Five 32-bit units are read, and Xlib hands format-32 data back as longs, hence the cast to
    // long below.
    if (XGetWindowProperty(dpy(display), window, motif, 0, 5, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        const long* hints = reinterpret_cast<const long*>(data);
        // Bit 2 of the flags word hints[0] says the decorations word is present; without it -1 is
        // kept even when the property exists.
        if (format == 32 && count >= 3 && (hints[0] & 2) != 0)
            decorations = hints[2];
        XFree(data);
    }
    return decorations;
}

std::vector<std::string> netWmState(void* display, unsigned long window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // At most 64 atoms are read; a property of another type yields a count of 0, so the loop
    // doesn't run.
    if (XGetWindowProperty(dpy(display), window, XInternAtom(dpy(display), "_NET_WM_STATE", False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(dpy(display), atoms[i]);
            names.emplace_back(name);
            XFree(name);
        }
        XFree(data);
    }
    return names;
}

std::string netWmName(void* display, unsigned long window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy(display), window, XInternAtom(dpy(display), "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(dpy(display), "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // For format 8 the count is in bytes, so the name is copied by length, up to 4096 bytes
        // (1024 32-bit units).
        name.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return name;
}

std::string wmName(void* display, unsigned long window, std::string* type) {
    XTextProperty text{};
    std::string name;
    // Cleared first so a window without WM_NAME gives an empty type as well as an empty name.
    type->clear();
    if (!XGetWMName(dpy(display), window, &text))
        return name;
    if (text.encoding != None) {
        char* atomName = XGetAtomName(dpy(display), text.encoding);
        *type = atomName != nullptr ? atomName : "";
        if (atomName != nullptr)
            XFree(atomName);
    }
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters that could not be converted, so any result at or above
    // Success is taken; only the first string is kept.
    if (Xutf8TextPropertyToTextList(dpy(display), &text, &list, &count) >= Success && list != nullptr) {
        if (count > 0)
            name = list[0];
        XFreeStringList(list);
    }
    if (text.value != nullptr)
        XFree(text.value);
    return name;
}

void giveFocus(void* display, unsigned long window) {
    XSetInputFocus(dpy(display), window, RevertToParent, CurrentTime);
    // XFlush sends the request without waiting for the server, unlike hearPropertyChanges, which
    // syncs.
    XFlush(dpy(display));
}

Geometry geometry(void* display, unsigned long window) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    Geometry g;
    if (XGetGeometry(dpy(display), window, &root, &x, &y, &width, &height, &border, &depth)) {
        // XGetGeometry's x and y are relative to the parent. Translating the window's origin gives
        // root coordinates instead: a borderless window at 5,10 in a parent at 100,50 on the root
        // gives 105,60.
        XTranslateCoordinates(dpy(display), window, root, 0, 0, &g.x, &g.y, &child);
        g.width = width;
        g.height = height;
    }
    return g;
}

bool mapped(void* display, unsigned long window) {
    XWindowAttributes attributes{};
    // IsUnviewable also counts as mapped: the window is mapped though an ancestor isn't.
    return XGetWindowAttributes(dpy(display), window, &attributes) && attributes.map_state != IsUnmapped;
}

bool hearsPropertyChanges(void* display, unsigned long window) {
    XWindowAttributes attributes;
    // your_event_mask is this connection's own selection, not that of other clients.
    return XGetWindowAttributes(dpy(display), window, &attributes) &&
           (attributes.your_event_mask & PropertyChangeMask) != 0;
}

void hearPropertyChanges(void* display, unsigned long window, bool hear) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy(display), window, &attributes))
        return;
    // Only the PropertyChangeMask bit changes; XSync then puts the new selection in force before
    // the caller goes on.
    const long mask = hear ? attributes.your_event_mask | PropertyChangeMask
                           : attributes.your_event_mask & ~PropertyChangeMask;
    XSelectInput(dpy(display), window, mask);
    XSync(dpy(display), False);
}

} // namespace xinspect
