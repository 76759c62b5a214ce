#include "fxwheelfilter.h"

#include <X11/Xlib.h>

namespace {

// A bit of FXWindow's state word that FOX 1.6 leaves unused: set while the
// window's wheel flag is clear.
const FXuint wheelOffFlag = 0x80000000u;

// FOX keeps the state word protected; a member pointer taken from a derived
// class reaches it.
struct WindowState : FXWindow {
    static FXuint FXWindow::*word() { return &WindowState::flags; }
};

bool clearedOnPath(const FXWindow* window) {
    for (; window != nullptr; window = window->getParent()) {
        if (!FX::isWheelEnabled(window))
            return true;
    }
    return false;
}

bool isWheelButton(unsigned int button) {
    return button == Button4 || button == Button5;
}

} // namespace

namespace FX {

void setWheelEnabled(FXWindow* window, bool enabled) {
    if (window == nullptr)
        return;
    FXuint& state = window->*WindowState::word();
    state = enabled ? (state & ~wheelOffFlag) : (state | wheelOffFlag);
}

bool isWheelEnabled(const FXWindow* window) {
    return window != nullptr && (window->*WindowState::word() & wheelOffFlag) == 0;
}

} // namespace FX

FXIMPLEMENT(FXWheelFilterApp, FXApp, nullptr, 0)

FXWheelFilterApp::FXWheelFilterApp(const FXString& name, const FXString& vendor) : FXApp(name, vendor) {}

bool FXWheelFilterApp::offerWheel(FXWindow* under, FXEvent& event) {
    for (FXWindow* window = under; window != nullptr; window = window->getParent()) {
        if (!FX::isWheelEnabled(window))
            continue;
        if (window->handle(window->getApp(), FXSEL(SEL_MOUSEWHEEL, 0), &event))
            return true;
    }
    return false;
}

bool FXWheelFilterApp::dispatchEvent(FXRawEvent& ev) {
    // FOX 1.6 turns the release of wheel button 4 (up) or 5 (down) into one
    // SEL_MOUSEWHEEL step for the window under the cursor, which, when it is
    // enabled, is offered the step first and then its parents. Only a path
    // with a cleared flag on it is dispatched here; every other event takes
    // FOX's own way.
    if ((ev.type == ButtonPress || ev.type == ButtonRelease) && isWheelButton(ev.xbutton.button)) {
        FXWindow* under = findWindowWithId(ev.xbutton.window);
        if (under != nullptr && under->isEnabled() && clearedOnPath(under)) {
            if (ev.type == ButtonRelease) {
                FXEvent event{};
                event.rect = FXRectangle(0, 0, 0, 0);
                event.type = SEL_MOUSEWHEEL;
                event.time = static_cast<FXuint>(ev.xbutton.time);
                event.win_x = ev.xbutton.x;
                event.win_y = ev.xbutton.y;
                event.root_x = ev.xbutton.x_root;
                event.root_y = ev.xbutton.y_root;
                event.state = static_cast<FXint>(ev.xbutton.state);
                event.code = ev.xbutton.button == Button4 ? 120 : -120;
                event.last_x = event.win_x;
                event.last_y = event.win_y;
                event.moved = TRUE;
                offerWheel(under, event);
            }
            return true;
        }
    }
    return FXApp::dispatchEvent(ev);
}
