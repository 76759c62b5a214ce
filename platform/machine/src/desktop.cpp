/*
 * Models the simulated PC's desktop: its displays, the cursor, the windows and which of them is in
 * the foreground. One process-wide instance keeps all of it under one mutex. Every change to the
 * displays or the cursor clips the cursor onto the nearest display. Display and foreground
 * listeners are copied under the lock and called after it is released, so a listener may call back
 * into the desktop. Window handles advance in steps of 0x10 and skip any handle already known,
 * including ones adopted from outside.
 */
#include "machine/desktop.h"

#include <algorithm>
#include <utility>

namespace machine {

namespace {

// The middle of the first primary display, rounded down: for 0..1920 by 0..1080 it is (960, 540).
// The origin when no display is primary.
ScreenPoint middleOfPrimary(const std::vector<Display>& displays) {
    for (const Display& d : displays)
        if (d.primary)
            return {d.left + (d.right - d.left) / 2, d.top + (d.bottom - d.top) / 2};
    return {};
}

} // namespace

Desktop& Desktop::instance() {
    // Never destroyed: threads may still ask at process exit.
    static Desktop* desktop = new Desktop;
    return *desktop;
}

Desktop::Desktop() {
    setDisplays(defaultDisplays());
    cursor_ = middleOfPrimary(displays_);
    // The desktop window exists from the start and is owned by the system process. destroyWindow
    // never removes it.
    windows_.push_back({kDesktopWindow, {kSystemProcessId, 0}});
}

std::vector<Display> Desktop::defaultDisplays() {
    Display d;
    d.deviceName = "\\\\.\\DISPLAY1";
    d.right = 1920;
    d.bottom = 1080;
    d.primary = true;
    return {d};
}

std::vector<Display> Desktop::displays() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return displays_;
}

void Desktop::setDisplays(std::vector<Display> displays) {
    // A unique_lock, so that it can be released before the display listeners run.
    std::unique_lock<std::mutex> guard(mutex_);
    bool anyPrimary = false;
    for (Display& d : displays) {
        // Ids come from a counter that never resets, so ids from an earlier layout no longer match
        // after a new one is set.
        d.id = nextDisplayId_++;
        if (d.primary) {
            // Only the first display marked primary keeps the mark. When none is marked, the first
            // display gets it.
            if (anyPrimary)
                d.primary = false; // one primary display
            anyPrimary = true;
        }
    }
    if (!anyPrimary && !displays.empty())
        displays.front().primary = true;
    // A display with no stored mode (width 0) starts with its current size and orientation as its
    // registry mode.
    for (Display& d : displays)
        if (d.registryMode.width == 0)
            d.registryMode = DisplayMode{d.right - d.left, d.bottom - d.top, d.orientation};
    displays_ = std::move(displays);
    clipCursor();
    guard.unlock();
    notifyDisplayListeners();
}

// Changes the live size and orientation of one display and keeps its top-left corner. The registry
// mode is left as it was. An unknown id returns false and calls no listener.
bool Desktop::setDisplayMode(uint32_t displayId, const DisplayMode& mode) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = std::find_if(displays_.begin(), displays_.end(),
                               [&](const Display& d) { return d.id == displayId; });
        if (it == displays_.end())
            return false;
        it->right = it->left + mode.width;
        it->bottom = it->top + mode.height;
        it->orientation = mode.orientation;
        clipCursor();
    }
    notifyDisplayListeners();
    return true;
}

// Only records the stored mode. The live bounds, the cursor and the listeners are not touched.
bool Desktop::storeDisplayMode(uint32_t displayId, const DisplayMode& mode) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (Display& d : displays_) {
        if (d.id == displayId) {
            d.registryMode = mode;
            return true;
        }
    }
    return false;
}

ScreenPoint Desktop::cursorPos() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return cursor_;
}

void Desktop::setCursorPos(ScreenPoint point) {
    std::lock_guard<std::mutex> guard(mutex_);
    cursor_ = point;
    clipCursor();
}

// Called with the mutex held. Moves the cursor to the nearest point inside any display of positive
// size, by squared distance; on a tie the earlier display wins. Example: displays 0..1920 and
// 1920..3840 wide, cursor at (5000, 500), result (3839, 500). With no such display the cursor
// stays where it is.
void Desktop::clipCursor() {
    bool found = false;
    ScreenPoint best;
    int64_t bestDistance = 0;
    for (const Display& d : displays_) {
        if (d.right <= d.left || d.bottom <= d.top)
            continue;
        const ScreenPoint p{std::clamp(cursor_.x, d.left, d.right - 1),
                            std::clamp(cursor_.y, d.top, d.bottom - 1)};
        // The differences are squared in 64 bits, so far-off coordinates cannot overflow.
        const int64_t dx = int64_t(p.x) - cursor_.x;
        const int64_t dy = int64_t(p.y) - cursor_.y;
        const int64_t distance = dx * dx + dy * dy;
        if (!found || distance < bestDistance) {
            found = true;
            best = p;
            bestDistance = distance;
        }
    }
    if (found)
        cursor_ = best;
}

int Desktop::addDisplayListener(DisplayListener listener) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int cookie = nextCookie_++;
    displayListeners_.push_back({cookie, std::move(listener)});
    return cookie;
}

void Desktop::removeDisplayListener(int cookie) {
    std::lock_guard<std::mutex> guard(mutex_);
    displayListeners_.erase(std::remove_if(displayListeners_.begin(), displayListeners_.end(),
                                           [&](const DisplayListenerEntry& e) { return e.cookie == cookie; }),
                            displayListeners_.end());
}

void Desktop::notifyDisplayListeners() {
    std::vector<DisplayListenerEntry> notify;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        notify = displayListeners_;
    }
    for (const DisplayListenerEntry& e : notify)
        e.listener();
}

// The counter skips any handle already in use, such as one registered by adoptWindow, so two
// windows never share a handle.
uint64_t Desktop::createWindow(uint32_t processId, uint32_t threadId) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto taken = [&](uint64_t w) {
        return std::any_of(windows_.begin(), windows_.end(), [&](const WindowEntry& e) { return e.window == w; });
    };
    while (taken(nextWindow_))
        nextWindow_ += 0x10;
    const uint64_t window = nextWindow_;
    nextWindow_ += 0x10;
    windows_.push_back({window, {processId, threadId}});
    return window;
}

// Registers a handle chosen elsewhere. Returns false if the handle is already known, and the
// existing owner stays.
bool Desktop::adoptWindow(uint64_t window, uint32_t processId, uint32_t threadId) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const WindowEntry& e : windows_)
        if (e.window == window)
            return false;
    windows_.push_back({window, {processId, threadId}});
    return true;
}

void Desktop::destroyWindow(uint64_t window) {
    if (window == kDesktopWindow)
        return; // the system's own
    std::vector<ListenerEntry> notify;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                      [&](const WindowEntry& e) { return e.window == window; }),
                       windows_.end());
        // Foreground listeners hear 0 only when the destroyed window was the foreground one.
        if (foreground_ == window) {
            foreground_ = 0;
            notify = listeners_;
        }
    }
    for (const ListenerEntry& e : notify)
        e.listener(0);
}

bool Desktop::windowOwner(uint64_t window, WindowOwner* owner) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const WindowEntry& e : windows_) {
        if (e.window == window) {
            if (owner != nullptr)
                *owner = e.owner;
            return true;
        }
    }
    return false;
}

uint64_t Desktop::foreground() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return foreground_;
}

void Desktop::setForeground(uint64_t window) {
    std::vector<ListenerEntry> notify;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Setting the window already in front does nothing and notifies no listener.
        if (foreground_ == window)
            return;
        foreground_ = window;
        notify = listeners_;
    }
    for (const ListenerEntry& e : notify)
        e.listener(window);
}

int Desktop::addForegroundListener(ForegroundListener listener) {
    std::lock_guard<std::mutex> guard(mutex_);
    const int cookie = nextCookie_++;
    listeners_.push_back({cookie, std::move(listener)});
    return cookie;
}

void Desktop::removeForegroundListener(int cookie) {
    std::lock_guard<std::mutex> guard(mutex_);
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [&](const ListenerEntry& e) { return e.cookie == cookie; }),
                     listeners_.end());
}

// setDisplays calls the display listeners before the lock here is taken. The foreground is then
// cleared without telling the foreground listeners. Windows and listeners stay.
void Desktop::reset() {
    setDisplays(defaultDisplays());
    std::lock_guard<std::mutex> guard(mutex_);
    cursor_ = middleOfPrimary(displays_);
    foreground_ = 0;
}

} // namespace machine
