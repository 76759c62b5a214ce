// The target display and the main window's flags cross from the FOX thread
// to the device worker while pen packets flow: every pointer report maps
// over one whole display as it was published, never over a mix of two.
#include "deviceservice.h"

#include "test_machine.h"

#include <machine/desktop.h>
#include <padrelay.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using cfgtest::Bytes;

DisplayInfo displayInfo(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DisplayInfo d;
    d.deviceName = name;
    d.left = left;
    d.top = top;
    d.right = right;
    d.bottom = bottom;
    d.primary = false;
    d.orientation = 0;
    return d;
}

// The pointer position in a pointer frame.
std::pair<int, int> pointerOf(const Bytes& frame) {
    return {frame[5] | frame[6] << 8, frame[7] | frame[8] << 8};
}

TEST(PipelineThreads, DisplayPublishedWhilePacketsFlow) {
    cfgtest::TestMachine pc;
    machine::Desktop::instance().reset(); // one 1920x1080 display at (0, 0)
    pc.plugTablet();
    DeviceService service;
    service.applyDigitizerConfig("<Settings><PressureDamping>5</PressureDamping>"
                                 "<PressureDampingMaxValue>10</PressureDampingMaxValue>"
                                 "<PressureMaxValue>0</PressureMaxValue></Settings>",
                                 service.digitizerConfig);
    ASSERT_EQ(refreshHidDevices(service), 1);
    pc.settle();
    pc.clearRouterWrites();

    // The centre of the tablet lands on the centre of whichever display is
    // selected: left half, right half, or the whole screen.
    const DisplayInfo left = displayInfo("\\\\.\\DISPLAY1", 0, 0, 960, 1080);
    const DisplayInfo right = displayInfo("\\\\.\\DISPLAY2", 960, 0, 1920, 1080);
    const std::set<std::pair<int, int>> allowed = {{2048, 4096}, {6144, 4096}, {4096, 4096}};

    std::atomic<bool> done{false};
    std::thread fox([&] {
        for (int i = 0; !done.load(); ++i) {
            // The FOX thread's own list: rebuilt and freed at every change.
            std::vector<DisplayInfo> list = {left, right};
            service.publishSelectedDisplay(i % 3 == 2 ? nullptr : &list[i % 3]);
            // The plain flags of the main window change meanwhile too.
            service.windowMapped = i & 1;
            service.inSizeMove = (i >> 1) & 1;
            service.pressureSliderHeld = (i >> 2) & 1;
            std::this_thread::yield();
        }
    });
    const Bytes packet = {REPORT_ID_PEN, PEN_TIP | PEN_IN_RANGE, 0x00, 0x23, 0x00, 0x14, 0x00, 0x10};
    for (int i = 0; i < 400; ++i)
        service.handleButtonInput(packet.data(), static_cast<int>(packet.size()));
    done = true;
    fox.join();

    // Settled: the last publication is what the next packet uses.
    service.publishSelectedDisplay(&right);
    service.handleButtonInput(packet.data(), static_cast<int>(packet.size()));

    const std::vector<Bytes> writes = pc.routerWrites();
    ASSERT_EQ(writes.size(), 2u * 401);
    for (size_t i = 1; i < writes.size(); i += 2) {
        ASSERT_EQ(writes[i][3], REPORT_ID_MOUSE) << i;
        const std::pair<int, int> at = pointerOf(writes[i]);
        EXPECT_TRUE(allowed.count(at)) << "frame " << i << " points at " << at.first << ", " << at.second;
    }
    EXPECT_EQ(pointerOf(writes.back()), std::make_pair(6144, 4096));
}

// The FOX thread starts, ends, reads and resets calibration captures while
// the worker captures from a pen that presses and lifts at one point: every
// capture read is cleared or exactly that point, never a reset value the
// worker averaged in, nor one written while the capture was read.
TEST(PipelineThreads, CalibrationStartedAndEndedWhilePacketsFlow) {
    cfgtest::TestMachine pc;
    machine::Desktop::instance().reset();
    pc.plugTablet();
    DeviceService service;
    ASSERT_EQ(refreshHidDevices(service), 1);
    pc.settle();

    const Bytes down = {REPORT_ID_PEN, PEN_TIP | PEN_IN_RANGE, 0x00, 0x23, 0x00, 0x14, 0x00, 0x10};
    const Bytes up = {REPORT_ID_PEN, PEN_IN_RANGE, 0x00, 0x23, 0x00, 0x14, 0x00, 0x00};
    const CalibrationPoint pressed = {0x2300, 0x1400};
    const CalibrationPoint identity[4] = {{0, 0}, {0x7FFF, 0}, {0x7FFF, 0x7FFF}, {0, 0x7FFF}};

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread fox([&] {
        while (!done.load()) {
            service.startCalibrationCapture();
            std::this_thread::yield();
            service.endCalibrationCapture();
            CalibrationPoint captures[4];
            service.readCalibrationCaptures(captures);
            for (const CalibrationPoint& c : captures)
                if (!(c.x == 0 && c.y == 0) && !(c.x == pressed.x && c.y == pressed.y))
                    mixed += 1;
            // As a changed tablet rotation resets the calibration.
            service.writeCalibrationCaptures(identity);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        service.handleButtonInput(down.data(), static_cast<int>(down.size()));
        service.handleButtonInput(up.data(), static_cast<int>(up.size()));
    }
    done = true;
    fox.join();
    EXPECT_EQ(mixed.load(), 0);
}

} // namespace
