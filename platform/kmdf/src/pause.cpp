// Pause points: a test stops one thread at an ordered access of a driver
// built with KMDF_PAUSE_POINTS, acts, then lets the thread go on.
#include "internal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kmdf {
namespace {

// The one point there can be at a time. `armed` is read without the lock on
// every access of a pausable driver; the rest is guarded by `mutex`.
struct PauseState {
    std::atomic<bool> armed{false};
    std::mutex mutex;
    std::condition_variable changed;
    const volatile void* address = nullptr;
    bool after = false;
    unsigned skip = 0;
    const void* maker = nullptr; // the thread that made the point: never stopped
    uint64_t point = 0;          // how many points were made; the current one
    bool live = false;           // the current point exists
    bool reached = false;        // a thread stopped at the current point
    uint64_t released = 0;       // threads stopped at points up to this one may go on
};

PauseState& pauseState() {
    static auto* state = new PauseState(); // never destroyed: a stopped thread may outlive the statics
    return *state;
}

} // namespace

PausePoint::PausePoint(const volatile void* address, When when, unsigned skip) {
    PauseState& s = pauseState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.live) {
        std::fprintf(stderr, "kmdf::PausePoint: one pause point at a time\n");
        std::abort();
    }
    s.address = address;
    s.after = when == When::After;
    s.skip = skip;
    s.maker = detail::thisThread();
    s.point++;
    s.live = true;
    s.reached = false;
    s.armed.store(true);
}

PausePoint::~PausePoint() {
    release();
    PauseState& s = pauseState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.live = false;
}

bool PausePoint::waitUntilReached() {
    PauseState& s = pauseState();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait_for(lock, std::chrono::seconds(10), [&] { return s.reached || !s.armed.load(); });
    return s.reached;
}

void PausePoint::release() {
    PauseState& s = pauseState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.armed.store(false);
    s.released = s.point;
    s.changed.notify_all();
}

void PausePoint::disarm() {
    PauseState& s = pauseState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.armed.store(false);
    s.changed.notify_all();
}

} // namespace kmdf

extern "C" void KmdfPausePointReached(const volatile void* Address, int After) {
    kmdf::PauseState& s = kmdf::pauseState();
    if (!s.armed.load(std::memory_order_relaxed))
        return;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.armed.load() || s.maker == kmdf::detail::thisThread() || s.after != (After != 0) ||
        (s.address != nullptr && s.address != Address))
        return;
    if (s.skip > 0) {
        s.skip--;
        return;
    }
    const uint64_t point = s.point;
    s.armed.store(false);
    s.reached = true;
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return s.released >= point; });
}
