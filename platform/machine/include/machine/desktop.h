// The simulated PC's desktop: its displays and their modes, the cursor, the
// top-level windows of every process with their owners, and the foreground
// window.
//
// The Win32 stand-in builds monitors, display settings, virtual-screen
// metrics, the cursor, window ownership and foreground WinEvent events on it;
// tests arrange displays and move the foreground, also to windows of other
// (simulated) processes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace machine {

// A display mode: the size in pixels and the orientation in quarter turns
// (0..3; a display turned by a quarter has its width and height swapped).
struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int orientation = 0;
};

// A point in virtual-screen pixels.
struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// One display attached to the desktop, in virtual-screen pixels.
struct Display {
    uint32_t id = 0;        // given by the desktop; stable while the display stays attached
    std::string deviceName; // "\\.\DISPLAY1"
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool primary = false;
    int orientation = 0; // quarter turns, 0..3
    // False for a display whose settings report no orientation (a driver that
    // cannot turn it): it stays upright.
    bool reportsOrientation = true;
    // The mode stored in the registry for this display; a width of 0 when
    // attached means the mode it is attached with.
    DisplayMode registryMode;
};

struct WindowOwner {
    uint32_t processId = 0;
    uint32_t threadId = 0;
};

class Desktop {
public:
    static Desktop& instance();

    // Displays in enumeration order. Without setDisplays: one 1920x1080
    // primary display "\\.\DISPLAY1" at (0, 0).
    std::vector<Display> displays() const;
    // Attaches these displays in place of the current ones; each gets a new
    // id. Exactly one should be primary; when none is, the first one is.
    void setDisplays(std::vector<Display> displays);

    // Sets one display's mode, as its driver does on a mode change: the
    // rectangle keeps left and top, right and bottom follow the new size.
    // Calls the display listeners, also when the mode is the one it had (a
    // reset). False, changing nothing, when no attached display has this id.
    bool setDisplayMode(uint32_t displayId, const DisplayMode& mode);
    // Stores the mode as the display's registry settings; false for an
    // unknown id. Nothing is told: the mode is not in force.
    bool storeDisplayMode(uint32_t displayId, const DisplayMode& mode);

    // The mouse cursor, on the displays as Windows keeps it: a point off every
    // display moves to the nearest point of the nearest display, and a change
    // of the displays moves it back onto them. Starts at the middle of the
    // primary display.
    ScreenPoint cursorPos() const;
    void setCursorPos(ScreenPoint point);

    // A change of the display configuration (displays attached or detached,
    // a display's mode or orientation) calls every listener, on the caller's
    // thread, without a lock held.
    using DisplayListener = std::function<void()>;
    int addDisplayListener(DisplayListener listener);
    void removeDisplayListener(int cookie);

    // Top-level windows of every process of the machine.
    uint64_t createWindow(uint32_t processId, uint32_t threadId);
    // Enters a window whose handle a toolkit chose (an X window id); false
    // when the desktop already knows that handle.
    bool adoptWindow(uint64_t window, uint32_t processId, uint32_t threadId);
    void destroyWindow(uint64_t window);
    bool windowOwner(uint64_t window, WindowOwner* owner) const;
    // The desktop window: it always exists and belongs to the system
    // (process 4); message boxes without an owner of their own name it.
    uint64_t desktopWindow() const { return kDesktopWindow; }
    static constexpr uint32_t kSystemProcessId = 4;

    // The foreground window; 0 when there is none. A change (only a change)
    // calls every listener, on the caller's thread, without a lock held.
    uint64_t foreground() const;
    void setForeground(uint64_t window);
    using ForegroundListener = std::function<void(uint64_t window)>;
    int addForegroundListener(ForegroundListener listener);
    void removeForegroundListener(int cookie);

    // Tests: the default displays, the cursor in the middle of the primary
    // one and no foreground window.
    void reset();

private:
    Desktop();
    static std::vector<Display> defaultDisplays();
    mutable std::mutex mutex_;
    std::vector<Display> displays_;
    ScreenPoint cursor_;
    void clipCursor(); // called with mutex_ held
    uint32_t nextDisplayId_ = 1;
    static constexpr uint64_t kDesktopWindow = 0x10010;
    uint64_t nextWindow_ = kDesktopWindow + 0x10;
    struct WindowEntry {
        uint64_t window;
        WindowOwner owner;
    };
    std::vector<WindowEntry> windows_;
    uint64_t foreground_ = 0;
    struct ListenerEntry {
        int cookie;
        ForegroundListener listener;
    };
    std::vector<ListenerEntry> listeners_;
    struct DisplayListenerEntry {
        int cookie;
        DisplayListener listener;
    };
    std::vector<DisplayListenerEntry> displayListeners_;
    int nextCookie_ = 1;
    void notifyDisplayListeners();
};

} // namespace machine
