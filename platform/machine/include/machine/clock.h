// The simulated PC's clock.
//
// Real time by default. Tests switch it to manual time, in which time moves
// only when they step it, so that time-outs are tested instantly and
// deterministically: a timed wait on the machine clock ends as soon as the
// test steps past its deadline.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace machine {

class Clock {
public:
    static constexpr uint64_t kForever = UINT64_MAX;

    static Clock& instance();

    // Milliseconds since the machine started.
    uint64_t nowMs() const;

    // Microseconds of real (monotonic) time, whatever the machine clock
    // does: the time stamp of measurements, comparable with
    // std::chrono::steady_clock's.
    static uint64_t realTimeUs();

    // Manual time: the clock stands still until advance() moves it.
    void useManualTime(bool manual);
    bool isManual() const;
    void advance(uint64_t ms);

    // Waits on `cv` (whose mutex `lock` holds) until `ready()` is true or
    // `timeoutMs` of machine time have passed. Returns ready()'s last value.
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t timeoutMs,
                 const std::function<bool()>& ready) const;

    // Sleeps for `ms` of machine time.
    void sleepMs(uint64_t ms) const;

    // Timed waits and sleeps under way: a test steps the clock once the
    // wait it means to end has taken its start time. A wait of its own
    // (not through waitFor) counts itself with a TimedWait for its length.
    int timedWaits() const { return timedWaits_.load(); }
    class TimedWait {
    public:
        explicit TimedWait(const Clock& clock) : count_(clock.timedWaits_) { ++count_; }
        ~TimedWait() { --count_; }
        TimedWait(const TimedWait&) = delete;
        TimedWait& operator=(const TimedWait&) = delete;

    private:
        std::atomic<int>& count_;
    };

private:
    Clock();
    // Reading the clock takes no lock, as reading the tick count costs
    // nothing on Windows; switching between real and manual time does.
    mutable std::mutex mutex_;
    std::atomic<bool> manual_{false};
    std::atomic<uint64_t> manualNow_{0};
    std::atomic<uint64_t> realBase_{0};
    mutable std::atomic<int> timedWaits_{0};
};

} // namespace machine
