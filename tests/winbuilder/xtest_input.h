// Input played through the X server's XTest extension, as a user's hand
// would give it: the server moves the pointer, grabs and focuses as for real
// devices. The X headers stay in xtest_input.cpp (their macros clash with
// other headers).
#ifndef WINBUILDER_TEST_XTEST_INPUT_H
#define WINBUILDER_TEST_XTEST_INPUT_H

#include <fx.h>

/// True when the application's display offers XTest.
bool xtestAvailable(FXApp* app);

/// Moves the pointer to (x, y) on the root window.
void xtestMove(FXApp* app, FXint x, FXint y);

/// Presses (true) or releases (false) a mouse button (1 left, 2 middle).
void xtestButton(FXApp* app, FXuint button, bool press);

/// As xtestButton, but leaves the events to the application's own loop: what
/// they open modally (a message box) then does not run inside the caller.
void xtestButtonQueued(FXApp* app, FXuint button, bool press);

/// Presses and releases the key of a FOX key symbol (KEY_Right, ...).
void xtestKey(FXApp* app, FXuint keysym);

/// Waits until the server has played everything sent, then lets the
/// application handle the events that came of it.
void xtestSettle(FXApp* app);

#endif
