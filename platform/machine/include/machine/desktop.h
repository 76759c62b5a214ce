// The simulated PC's desktop: its displays, the top-level windows of every
// process with their owners, and the foreground window.
//
// The Win32 stand-in builds monitors, virtual-screen metrics, window
// ownership and foreground WinEvent events on it; tests arrange displays and
// move the foreground, also to windows of other (simulated) processes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace machine {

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

    // The foreground window; 0 when there is none. A change (only a change)
    // calls every listener, on the caller's thread, without a lock held.
    uint64_t foreground() const;
    void setForeground(uint64_t window);
    using ForegroundListener = std::function<void(uint64_t window)>;
    int addForegroundListener(ForegroundListener listener);
    void removeForegroundListener(int cookie);

    // Tests: the default displays and no foreground window.
    void reset();

private:
    Desktop();
    static std::vector<Display> defaultDisplays();
    mutable std::mutex mutex_;
    std::vector<Display> displays_;
    uint32_t nextDisplayId_ = 1;
    uint64_t nextWindow_ = 0x10010;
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
