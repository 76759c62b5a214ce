#include "machine/clock.h"

#include <chrono>
#include <thread>

namespace machine {
namespace {

uint64_t steadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// In manual time a waiter looks at the clock again this often (real time).
constexpr std::chrono::milliseconds kManualPoll{1};

} // namespace

Clock::Clock() : realBase_(steadyMs()) {}

uint64_t Clock::realTimeUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

Clock& Clock::instance() {
    static Clock clock;
    return clock;
}

uint64_t Clock::nowMs() const {
    if (manual_.load(std::memory_order_acquire))
        return manualNow_.load(std::memory_order_acquire);
    return steadyMs() - realBase_.load(std::memory_order_acquire);
}

void Clock::useManualTime(bool manual) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (manual == manual_.load())
        return;
    if (manual) {
        manualNow_.store(steadyMs() - realBase_.load());
    } else {
        realBase_.store(steadyMs() - manualNow_.load());
    }
    manual_.store(manual, std::memory_order_release);
}

bool Clock::isManual() const {
    return manual_.load(std::memory_order_acquire);
}

void Clock::advance(uint64_t ms) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (manual_.load())
        manualNow_.fetch_add(ms, std::memory_order_acq_rel);
}

bool Clock::waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t timeoutMs,
                    const std::function<bool()>& ready) const {
    if (timeoutMs == kForever) {
        cv.wait(lock, ready);
        return true;
    }
    // In real time the deadline is read from the monotonic clock at its own
    // resolution: the machine's millisecond count, cut down at both ends,
    // would end a wait up to a millisecond early.
    const uint64_t start = nowMs();
    const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const TimedWait counted(*this);
    for (;;) {
        if (ready())
            return true;
        if (isManual()) {
            if (nowMs() - start >= timeoutMs)
                return false;
            cv.wait_for(lock, kManualPoll);
        } else {
            const auto now = std::chrono::steady_clock::now();
            if (now >= realDeadline)
                return false;
            cv.wait_until(lock, realDeadline);
        }
    }
}

void Clock::sleepMs(uint64_t ms) const {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    waitFor(cv, lock, ms, [] { return false; });
}

} // namespace machine
