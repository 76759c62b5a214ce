// Input played through the X server's XTest extension, as a user's hand
// would give it: the server moves the pointer, grabs and focuses as for real
// devices. The X headers stay in xtest_input.cpp (their macros clash with
// other headers).
#ifndef WINBUILDER_TEST_XTEST_INPUT_H
#define WINBUILDER_TEST_XTEST_INPUT_H

#include <fx.h>

#include <functional>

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

/// Runs the application's events until done says so. The X server (and
/// FOX's timers, such as a scroll window's slide) work on their own time, so
/// this polls, for at most about two seconds.
void xtestSettleUntil(FXApp* app, const std::function<bool()>& done);

/// Holds the X server while it lives: other test programs may share the
/// display, and while the server is held none of their windows comes over
/// ours and nothing else moves the pointer.
class XTestServerHold {
  public:
    explicit XTestServerHold(FXApp* app);
    ~XTestServerHold();
    XTestServerHold(const XTestServerHold&) = delete;
    XTestServerHold& operator=(const XTestServerHold&) = delete;

  private:
    FXApp* app;
};

#endif
