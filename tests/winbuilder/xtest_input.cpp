/*
 * Drives the X server through the XTest extension for GUI tests. Each input helper fakes pointer
 * or key input on the FOX application's display. The helpers other than xtestButtonQueued then
 * settle, syncing with the server and running FOX's pending events so the effects are visible on
 * return. xtestSettleUntil polls a condition, and XTestServerHold grabs the server for its
 * lifetime.
 */
#include "xtest_input.h"

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display* display(FXApp* app) {
    return static_cast<Display*>(app->getDisplay());
}

} // namespace

bool xtestAvailable(FXApp* app) {
    int event, error, major, minor;
    return XTestQueryExtension(display(app), &event, &error, &major, &minor) != 0;
}

void xtestMove(FXApp* app, FXint x, FXint y) {
    XTestFakeMotionEvent(display(app), -1, x, y, CurrentTime);
    xtestSettle(app);
}

void xtestButton(FXApp* app, FXuint button, bool press) {
    XTestFakeButtonEvent(display(app), button, press ? True : False, CurrentTime);
    xtestSettle(app);
}

void xtestButtonQueued(FXApp* app, FXuint button, bool press) {
    XTestFakeButtonEvent(display(app), button, press ? True : False, CurrentTime);
    // Syncs but runs no events, so the button event stays queued for FOX to handle later.
    XSync(display(app), False);
}

void xtestKey(FXApp* app, FXuint keysym) {
    KeyCode code = XKeysymToKeycode(display(app), keysym);
    XTestFakeKeyEvent(display(app), code, True, CurrentTime);
    XTestFakeKeyEvent(display(app), code, False, CurrentTime);
    xtestSettle(app);
}

void xtestSettle(FXApp* app) {
    XSync(display(app), False);
    app->runWhileEvents();
}

void xtestSettleUntil(FXApp* app, const std::function<bool()>& done) {
    // At most 1000 rounds with 2 ms sleeps, about two seconds plus event time, so a condition that
    // never holds ends the wait instead of hanging; callers check the condition again themselves.
    for (int round = 0; round < 1000 && !done(); ++round) {
        app->flush();
        XSync(display(app), False);
        app->runWhileEvents();
        if (!done())
            usleep(2000);
    }
}

XTestServerHold::XTestServerHold(FXApp* app) : app(app) {
    XGrabServer(display(app));
}

XTestServerHold::~XTestServerHold() {
    XUngrabServer(display(app));
    XFlush(display(app));
}
