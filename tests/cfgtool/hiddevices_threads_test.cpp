// Writers on two threads (and a touch-flags sender) while the device worker
// closes the devices and a refresh opens them again: every write either
// reaches an open device or is skipped, none reaches a closed one, nothing
// crashes.
#include "hiddevices.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_machine.h"

namespace {

TEST(HidDevicesThreads, WritersRaceCloseAndReopen) {
    cfgtest::TestMachine pc;
    pc.plugTablet();
    pc.plugTouchScreen();
    HidDeviceState state;
    ASSERT_EQ(refreshHidDevices(state, 7, 0), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&] {
            std::vector<uint8_t> report(HID_COMMAND_REPORT_LENGTH, 0);
            report[0] = 0xEE;
            report[1] = 0x07; // pressure curve off
            while (!stop.load()) {
                if (writeDigitizerReport(state, report.data()))
                    written++;
            }
        });
    }
    std::atomic<int> touchSent{0};
    writers.emplace_back([&] {
        while (!stop.load()) {
            if (sendTouchScreenFlags(state, 7, 4) == 2)
                touchSent++;
        }
    });
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        closeDigitizer(state);
        closeTouchScreen(state);
        EXPECT_EQ(refreshHidDevices(state, 7, 0), 1);
    }
    stop = true;
    for (auto& t : writers)
        t.join();
    pc.settle();
    EXPECT_GT(written.load(), 0);
    // Every write the writers counted reached the router.
    size_t curveOff = 0;
    for (const auto& r : pc.routerWrites())
        curveOff += r.size() == HID_COMMAND_REPORT_LENGTH && r[0] == 0xEE && r[1] == 0x07;
    EXPECT_EQ(curveOff, static_cast<size_t>(written.load()));
    // The touch screen got the sender's flags and each refresh's own.
    size_t flags = 0;
    for (const auto& r : pc.touchScreen().requests())
        flags += r.rfind("set 0B", 0) == 0;
    EXPECT_EQ(flags, static_cast<size_t>(touchSent.load()) + kRounds + 1);
    closeDigitizer(state);
}

} // namespace
