// The demo's drawing program on the simulated PC, as a person sees it: the
// tablet plays a stroke, the router and the configuration tool's device
// service turn it into Wintab reports, the library beside the test posts
// WT_PACKET messages to the program, and its window on the X display shows
// the stroke, as wide as the pen pressed. Hovering draws nothing; the
// context gives the pen up while another window is in front and takes it
// back when the person clicks the canvas; the C key and the Clear button
// clear it; stopping or closing the program lets go of everything.
#include "drawing_program.h"

#include "deviceservice.h"
#include "screen.h"
#include "test_machine.h"
#include "x_hand.h"

#include "support/fox_display_thread.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <machine/desktop.h>
#include <padrelay.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::eventually;
using Pen = machine::Tablet::Pen;

// Linear pressure, no calibration: the Wintab reports carry the tablet's own
// position and pressure.
const char kSettings[] = "<Settings><TouchFlags>0</TouchFlags><WindowsInkEnabled>True</WindowsInkEnabled>"
                         "<PressureDamping>50</PressureDamping>"
                         "<PressureDampingMaxValue>100</PressureDampingMaxValue>"
                         "<ExtendedPressureValue>8192</ExtendedPressureValue></Settings>";

// The library's largest NORMAL_PRESSURE (WTInfo DVC_NPRESSURE).
const int kMaxPressure = 8191;

// A tablet coordinate on the canvas: the library scales the tablet onto the
// context's input extent (WTI_DEFCONTEXT: 32768) and that onto the canvas.
int onCanvas(int value, int tabletMax, int pixels) {
    const int input = static_cast<int>(double(value) / tabletMax * 32768);
    return static_cast<int>(int64_t{input} * pixels / 32768);
}
int canvasX(int x) {
    return onCanvas(x, TABLET_MAX_X, kDrawingCanvasWidth);
}
int canvasY(int y) {
    return onCanvas(y, TABLET_MAX_Y, kDrawingCanvasHeight);
}
// The width the program draws at this pressure.
int widthAt(int pressure) {
    return 1 + (pressure * 15 + kMaxPressure / 2) / kMaxPressure;
}

bool dark(uint32_t pixel) {
    return (pixel >> 16 & 0xFF) < 0x80 && (pixel >> 8 & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80;
}

LRESULT CALLBACK otherWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class DrawingProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(hand.available() && screen.ok()) << "no X display with XTest";
        machine::Desktop::instance().reset();
        pc.plugTablet();
        service.startWorker(kSettings);
        service.postCommand(COMMAND_REFRESH_DEVICES);
        ASSERT_TRUE(eventually([&] { return digitizerOpen(); }));
        pc.settle();

        ASSERT_TRUE(startDrawingProgram());
        ASSERT_TRUE(eventually([&] { return hand.findWindow(kDrawingWindowTitle, &frame); }));
        ASSERT_TRUE(holdsChannel()) << "the program's context never took the tablet's Wintab channel";
    }
    void TearDown() override { stopDrawingProgram(); }

    bool digitizerOpen() {
        EnterCriticalSection(&service.lock);
        const bool open = service.digitizerDevice != nullptr;
        LeaveCriticalSection(&service.lock);
        return open;
    }
    // A Wintab context holds the channel: the router told the device service.
    bool holdsChannel() {
        return eventually([&] { return service.exclusiveMode.load() != 0; });
    }
    bool releasedChannel() {
        return eventually([&] { return service.exclusiveMode.load() == 0; });
    }

    // Plays each packet once the tablet has a read pending, as the wire
    // takes them, and waits until the program has taken `expected` packets
    // in all.
    void play(const std::vector<Pen>& pens, unsigned expected) {
        for (const Pen& pen : pens) {
            ASSERT_TRUE(eventually([&] { return pc.tablet().pendingReads() > 0; }));
            ASSERT_TRUE(pc.tablet().playPen(pen));
        }
        ASSERT_TRUE(eventually([&] { return drawingProgramStatus().packets == expected; }))
            << "the program took " << drawingProgramStatus().packets << " packets";
    }

    // Reads the canvas as the screen shows it until `shown` holds.
    bool canvasShows(const std::function<bool()>& shown) {
        return screen.waitFor(frame.x, frame.y, kDrawingCanvasWidth, kDrawingCanvasHeight, shown);
    }
    // Dark pixels of canvas column x within rows [top, bottom).
    int darkInColumn(int x, int top, int bottom) const {
        int count = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, kDrawingCanvasHeight); ++y)
            count += dark(screen.at(x, y)) ? 1 : 0;
        return count;
    }
    int darkPixels() const { return darkInRect(0, 0, kDrawingCanvasWidth, kDrawingCanvasHeight); }
    int darkInRect(int left, int top, int right, int bottom) const {
        int count = 0;
        for (int x = std::max(left, 0); x < std::min(right, kDrawingCanvasWidth); ++x)
            count += darkInColumn(x, top, bottom);
        return count;
    }

    // A touch at one point: near, down with pressure, and up again.
    std::vector<Pen> dot(uint16_t x, uint16_t y, uint16_t pressure) {
        return {{PEN_IN_RANGE, x, y, 0, 0, 0},
                {PEN_IN_RANGE | PEN_TIP, x, y, pressure, 0, 0},
                {PEN_IN_RANGE, x, y, 0, 0, 0}};
    }

    cfgtest::TestMachine pc;
    DeviceService service;
    XHand hand;
    ScreenView screen;
    XHand::Frame frame;
};

// A horizontal stroke whose pressure rises from nearly nothing to full and
// falls again: each point is as wide as its pressure asks, and a segment
// widens or narrows evenly from one point to the next.
TEST_F(DrawingProgramTest, StrokeWidthFollowsThePressure) {
    const int points = 17;
    const uint16_t y = 3500; // above the middle: upside down would show below it
    std::vector<Pen> pens{{PEN_IN_RANGE, 1000, y, 0, 0, 0}};
    std::vector<int> pressures;
    for (int k = 0; k < points; ++k) {
        const int pressure =
            static_cast<int>(std::lround(150 + (kMaxPressure - 150) * std::sin(M_PI * k / (points - 1))));
        pressures.push_back(pressure);
        pens.push_back({PEN_IN_RANGE | PEN_TIP, static_cast<uint16_t>(1000 + 1000 * k), y,
                        static_cast<uint16_t>(pressure), 0, 0});
    }
    pens.push_back({PEN_IN_RANGE, 17000, y, 0, 0, 0});
    play(pens, static_cast<unsigned>(pens.size()));
    EXPECT_EQ(drawingProgramStatus().pressure, 0u);

    const int row = canvasY(y);
    const int lastX = canvasX(1000 + 1000 * (points - 1));
    ASSERT_TRUE(canvasShows([&] { return darkInColumn(lastX, row - 2, row + 3) > 0; }))
        << "the stroke's last point never showed";
    screen.grab(frame.x, frame.y, frame.width, frame.height);
    screen.save(std::string(DRAWING_SCREENSHOTS) + "/demo-drawing.png");

    // The middle of each segment: halfway between its ends' widths, away
    // from the round ends.
    std::vector<int> measured;
    for (int k = 1; k < points; ++k) {
        SCOPED_TRACE("segment " + std::to_string(k));
        const int middle = (canvasX(1000 * k) + canvasX(1000 + 1000 * k)) / 2;
        const int thickness = darkInColumn(middle, row - 20, row + 20);
        measured.push_back(thickness);
        EXPECT_NEAR(thickness, (widthAt(pressures[k - 1]) + widthAt(pressures[k])) / 2.0, 1.0);
    }
    // Thin at the ends, wide in the middle.
    EXPECT_LE(measured.front(), 3);
    EXPECT_LE(measured.back(), 3);
    EXPECT_GE(*std::max_element(measured.begin(), measured.end()), 15);
    // One line without gaps from the first point to the last, and nothing
    // before the first point or after the last.
    for (int x = canvasX(1000); x <= lastX; ++x)
        ASSERT_GT(darkInColumn(x, row - 20, row + 20), 0) << "a gap at x " << x;
    EXPECT_EQ(darkInRect(0, 0, canvasX(1000) - 2, kDrawingCanvasHeight), 0);
    EXPECT_EQ(darkInRect(lastX + 3, 0, kDrawingCanvasWidth, kDrawingCanvasHeight), 0);
}

// A pen that hovers, or moves above the tablet out of its range, has no
// pressure and draws nothing; a touch after it shows that everything before
// it was drawn. (A touching tip always has some pressure: the pen pipeline
// gives a tip at 0 the least pressure there is.)
TEST_F(DrawingProgramTest, PenWithoutPressureDrawsNothing) {
    struct Case {
        const char* name;
        uint8_t status;
        bool inProximity;
    };
    const Case cases[] = {{"hovering", PEN_IN_RANGE, true}, {"out of range", 0, false}};
    unsigned taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pen> pens;
        for (uint16_t x = 500; x <= 17500; x += 1000)
            pens.push_back({c.status, x, 2560, 0, 0, 0});
        taken += static_cast<unsigned>(pens.size());
        play(pens, taken);
        EXPECT_EQ(drawingProgramStatus().inProximity, c.inProximity);

        const std::vector<Pen> touch = dot(8960, 7680, 4096);
        taken += static_cast<unsigned>(touch.size());
        play(touch, taken);
        const int x = canvasX(8960), y = canvasY(7680);
        ASSERT_TRUE(canvasShows([&] { return darkInColumn(x, y - 1, y + 2) > 0; }))
            << "the touch never showed";
        EXPECT_EQ(darkInRect(0, 0, kDrawingCanvasWidth, y - 10), 0) << "the pen drew without pressure";
        EXPECT_EQ(darkPixels(), darkInRect(x - 6, y - 6, x + 7, y + 7)) << "more than the touch was drawn";

        hand.focus(frame);
        hand.tap("c");
        ASSERT_TRUE(canvasShows([&] { return darkPixels() == 0; }));
    }
}

// The C key and the Clear button each leave a white canvas.
TEST_F(DrawingProgramTest, ClearLeavesAWhiteCanvas) {
    struct Case {
        const char* name;
        std::function<void(XHand&, const XHand::Frame&)> clear;
    };
    const Case cases[] = {
        {"C key",
         [](XHand& hand, const XHand::Frame& f) {
             hand.focus(f);
             hand.tap("c");
         }},
        {"Clear button",
         [](XHand& hand, const XHand::Frame& f) {
             hand.move(f.x + f.width - 40, f.y + f.height - 12);
             hand.click();
         }},
    };
    unsigned taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pen> stroke{{PEN_IN_RANGE, 2000, 2000, 0, 0, 0}};
        for (uint16_t k = 0; k < 8; ++k)
            stroke.push_back(
                {PEN_IN_RANGE | PEN_TIP, uint16_t(2000 + 1500 * k), uint16_t(2000 + 800 * k), 6000, 0, 0});
        stroke.push_back({PEN_IN_RANGE, 12500, 7600, 0, 0, 0});
        taken += static_cast<unsigned>(stroke.size());
        play(stroke, taken);
        ASSERT_TRUE(canvasShows([&] { return darkPixels() > 500; }));
        c.clear(hand, frame);
        EXPECT_TRUE(canvasShows([&] { return darkPixels() == 0; })) << darkPixels() << " dark pixels left";
        EXPECT_EQ(drawingProgramStatus().packets, taken) << "clearing is not a packet";
    }
}

// Another window in front (the configuration tool's calibration, say):
// the context is obscured and the pen goes to Windows; a click on the
// canvas brings the program to the front and the pen back to it.
TEST_F(DrawingProgramTest, PenFollowsTheWindowInFront) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = otherWindowProc;
    wc.lpszClassName = "DrawingTestOtherWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND other = CreateWindowExA(0, wc.lpszClassName, "other", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetWindowPos(other, HWND_TOP, 0, 0, 200, 200, SWP_SHOWWINDOW);
    ASSERT_TRUE(eventually([] { return !drawingProgramStatus().onTop; })) << "the context stayed on top";
    ASSERT_TRUE(releasedChannel()) << "the obscured context kept the channel";

    // The touch reaches Windows, and not the program.
    pc.hid().clearWindowsInput();
    const std::vector<Pen> touch = dot(8960, 5120, 5000);
    for (const Pen& pen : touch) {
        ASSERT_TRUE(eventually([&] { return pc.tablet().pendingReads() > 0; }));
        ASSERT_TRUE(pc.tablet().playPen(pen));
    }
    ASSERT_TRUE(eventually([&] {
        size_t pen = 0;
        for (const auto& in : pc.hid().windowsInput())
            pen += in.collection == "pen" ? 1 : 0;
        return pen == touch.size();
    })) << "Windows did not get the touch";
    EXPECT_EQ(drawingProgramStatus().packets, 0u);

    // The person clicks the canvas: the program is in front again.
    hand.move(frame.x + 30, frame.y + 30);
    hand.click();
    ASSERT_TRUE(eventually([] { return drawingProgramStatus().onTop; }));
    ASSERT_TRUE(holdsChannel());
    play(touch, static_cast<unsigned>(touch.size()));
    const int x = canvasX(8960), y = canvasY(5120);
    EXPECT_TRUE(canvasShows([&] { return darkInColumn(x, y - 1, y + 2) > 0; })) << "the touch never showed";
    DestroyWindow(other);
    UnregisterClassA(wc.lpszClassName, nullptr);
}

// Stopped by the demo or closed by the person, the program lets go of the
// channel and its window; it starts again afresh.
TEST_F(DrawingProgramTest, EndsCleanlyAndStartsAgain) {
    struct Case {
        const char* name;
        std::function<void(XHand&, const XHand::Frame&)> end;
    };
    const Case cases[] = {
        {"stopped", [](XHand&, const XHand::Frame&) { stopDrawingProgram(); }},
        {"closed by the window manager", [](XHand& hand, const XHand::Frame& f) { hand.close(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(dot(4000, 4000, 3000), 3);
        c.end(hand, frame);
        ASSERT_TRUE(eventually([] { return !drawingProgramStatus().running; }));
        EXPECT_TRUE(releasedChannel()) << "the closed context kept the channel";
        XHand::Frame gone;
        EXPECT_TRUE(eventually([&] { return !hand.findWindow(kDrawingWindowTitle, &gone); }));
        stopDrawingProgram(); // after an end of its own: nothing

        // Afresh: no packet counted, a white canvas, the channel taken.
        ASSERT_TRUE(startDrawingProgram());
        ASSERT_TRUE(eventually([&] { return hand.findWindow(kDrawingWindowTitle, &frame); }));
        EXPECT_EQ(drawingProgramStatus().packets, 0u);
        ASSERT_TRUE(holdsChannel());
        EXPECT_TRUE(canvasShows([&] { return darkPixels() == 0; }));
    }
}

// Without a display there is no program, and nothing is left running.
TEST(DrawingProgramWithoutDisplay, DoesNotStart) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    EXPECT_FALSE(startDrawingProgram());
    EXPECT_FALSE(drawingProgramStatus().running);
    stopDrawingProgram();
    if (display != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
