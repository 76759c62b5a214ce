// What the X server shows of a window, read back for the tests. The X
// headers stay in x_inspect.cpp (their macros clash with other headers).
#pragma once

#include <string>
#include <vector>

namespace xinspect {

// Top-level windows in stacking order, bottom first.
std::vector<unsigned long> stacking(void* display);
// The decorations word of the window's Motif hints; -1 without hints.
long motifDecorations(void* display, unsigned long window);
// The names of the window's _NET_WM_STATE atoms.
std::vector<std::string> netWmState(void* display, unsigned long window);
// The window's _NET_WM_NAME (UTF-8); empty without one.
std::string netWmName(void* display, unsigned long window);
// The window's WM_NAME read as any X client reads it, by its type (STRING
// is Latin-1; COMPOUND_TEXT and UTF8_STRING as they say), as UTF-8; and the
// type's name.
std::string wmName(void* display, unsigned long window, std::string* type);
// The keyboard focus to the window, as a window manager gives it.
void giveFocus(void* display, unsigned long window);
// Position on the root window and size.
struct Geometry {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};
Geometry geometry(void* display, unsigned long window);
bool mapped(void* display, unsigned long window);
// Whether this connection hears of the window's property changes; the
// setter selects or drops PropertyChangeMask, the rest of its events kept.
bool hearsPropertyChanges(void* display, unsigned long window);
void hearPropertyChanges(void* display, unsigned long window, bool hear);

} // namespace xinspect
