// The notification area of the simulated PC's shell: the icons programs put
// there, where they sit, and the mouse on them.
//
// The Win32 stand-in's Shell_NotifyIconA keeps its icons here; tests read
// them, restart the shell (every icon gone, as when Explorer restarts) and
// click an icon. A click moves the machine's cursor onto the icon and posts
// the icon's callback message to its window the way a shell does for an icon
// of NOTIFYICON_VERSION 0: wParam the icon's id, lParam the mouse message.
// The machine links no user32: user32 installs the poster.
#pragma once

#include "machine/desktop.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace machine {

struct NotifyIcon {
    uint64_t window = 0;          // the owner window
    uint32_t id = 0;              // the owner's id of the icon
    uint32_t flags = 0;           // NIF_ bits of the members ever set
    uint32_t callbackMessage = 0; // 0: nothing is posted
    uint64_t icon = 0;            // the icon handle
    int iconResource = 0;         // the icon resource the handle was loaded from; 0 unknown
    std::string tip;
};

struct IconRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The mouse messages of a click, as the callback's lParam carries them
// (the Win32 WM_ values).
enum MouseMessage : uint32_t {
    MouseMove = 0x0200,
    LeftButtonDown = 0x0201,
    LeftButtonUp = 0x0202,
    LeftButtonDoubleClick = 0x0203,
    RightButtonDown = 0x0204,
    RightButtonUp = 0x0205,
};

enum class IconClick {
    Left,   // move, left down, left up
    Double, // move, left down, left up, left double click, left up
    Right,  // move, right down, right up
};

class NotificationArea {
  public:
    static NotificationArea& instance();

    // Posts a message to a window; false when the window is gone.
    using Poster = std::function<bool(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam)>;
    void setPoster(Poster poster);

    // The icons, in the order they were added.
    std::vector<NotifyIcon> icons() const;
    bool find(uint64_t window, uint32_t id, NotifyIcon* icon) const;
    // False when the window already has an icon with this id.
    bool add(const NotifyIcon& icon);
    // Runs `change` on the icon under the area's lock; false when there is
    // no such icon.
    bool modify(uint64_t window, uint32_t id, const std::function<void(NotifyIcon&)>& change);
    bool remove(uint64_t window, uint32_t id);

    // Where the icon is shown: the icons sit in a row from the bottom right
    // corner of the primary display leftwards, the first added rightmost,
    // each in a 24-pixel square. False when there is no such icon.
    bool iconRect(uint64_t window, uint32_t id, IconRect* rect) const;

    // The user clicks the icon: the cursor moves to the middle of the icon
    // and the click's mouse messages are posted, one callback each. When the
    // icon's window is gone the icon goes too (as a shell drops it when the
    // pointer passes over it) and the answer is false; false also when there
    // is no such icon or no poster.
    bool click(uint64_t window, uint32_t id, IconClick kind);

    // The shell restarts: every icon is gone.
    void restartShell();

  private:
    NotificationArea() = default;
    bool slotOf(uint64_t window, uint32_t id, size_t* slot) const; // with mutex_ held
    mutable std::mutex mutex_;
    std::vector<NotifyIcon> icons_;
    Poster poster_;
};

} // namespace machine
