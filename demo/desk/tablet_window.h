// The tablet on the X screen: a window with the tablet's surface, where the
// mouse is the pen, and its controls. The surface shows the display the
// tablet maps to (the primary display, a live view of the X screen scaled
// to the tablet's shape, refreshed a few times a second) and a mark where
// the machine's cursor is, so that a person sees where the pen points, and
// sees the calibration window's targets to touch.
//
// On the surface: moving without a button hovers (in range), leaving it
// takes the pen out of range, the left button is the tip, the right and
// middle buttons the pen's barrel buttons, the wheel the pressure. Beside
// it, the pressure slider; under it the pen's buttons, the eraser, the side
// button, the wheel and the tablet's eight buttons, each also on a key.
#pragma once

#include "pen_player.h"
#include "tablet_layout.h"
#include "x_kit.h"

#include <X11/extensions/Xrender.h>

#include <chrono>
#include <set>
#include <string>

namespace desk {

class TabletWindow {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kViewRefresh{250};
    static constexpr std::chrono::milliseconds kForwardInterval{1000};

    // At the place and size the layout gives.
    TabletWindow(XKit& x, PenPlayer& pen, TabletLayout layout);
    ~TabletWindow();

    Window window() const { return window_; }
    bool owns(Window w) const { return w == window_ || w == surface_; }
    void handle(const XEvent& event);
    // Follows the machine's cursor and refreshes the view when it is due.
    void tick(Clock::time_point now);

  private:
    // Without a window manager nothing keeps the tablet above: when it is
    // covered, or the pointer comes onto it, it goes above the plain windows
    // that cover it (a program's main window), never above a menu, a tip or
    // a dialog (override-redirect and transient windows).
    void comeForward();
    // Comes forward when it is covered: above a full-screen window that
    // covers it whole, else as comeForward().
    void keepAtHand(Clock::time_point now);
    void rideOnTheActiveWindow();
    void takeFocusOffered(Time time);
    void handleSurface(const XEvent& event);
    void pressControl(const Control& control, bool down);
    // The controls of the keys held, let go.
    void letGoOfKeys(const XFocusChangeEvent& focus);
    const Control* controlAt(int x, int y) const;
    const Control* controlOfKey(const XKeyEvent& key) const;
    bool active(const Control& control) const;
    void setPressureFromSlider(int y);
    // One notch of the mouse wheel (button 4 up, 5 down).
    void turnPressure(unsigned wheelButton);
    void paint();
    void paintInto(Pixmap buffer);
    void refreshView();
    void showFrame();
    std::string statusText() const;

    XKit& x_;
    PenPlayer& pen_;
    const TabletLayout layout_;
    Window window_;
    Window surface_;
    Pixmap view_;        // the display, scaled
    Pixmap frame_;       // the view with the marks
    Picture screen_ = 0; // the root window, sampled at the surface's scale
    Picture viewPicture_ = 0;
    Box shownDisplay_; // the display the surface shows
    int cursorX_ = -1; // the machine's cursor on the surface
    int cursorY_ = -1;
    Clock::time_point lastView_;
    const Control* held_ = nullptr; // pressed with the mouse
    bool slider_ = false;           // the slider dragged
    std::set<unsigned> keysDown_;   // key codes held
    int visibility_ = VisibilityUnobscured;
    bool forwardWanted_ = false; // covered since it last came forward
    Clock::time_point lastForward_;
};

} // namespace desk
