#include "machine/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using machine::Clock;

namespace {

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
        result = clock.waitFor(cv, lock, 1000, [&] {
            waiting = true;
            return false;
        });
        done = true;
    });
    while (!waiting)
        std::this_thread::yield();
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
