#include "machine/desktop.h"

#include <algorithm>
#include <utility>

namespace machine {

Desktop& Desktop::instance() {
    // Never destroyed: threads may still ask at process exit.
    static Desktop* desktop = new Desktop;
    return *desktop;
}

Desktop::Desktop() {
    setDisplays(defaultDisplays());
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
    std::unique_lock<std::mutex> guard(mutex_);
    bool anyPrimary = false;
    for (Display& d : displays) {
        d.id = nextDisplayId_++;
        if (d.primary) {
            if (anyPrimary)
                d.primary = false; // one primary display
            anyPrimary = true;
        }
    }
    if (!anyPrimary && !displays.empty())
        displays.front().primary = true;
    displays_ = std::move(displays);
    guard.unlock();
    notifyDisplayListeners();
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

bool Desktop::adoptWindow(uint64_t window, uint32_t processId, uint32_t threadId) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const WindowEntry& e : windows_)
        if (e.window == window)
            return false;
    windows_.push_back({window, {processId, threadId}});
    return true;
}

void Desktop::destroyWindow(uint64_t window) {
    std::vector<ListenerEntry> notify;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                      [&](const WindowEntry& e) { return e.window == window; }),
                       windows_.end());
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

void Desktop::reset() {
    setDisplays(defaultDisplays());
    std::lock_guard<std::mutex> guard(mutex_);
    foreground_ = 0;
}

} // namespace machine
