/*
 * Tests the shared machine clock in two modes. With manual time switched on by the fixture, nowMs
 * stands still until advance moves it, and waitFor times out against that clock. With real time,
 * nowMs and sleepMs follow the wall clock, and neither sleeps nor waits end early, even under
 * load. Manual time is global state on Clock::instance(), so it must be switched off again before
 * the real-clock tests run.
 */
#include "machine/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using machine::Clock;

namespace {

// Freezes the shared clock for each test; TearDown restores real time so later tests in the same
// process do not inherit a stopped clock.
struct ManualClock : ::testing::Test {
    void SetUp() override { Clock::instance().useManualTime(true); }
    void TearDown() override { Clock::instance().useManualTime(false); }
};

} // namespace

TEST_F(ManualClock, StandsStillUntilStepped) {
    Clock& clock = Clock::instance();
    const uint64_t start = clock.nowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(clock.nowMs(), start);
    clock.advance(250);
    EXPECT_EQ(clock.nowMs(), start + 250);
}

TEST_F(ManualClock, TimedWaitEndsWhenTheClockPassesItsDeadline) {
    Clock& clock = Clock::instance();
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> waiting{false};
    std::atomic<bool> done{false};
    bool result = true;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(m);
        // The predicate sets waiting and always returns false, so the wait can only end by timing
        // out; once waiting is set, the main thread knows the wait has begun and its deadline is
        // start plus 1000.
        result = clock.waitFor(cv, lock, 1000, [&] {
            waiting = true;
            return false;
        });
        done = true;
    });
    while (!waiting)
        std::this_thread::yield();
    // 999 ms leaves the deadline one millisecond away; the 20 ms of real time gives the waiter a
    // chance to wake wrongly and set done.
    clock.advance(999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load()) << "the deadline has not passed yet";
    clock.advance(1);
    waiter.join();
    EXPECT_FALSE(result);
}

TEST_F(ManualClock, TimedWaitReturnsAtOnceWhenReady) {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(Clock::instance().waitFor(cv, lock, 10, [] { return true; }));
}

TEST(RealClock, MovesForward) {
    Clock& clock = Clock::instance();
    const uint64_t start = clock.nowMs();
    clock.sleepMs(3);
    EXPECT_GE(clock.nowMs(), start + 3);
}

// Real-time sleeps, and waits whose condition variable another thread keeps
// notifying with nothing ready, last at least their length, from before the
// call to after its return, never a part of a millisecond less; several
// threads at once.
TEST(RealClock, TimedWaitsNeverEndBeforeTheirTimeOut) {
    Clock& clock = Clock::instance();
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> stop{false};
    // Keeps waking every waiter with nothing ready, so waitFor must recheck its predicate and go
    // on waiting out the remaining time.
    std::thread notifier([&] {
        while (!stop.load()) {
            cv.notify_all();
            std::this_thread::yield();
        }
    });
    std::atomic<int> early{0};
    std::atomic<int64_t> shortestUs{INT64_MAX};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 4; ++t)
        waiters.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round)
                for (uint64_t ms : {1u, 2u, 5u}) {
                    const auto start = std::chrono::steady_clock::now();
                    // Even threads test sleepMs and odd threads test waitFor; each thread makes 25
                    // rounds of 1, 2 and 5 ms, 75 timed calls in all.
                    if (t % 2 == 0) {
                        clock.sleepMs(ms);
                    } else {
                        std::unique_lock<std::mutex> lock(m);
                        EXPECT_FALSE(clock.waitFor(cv, lock, ms, [] { return false; }));
                    }
                    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count();
                    if (took < static_cast<int64_t>(ms) * 1000) {
                        ++early;
                        int64_t seen = shortestUs.load();
                        // Lock-free minimum: on failure compare_exchange_weak reloads seen, and
                        // the loop retries only while took is still the smaller.
                        while (took < seen && !shortestUs.compare_exchange_weak(seen, took)) {
                        }
                    }
                }
        });
    for (auto& w : waiters)
        w.join();
    stop = true;
    notifier.join();
    EXPECT_EQ(early.load(), 0) << "the shortest took " << shortestUs.load() << " us";
}
