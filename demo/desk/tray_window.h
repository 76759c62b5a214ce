// The notification area on the X screen: a strip of the task bar at the
// bottom right of the primary display with the icons programs put there
// (machine::NotificationArea), each drawn from its icon resource where the
// area says it sits. It follows icons being added, changed and removed,
// shows an icon's tip when the pointer rests on it, and hands clicks to the
// area as a shell does: a right click at its release, a double click at the
// second press, a single left click once the double-click time has passed
// without a second one.
#pragma once

#include <machine/notification_area.h>

#include "icon_image.h"
#include "x_kit.h"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace desk {

class TrayWindow {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kIconSize = 16; // a small icon in its 24-pixel square
    static constexpr std::chrono::milliseconds kDoubleClickTime{500};
    static constexpr std::chrono::milliseconds kTipDelay{400};

    explicit TrayWindow(XKit& x);
    ~TrayWindow();

    Window window() const { return window_; }
    // Its window or its tip's.
    bool owns(Window w) const;
    // Reads the area's icons and the primary display; redraws on a change.
    void refresh();
    void handle(const XEvent& event);
    // Shows a tip or hands over a single click whose time has come.
    void tick(Clock::time_point now);

  private:
    struct Slot {
        machine::NotifyIcon icon;
        Box box; // in the window
    };
    void paint();
    void paintInto(Pixmap buffer);
    void paintTip();
    const IconImage* imageOf(const machine::NotifyIcon& icon);
    int slotAt(int x, int y) const;
    void setHover(int slot);
    void showTip();
    void hideTip();
    void click(const machine::NotifyIcon& icon, machine::IconClick kind);

    XKit& x_;
    Window window_;
    bool mapped_ = false;
    Box place_; // on the screen
    std::vector<Slot> slots_;
    std::map<int, IconImage> images_; // by icon resource, at kIconSize
    std::set<int> refused_;           // icon resources that do not draw (logged once)
    int hover_ = -1;
    Clock::time_point hoverSince_;
    Window tip_ = 0;
    std::string tipText_;
    Box tipBox_;
    // The button pressed on an icon, and a left click that may still become
    // a double click.
    bool pressed_ = false;
    machine::NotifyIcon pressedIcon_;
    unsigned pressedButton_ = 0;
    Clock::time_point pressedSince_;
    bool pending_ = false;
    machine::NotifyIcon pendingIcon_;
    Clock::time_point pendingSince_;
    bool swallowRelease_ = false;
};

} // namespace desk
