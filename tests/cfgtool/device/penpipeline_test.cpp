// The pen pipeline on the simulated PC: raw tablet packets handed to the
// device service as the control channel relays them, and the command frames
// the service writes down the router's stack, byte for byte, with the
// messages it posts to the main window in between.
#include "deviceservice.h"

#include "log.h"
#include "cfgtool/log/logged_test.h"
#include "test_machine.h"
#include "support/display.h"

#include <machine/clock.h>
#include <machine/desktop.h>
#include <padrelay.h>

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using cfgtest::Bytes;
using cfgtest::commandFrame;
using testing::HasSubstr;
using testing::Not;

// ---- packets and frames ----------------------------------------------------------

constexpr uint8_t IN_RANGE = PEN_IN_RANGE;
constexpr uint8_t TIP = PEN_TIP | PEN_IN_RANGE;

Bytes penPacket(uint8_t status, int x, int y, int pressure, int8_t tiltX = 0, int8_t tiltY = 0,
                size_t length = TABLET_TILT_PEN_PACKET_LENGTH) {
    Bytes p = {REPORT_ID_PEN,  status,          uint8_t(x),        uint8_t(x >> 8),
               uint8_t(y),     uint8_t(y >> 8), uint8_t(pressure), uint8_t(pressure >> 8),
               uint8_t(tiltX), uint8_t(tiltY)};
    p.resize(length, 0);
    return p;
}

Bytes buttonPacket(uint8_t wheelFirst, uint8_t wheelSecond, uint8_t side, uint8_t buttons) {
    return {REPORT_ID_BUTTONS, wheelFirst, wheelSecond, side, buttons, 0, 0, 0};
}

Bytes wintabFrame(uint8_t status, int x, int y, int pressure, int azimuthDegrees, int altitude) {
    return commandFrame({0xEE, 0x01, 0x0B, 0xEF, 0x01, status, uint8_t(x), uint8_t(x >> 8), uint8_t(y),
                         uint8_t(y >> 8), uint8_t(pressure), uint8_t(pressure >> 8),
                         uint8_t(azimuthDegrees * 255 / 360), uint8_t(altitude)});
}

Bytes penFrame(uint8_t status, int x, int y, int pressure, int8_t tiltX = 0, int8_t tiltY = 0) {
    return commandFrame({0xEE, 0x01, 0x0A, 0x01, status, uint8_t(x), uint8_t(x >> 8), uint8_t(y),
                         uint8_t(y >> 8), uint8_t(pressure), uint8_t(pressure >> 8), uint8_t(tiltX),
                         uint8_t(tiltY)});
}

Bytes pointerFrame(uint8_t buttons, int x, int y) {
    return commandFrame(
        {0xEE, 0x01, 0x06, 0x02, buttons, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)});
}

const Bytes mouseLeftDown = commandFrame({0xEE, 0x01, 0x05, 0x06, 0x01});
const Bytes mouseRightDown = commandFrame({0xEE, 0x01, 0x05, 0x06, 0x02});
const Bytes mouseUp = commandFrame({0xEE, 0x01, 0x05, 0x06, 0x00});
const Bytes undoDown = commandFrame({0xEE, 0x01, 0x09, 0x03, 0x01, 0x00, 0x1D});
const Bytes keyboardUp = commandFrame({0xEE, 0x01, 0x09, 0x03});

std::string hex(const Bytes& bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    return out;
}

// One message to the main window, with the number of frames written before it.
struct Posted {
    int id;
    Bytes data;
    size_t framesBefore;
    bool operator==(const Posted& o) const {
        return id == o.id && data == o.data && framesBefore == o.framesBefore;
    }
};

std::ostream& operator<<(std::ostream& os, const Posted& p) {
    return os << "{id " << p.id << ", data " << hex(p.data) << ", after " << p.framesBefore << " frames}";
}

Bytes int32Bytes(int32_t value) {
    Bytes b(4);
    std::memcpy(b.data(), &value, 4);
    return b;
}

// A calibration message's data: the capture's run, then the step.
Bytes progressBytes(uint32_t run, int32_t step) {
    const CalibrationProgress progress = {run, step};
    Bytes b(sizeof progress);
    std::memcpy(b.data(), &progress, sizeof progress);
    return b;
}

// The device service with its messages recorded instead of posted.
class RecordingService : public DeviceService {
  public:
    explicit RecordingService(cfgtest::TestMachine& pc) : pc(pc) {}
    void postMessage(FXushort id, const void* data, FXint size) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        posted.push_back(
            {id, bytes != nullptr ? Bytes(bytes, bytes + size) : Bytes(), pc.routerWrites().size()});
    }
    std::vector<Posted> posted;

  private:
    cfgtest::TestMachine& pc;
};

// Settings in which the pipeline leaves a pressure as it comes: the straight
// curve (control point (0.5, 0.5)) and no pressure scaling.
const std::string plainSettings = "<PressureDamping>5</PressureDamping>"
                                  "<PressureDampingMaxValue>10</PressureDampingMaxValue>"
                                  "<PressureMaxValue>0</PressureMaxValue>"
                                  "<ExtendedPressureValue>8192</ExtendedPressureValue>";
const std::string inkOn = "<WindowsInkEnabled>True</WindowsInkEnabled>";
// Every point (x, y) of the tablet's upper left quarter goes to (2x, 2y).
const std::string doubling = "<CalibrationValid>True</CalibrationValid><Calibration>"
                             "<Source>0:0, 8960:0, 8960:5120, 0:5120</Source>"
                             "<Target>0:0, 17920:0, 17920:10240, 0:10240</Target></Calibration>";

using testsupport::display;

DisplayInfo displayInfo(const machine::Display& d) {
    DisplayInfo info;
    info.deviceName = d.deviceName.c_str();
    info.left = d.left;
    info.top = d.top;
    info.right = d.right;
    info.bottom = d.bottom;
    info.primary = d.primary;
    info.orientation = d.orientation;
    return info;
}

const machine::Display fullHd = display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 0);

class Pipeline : public cfgtest::LoggedTest {
  protected:
    void SetUp() override {
        LoggedTest::SetUp();
        machine::Desktop::instance().reset();
        pc.plugTablet(machine::TabletModel::TiltDigitizer);
    }
    void TearDown() override {
        pc.onRouterWrite(nullptr);
        machine::Desktop::instance().reset();
        LoggedTest::TearDown();
    }

    // Applies the settings, opens the digitizer and forgets what that wrote.
    void open(const std::string& settings) {
        apply(settings);
        ASSERT_EQ(refreshHidDevices(service), 1);
        ASSERT_NE(service.digitizerDevice, nullptr);
        pc.settle();
        pc.clearRouterWrites();
        log();
    }
    void apply(const std::string& settings) {
        service.applyDigitizerConfig(FXString(("<Settings>" + settings + "</Settings>").c_str()),
                                     service.digitizerConfig);
    }
    // One device report as the worker hands it over; the frames it wrote
    // (messages count the frames before them from here).
    std::vector<Bytes> feed(const Bytes& packet) {
        pc.clearRouterWrites();
        service.handleButtonInput(packet.data(), static_cast<int>(packet.size()));
        return pc.routerWrites();
    }
    // Out of range, then in range with the tip up: the next press starts a stroke.
    void newStroke() {
        feed(penPacket(0, 100, 100, 0));
        feed(penPacket(IN_RANGE, 100, 100, 0));
    }
    void select(const machine::Display* d) {
        if (d == nullptr) {
            service.publishSelectedDisplay(nullptr);
        } else {
            const DisplayInfo info = displayInfo(*d);
            service.publishSelectedDisplay(&info);
        }
    }

    cfgtest::TestMachine pc; // outlives the service
    RecordingService service{pc};
};

// One pen packet through the whole pipeline, by settings and target display.
TEST_F(Pipeline, FramesOfOnePenPacket) {
    const machine::Display second = display("\\\\.\\DISPLAY2", 1920, 0, 3200, 1024);
    const machine::Display upright = display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 0);
    const machine::Display quarter = display("\\\\.\\DISPLAY1", 0, 0, 1080, 1920, true, 1);
    const machine::Display halfTurn = display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 2);
    const machine::Display threeQuarters = display("\\\\.\\DISPLAY1", 0, 0, 1080, 1920, true, 3);
    const machine::Display farRight = display("\\\\.\\DISPLAY9", 4000, 0, 5000, 1000);
    const machine::Display farLeft = display("\\\\.\\DISPLAY9", -3000, -500, -2000, 500);
    // Displays so large that a tablet coordinate times their width or height
    // passes 32 bits (17920 x 119838 and 10240 x 300000).
    const machine::Display wide = display("\\\\.\\DISPLAY1", 0, 0, 119838, 1080, true, 0);
    const machine::Display wider = display("\\\\.\\DISPLAY1", -150000, 0, 150000, 1080, true, 0);
    const machine::Display tall = display("\\\\.\\DISPLAY1", 0, -150000, 1920, 150000, true, 0);
    struct Case {
        const char* what;
        std::string settings;
        std::vector<machine::Display> desktop; // empty: no display attached at all
        const machine::Display* selected;      // null: none selected
        bool exclusive;
        Bytes packet;
        std::vector<Bytes> frames;
    };
    // The raw point (4480, 1280) is a quarter across and an eighth down; with
    // the doubling calibration (2240, 640) lands there.
    // clang-format off
    const Case cases[] = {
        {"Windows Ink", inkOn, {upright}, &upright, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 4480, 1280, 4000)}},
        {"Windows Ink, tilt", inkOn, {upright}, &upright, false, penPacket(TIP, 4480, 1280, 4000, 30, 0),
         {wintabFrame(0x11, 4480, 1280, 4000, 90, 60), penFrame(0x11, 4480, 1280, 4000, 30, 0)}},
        {"pointer on the display", "", {upright}, &upright, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), pointerFrame(1, 2048, 1024)}},
        {"hover", inkOn, {upright}, &upright, false, penPacket(IN_RANGE, 4480, 1280, 0),
         {wintabFrame(0x10, 4480, 1280, 0, 0, 90), penFrame(0x10, 4480, 1280, 0)}},
        {"hover, pointer", "", {upright}, &upright, false, penPacket(IN_RANGE, 4480, 1280, 0),
         {wintabFrame(0x10, 4480, 1280, 0, 0, 90), pointerFrame(0, 2048, 1024)}},
        {"out of range", inkOn, {upright}, &upright, false, penPacket(0, 4480, 1280, 0),
         {wintabFrame(0x00, 4480, 1280, 0, 0, 90), penFrame(0x00, 4480, 1280, 0)}},
        {"calibration, upright", inkOn + doubling, {upright}, &upright, false, penPacket(TIP, 2240, 640, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 4480, 1280, 4000)}},
        {"calibration, quarter turn", inkOn + doubling, {quarter}, &quarter, false, penPacket(TIP, 2240, 640, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 2240, 7680, 4000)}},
        {"calibration, half turn", inkOn + doubling, {halfTurn}, &halfTurn, false, penPacket(TIP, 2240, 640, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 13440, 8960, 4000)}},
        {"calibration, three quarters", inkOn + doubling, {threeQuarters}, &threeQuarters, false,
         penPacket(TIP, 2240, 640, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 15680, 2560, 4000)}},
        // Without calibration only the Wintab report is turned for a display upside down.
        {"half turn", inkOn, {halfTurn}, &halfTurn, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 13440, 8960, 4000, 0, 90), penFrame(0x11, 4480, 1280, 4000)}},
        {"quarter turn", inkOn, {quarter}, &quarter, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 4480, 1280, 4000)}},
        // Rotated a quarter: (4480, 1280) is read as (15680, 2560), which on
        // the 1280x1024 display right of the first is pixel (3040, 256) of
        // the 3200x1080 virtual screen.
        {"tablet rotation 1, second display", "<TabletRotation>1</TabletRotation>", {upright, second}, &second,
         false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 15680, 2560, 4000, 0, 90), pointerFrame(1, 7782, 1941)}},
        {"tablet rotation 2", inkOn + "<TabletRotation>2</TabletRotation>", {upright}, &upright, false,
         penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 13440, 8960, 4000, 0, 90), penFrame(0x11, 13440, 8960, 4000)}},
        {"tablet rotation 3", inkOn + "<TabletRotation>3</TabletRotation>", {upright}, &upright, false,
         penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 2240, 7680, 4000, 0, 90), penFrame(0x11, 2240, 7680, 4000)}},
        {"exclusive mode, Windows Ink", inkOn, {upright}, &upright, true, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90)}},
        {"exclusive mode, pointer", "", {upright}, &upright, true, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90)}},
        // No display selected: the pointer spans the virtual screen, upright.
        {"no display, pointer", "", {upright, second}, nullptr, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), pointerFrame(1, 2048, 1024)}},
        {"no display, calibration", inkOn + doubling, {halfTurn}, nullptr, false, penPacket(TIP, 2240, 640, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 4480, 1280, 4000)}},
        {"no display, half-turned desktop", inkOn, {halfTurn}, nullptr, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 4480, 1280, 4000)}},
        // No screen at all: nothing to point at.
        {"empty virtual screen", "", {}, &upright, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90)}},
        {"empty virtual screen, no display", "", {}, nullptr, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90)}},
        // A display that left the desktop since it was selected: the pointer
        // stays at the virtual screen's edge.
        {"display right of the screen", "", {upright}, &farRight, false, penPacket(TIP, 4480, 1280, 4000),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), pointerFrame(1, 8192, 948)}},
        {"display left of the screen", "", {upright}, &farLeft, false, penPacket(TIP, 17920, 0, 4000),
         {wintabFrame(0x11, 17920, 0, 4000, 0, 90), pointerFrame(1, 0, 0)}},
        // Huge displays: the tablet's right edge points at the display's,
        // three quarters across the tablet at three quarters across it.
        {"display 119,838 pixels wide", "", {wide}, &wide, false, penPacket(TIP, 17920, 7680, 4000),
         {wintabFrame(0x11, 17920, 7680, 4000, 0, 90), pointerFrame(1, 8192, 6144)}},
        {"display 300,000 pixels wide", "", {wider}, &wider, false, penPacket(TIP, 13440, 7680, 4000),
         {wintabFrame(0x11, 13440, 7680, 4000, 0, 90), pointerFrame(1, 6144, 6144)}},
        {"display 300,000 pixels tall", "", {tall}, &tall, false, penPacket(TIP, 13440, 7680, 4000),
         {wintabFrame(0x11, 13440, 7680, 4000, 0, 90), pointerFrame(1, 6144, 6144)}},
        // Coordinates beyond the tablet are held at its edge.
        {"beyond the tablet", inkOn, {upright}, &upright, false, penPacket(TIP, 30000, 20000, 4000),
         {wintabFrame(0x11, 17920, 10240, 4000, 0, 90), penFrame(0x11, 17920, 10240, 4000)}},
        {"8-byte packet", inkOn, {upright}, &upright, false,
         penPacket(TIP, 4480, 1280, 4000, 30, 30, TABLET_PEN_PACKET_LENGTH),
         {wintabFrame(0x11, 4480, 1280, 4000, 0, 90), penFrame(0x11, 4480, 1280, 4000)}},
    };
    // clang-format on
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine::Desktop::instance().setDisplays(c.desktop);
        if (first)
            open(plainSettings + c.settings);
        else
            apply(plainSettings + c.settings);
        first = false;
        select(c.selected);
        service.exclusiveMode = c.exclusive ? 1 : 0;
        // Each case starts a stroke of its own.
        service.lastTip = service.lastInRange = 0;
        service.lastAzimuth = service.lastAltitude = -1;
        const std::vector<Bytes> frames = feed(c.packet);
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(hex(frames[i]), hex(c.frames[i])) << "frame " << i;
    }
}

// Tilt to azimuth and altitude, as the Wintab report and the pipeline's
// stroke state carry them (the first packet of a stroke is not smoothed).
TEST_F(Pipeline, TiltGivesAzimuthAndAltitude) {
    open(plainSettings + inkOn);
    struct Case {
        int tiltX, tiltY;
        int storedX, storedY; // in the pen report
        int azimuth, altitude;
    };
    const Case cases[] = {
        {100, 0, 90, 0, 90, 0},         {0, -30, 0, -30, 0, 60},    {0, 30, 0, 30, 180, 60},
        {-30, 0, -30, 0, 270, 60},      {-1, -1, -1, -1, 315, 88},  {0, 0, 0, 0, 0, 90},
        {-128, -128, -90, -90, 315, 0}, {127, 127, 90, 90, 135, 0}, {90, 0, 90, 0, 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tiltX << ", " << c.tiltY);
        newStroke();
        const std::vector<Bytes> frames =
            feed(penPacket(TIP, 4480, 1280, 4000, int8_t(c.tiltX), int8_t(c.tiltY)));
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(hex(frames[0]), hex(wintabFrame(0x11, 4480, 1280, 4000, c.azimuth, c.altitude)));
        EXPECT_EQ(hex(frames[1]),
                  hex(penFrame(0x11, 4480, 1280, 4000, int8_t(c.storedX), int8_t(c.storedY))));
        EXPECT_EQ(service.lastAzimuth, c.azimuth);
        EXPECT_EQ(service.lastAltitude, c.altitude);
    }
}

// Pressure scaling and the pressure curve, as the pen report carries them.
TEST_F(Pipeline, PressureScalingAndCurve) {
    struct Case {
        const char* what;
        int extended, pressureMax, damping, dampingMax;
        uint8_t status;
        int raw;
        bool sliderHeld;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {"unscaled", 8192, 0, 5, 10, TIP, 4000, false, 4000},
        {"no extended value counts as 8192", 0, 0, 5, 10, TIP, 4000, false, 4000},
        {"half the span", 8192, 4096, 5, 10, TIP, 4000, false, 8000},
        {"saturated", 8192, 4096, 5, 10, TIP, 6000, false, 8192},
        {"no span", 8192, 8192, 5, 10, TIP, 4000, false, 1},
        {"negative span", 8192, 9000, 5, 10, TIP, 4000, false, 1},
        {"tip down without pressure", 8192, 0, 5, 10, TIP, 0, false, 1},
        {"scaled to 0 becomes 1", 8192, -8192, 5, 10, TIP, 1, false, 1},
        {"damping 3 of 10 at half", 8192, 0, 3, 10, TIP, 4096, false, 4915},
        // A control point outside the unit square: the curve leaves 0..1,
        // the pressure stays within 0..8192.
        {"curve below 0", 8192, 0, 15, 10, TIP, 2048, false, 0},
        {"curve above 1", 8192, 0, -5, 10, TIP, 6144, false, 8192},
        {"curve not finite", 8192, 0, 3, 0, TIP, 4000, false, 0},
        {"slider held, no curve", 8192, 0, 0, 10, TIP, 4000, true, 1},
        {"curve at the least pressure", 8192, -8192, 0, 10, TIP, 1, false, 2},
        {"hover keeps its pressure", 8192, 4096, 5, 10, IN_RANGE, 300, false, 300},
        {"hover beyond the range", 8192, 0, 5, 10, IN_RANGE, 20000, false, 8192},
    };
    // clang-format on
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string settings = inkOn + "<ExtendedPressureValue>" + std::to_string(c.extended) +
                                     "</ExtendedPressureValue><PressureMaxValue>" +
                                     std::to_string(c.pressureMax) + "</PressureMaxValue><PressureDamping>" +
                                     std::to_string(c.damping) +
                                     "</PressureDamping><PressureDampingMaxValue>" +
                                     std::to_string(c.dampingMax) + "</PressureDampingMaxValue>";
        if (first)
            open(settings);
        else
            apply(settings);
        first = false;
        service.pressureSliderHeld = c.sliderHeld ? 1 : 0;
        const std::vector<Bytes> frames = feed(penPacket(c.status, 4480, 1280, c.raw));
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(hex(frames[0]), hex(wintabFrame(c.status, 4480, 1280, c.expected, 0, 90)));
        EXPECT_EQ(hex(frames[1]), hex(penFrame(c.status, 4480, 1280, c.expected)));
    }
    EXPECT_THAT(log(), HasSubstr("] encounter invalid report\n"));
}

// Azimuth and altitude move at most 2 degrees a packet within a stroke.
TEST_F(Pipeline, SmoothingWithinAStroke) {
    open(plainSettings + inkOn);
    struct Tilt {
        int8_t x, y;
    };
    struct Case {
        const char* what;
        std::vector<Tilt> stroke;
        int azimuth, altitude; // after the last packet
    };
    // Tilts and what they give unsmoothed: (-1, -90) 359/0, (1, -19) 3/70,
    // (2, -11) 10/78, (1, -5) 11/84, (1, -1) 45/88, (7, -4) 60/81,
    // (1, -57) 1/32, (-2, -57) 357/32.
    // clang-format off
    const Case cases[] = {
        {"359 to 3 goes up through 0", {{-1, -90}, {1, -19}}, 1, 2},
        {"3 to 359 goes down", {{1, -19}, {-1, -90}}, 1, 68},
        {"1 to 357 wraps below 0", {{1, -57}, {-2, -57}}, 359, 32},
        {"10 to 11 is within the step", {{2, -11}, {1, -5}}, 11, 80},
        {"45 to 60", {{1, -1}, {7, -4}}, 47, 86},
        {"45 to 60 twice", {{1, -1}, {7, -4}, {7, -4}}, 49, 84},
        {"first packet of a stroke", {{7, -4}}, 60, 81},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newStroke();
        std::vector<Bytes> frames;
        for (const Tilt& t : c.stroke)
            frames = feed(penPacket(TIP, 4480, 1280, 4000, t.x, t.y));
        EXPECT_EQ(service.lastAzimuth, c.azimuth);
        EXPECT_EQ(service.lastAltitude, c.altitude);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(hex(frames[0]), hex(wintabFrame(0x11, 4480, 1280, 4000, c.azimuth, c.altitude)));
    }

    // A lift ends the stroke: the next press starts unsmoothed.
    newStroke();
    feed(penPacket(TIP, 4480, 1280, 4000, 2, -11));
    feed(penPacket(IN_RANGE, 4480, 1280, 0, 2, -11));
    feed(penPacket(TIP, 4480, 1280, 4000, 7, -4));
    EXPECT_EQ(service.lastAzimuth, 60);
    EXPECT_EQ(service.lastAltitude, 81);
    // Leaving proximity with the tip still reported down ends it too: the
    // packet that comes back in range is a new stroke.
    newStroke();
    feed(penPacket(TIP, 4480, 1280, 4000, 2, -11));
    feed(penPacket(PEN_TIP, 4480, 1280, 4000, 2, -11));
    feed(penPacket(TIP, 4480, 1280, 4000, 7, -4));
    EXPECT_EQ(service.lastAzimuth, 60);
    EXPECT_EQ(service.lastAltitude, 81);
    // Hover leaves the stroke state alone.
    feed(penPacket(IN_RANGE, 4480, 1280, 0, 1, -1));
    EXPECT_EQ(service.lastAzimuth, 60);
    const std::string out = log();
    EXPECT_THAT(out, HasSubstr("] leave proximity\n"));
    EXPECT_THAT(out, HasSubstr("] enter proximity\n"));
}

// A pen button with a function: its report first, then the pressure
// message, the Wintab frame and the Windows frame.
TEST_F(Pipeline, PenButtonsRunTheirFunctionsFirst) {
    open(plainSettings + inkOn +
         "<Buttons><Button8 type=\"Undo\"/><Button9 type=\"Mouse Left Click\"/>"
         "<Button10 type=\"Mouse Right Click\"/></Buttons>");
    service.windowMapped = 1;
    const uint8_t barrelDown = TIP | PEN_BARREL;
    EXPECT_EQ(feed(penPacket(barrelDown, 4480, 1280, 4000)),
              (std::vector<Bytes>{mouseLeftDown, wintabFrame(0x11, 4480, 1280, 4000, 0, 90),
                                  penFrame(0x11, 4480, 1280, 4000)}));
    EXPECT_EQ(service.posted, (std::vector<Posted>{{ID_PRESSURE_VALUE, int32Bytes(4000), 1}}));
    EXPECT_EQ(service.buttonPressed[BUTTON_SLOT_PEN_BARREL], 1);
    std::string out = log();
    EXPECT_THAT(out, HasSubstr("] pen button 1 down\n"));
    EXPECT_THAT(out, HasSubstr("] button[9] down\n"));

    // Held: nothing more from the function.
    service.posted.clear();
    EXPECT_EQ(feed(penPacket(barrelDown, 4480, 1280, 4000)).size(), 2u);
    EXPECT_EQ(service.posted.size(), 1u);

    // Released with the tip still down.
    service.posted.clear();
    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000)),
              (std::vector<Bytes>{mouseUp, wintabFrame(0x11, 4480, 1280, 4000, 0, 90),
                                  penFrame(0x11, 4480, 1280, 4000)}));
    EXPECT_EQ(service.posted, (std::vector<Posted>{{ID_PRESSURE_VALUE, int32Bytes(4000), 1}}));
    out = log();
    EXPECT_THAT(out, HasSubstr("] pen button 1 up\n"));
    EXPECT_THAT(out, HasSubstr("] button[9] up\n"));

    // The third button and the eraser bit, both at once, in slot order; the
    // eraser and invert bits never reach a report.
    EXPECT_EQ(feed(penPacket(IN_RANGE | PEN_BUTTON3 | PEN_ERASER | PEN_INVERT, 4480, 1280, 0)),
              (std::vector<Bytes>{undoDown, mouseRightDown, wintabFrame(0x10, 4480, 1280, 0, 0, 90),
                                  penFrame(0x10, 4480, 1280, 0)}));
    EXPECT_EQ(feed(penPacket(IN_RANGE, 4480, 1280, 0)),
              (std::vector<Bytes>{keyboardUp, mouseUp, wintabFrame(0x10, 4480, 1280, 0, 0, 90),
                                  penFrame(0x10, 4480, 1280, 0)}));
    out = log();
    EXPECT_THAT(out, HasSubstr("] pen button 0 down\n"));
    EXPECT_THAT(out, HasSubstr("] button[10] up\n"));

    // Exclusive mode: only the Wintab frame, but the functions still run.
    service.exclusiveMode = 1;
    EXPECT_EQ(feed(penPacket(barrelDown, 4480, 1280, 4000)),
              (std::vector<Bytes>{mouseLeftDown, wintabFrame(0x11, 4480, 1280, 4000, 0, 90)}));
    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000)),
              (std::vector<Bytes>{mouseUp, wintabFrame(0x11, 4480, 1280, 4000, 0, 90)}));
}

// The pressure message goes only to a shown window outside a size-or-move loop.
TEST_F(Pipeline, PressureMessageWhileTheWindowIsShown) {
    open(plainSettings + inkOn);
    struct Case {
        int mapped, sizeMove;
        bool posted;
    };
    for (const Case& c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 1, false}, Case{0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "mapped " << c.mapped << ", size-move " << c.sizeMove);
        service.posted.clear();
        service.windowMapped = c.mapped;
        service.inSizeMove = c.sizeMove;
        feed(penPacket(TIP, 4480, 1280, 1234));
        if (c.posted)
            EXPECT_EQ(service.posted, (std::vector<Posted>{{ID_PRESSURE_VALUE, int32Bytes(1234), 0}}));
        else
            EXPECT_TRUE(service.posted.empty());
    }
}

// Tablet buttons push and pop their slots' functions; the side button and
// the wheel go to the main window.
TEST_F(Pipeline, ButtonPackets) {
    open(plainSettings + "<Buttons><Button0 type=\"Undo\"/><Button7 type=\"Mouse Right Click\"/></Buttons>");
    struct Case {
        const char* what;
        Bytes packet;
        std::vector<Bytes> frames;
        std::vector<Posted> posted;
    };
    const Bytes none;
    // clang-format off
    const Case cases[] = {
        {"buttons 0 and 7 down", buttonPacket(0, 0, 0, 0x81), {undoDown, mouseRightDown}, {}},
        {"still held", buttonPacket(0, 0, 0, 0x81), {}, {}},
        {"both up", buttonPacket(0, 0, 0, 0x00), {keyboardUp, mouseUp}, {}},
        {"button 7 alone", buttonPacket(0, 0, 0, 0x80), {mouseRightDown}, {}},
        {"7 up, 0 down", buttonPacket(0, 0, 0, 0x01), {undoDown, mouseUp}, {}},
        {"all up", buttonPacket(0, 0, 0, 0x00), {keyboardUp}, {}},
        {"wheel, both bits", buttonPacket(0x10, 0x01, 0, 0), {}, {{ID_SIDE_BUTTON, {0, 1}, 0}}},
        {"wheel, second direction", buttonPacket(0, 0x01, 0, 0), {}, {{ID_SIDE_BUTTON, {0, 2}, 0}}},
        {"side button", buttonPacket(0, 0, 0x01, 0), {}, {{ID_SIDE_BUTTON, {1, 0}, 0}}},
        {"side button held", buttonPacket(0, 0, 0x01, 0), {}, {{ID_SIDE_BUTTON, {1, 0}, 0}}},
        {"side button held, wheel", buttonPacket(0x10, 0, 0x01, 0), {}, {{ID_SIDE_BUTTON, {1, 1}, 0}}},
        {"side button released", buttonPacket(0, 0, 0, 0), {}, {}},
        {"other bits of the bytes", buttonPacket(0xEF, 0xFE, 0xFE, 0), {}, {}},
        {"side button and a tablet button", buttonPacket(0, 0, 0x01, 0x80), {mouseRightDown},
         {{ID_SIDE_BUTTON, {1, 0}, 0}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.posted.clear();
        EXPECT_EQ(feed(c.packet), c.frames);
        EXPECT_EQ(service.posted, c.posted);
    }
}

TEST_F(Pipeline, ButtonPacketLogs) {
    open(plainSettings);
    FX::fxTraceLevel = 4; // the trace lines too
    feed(buttonPacket(0, 0, 0, 0x81));
    feed(buttonPacket(0, 0, 0, 0x00));
    const std::string out = log();
    const char* lines[] = {"] -> handleButtonInput()\n", "]     button flags (0x81)\n",
                           "] button[0] down\n",         "] button[7] down\n",
                           "] <- handleButtonInput()\n", "]     button flags (0x00)\n",
                           "] button[0] up\n",           "] button[7] up\n"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in order in:\n" << out;
        if (found != std::string::npos)
            at = found;
    }
}

// Malformed packets are logged and dropped; they still count as input.
TEST_F(Pipeline, MalformedPacketsAreLoggedAndDropped) {
    open(plainSettings + inkOn);
    struct Case {
        Bytes packet;
        const char* line;
        int level;
    };
    Bytes pen9 = penPacket(TIP, 4480, 1280, 4000, 0, 0, 9);
    Bytes pen11 = penPacket(TIP, 4480, 1280, 4000, 0, 0, 11);
    Bytes pen7 = penPacket(TIP, 4480, 1280, 4000, 0, 0, 7);
    Bytes buttons7 = buttonPacket(0, 0, 0, 0x81);
    buttons7.resize(7);
    Bytes buttons9 = buttonPacket(0, 0, 0, 0x81);
    buttons9.resize(9);
    const Case cases[] = {
        {pen9, "invalid digitizer report ID(0x01) length(9)\n", LOG_WARNING},
        {pen11, "invalid digitizer report ID(0x01) length(11)\n", LOG_WARNING},
        {pen7, "invalid digitizer report ID(0x01) length(7)\n", LOG_WARNING},
        {buttons7, "invalid button report ID(0x04) length(7)\n", LOG_INFO},
        {buttons9, "invalid button report ID(0x04) length(9)\n", LOG_INFO},
        {{0x05, 0, 0, 0, 0, 0, 0, 0}, "unknown report ID(0x05) length(8)\n", LOG_INFO},
        {{0xEE, 1, 2}, "unknown report ID(0xee) length(3)\n", LOG_INFO},
        {{}, "unknown report ID(0x00) length(0)\n", LOG_INFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        machine::Clock::instance().advance(500);
        for (FX::FXuint traceLevel : {FX::FXuint(c.level), FX::FXuint(c.level + 1)}) {
            FX::fxTraceLevel = traceLevel; // a line is written below the trace level
            EXPECT_TRUE(feed(c.packet).empty());
            const std::string out = log();
            if (traceLevel == FX::FXuint(c.level))
                EXPECT_THAT(out, Not(HasSubstr(c.line)));
            else
                EXPECT_THAT(out, HasSubstr(std::string("] ") + c.line));
        }
        EXPECT_EQ(service.lastInputTick, GetTickCount());
        for (int pressed : service.buttonPressed)
            EXPECT_EQ(pressed, 0);
    }
}

// Calibration: four presses captured, one target after another; nothing
// reaches the router meanwhile, and no button function runs.
TEST_F(Pipeline, CalibrationCapturesFourPoints) {
    open(plainSettings + inkOn +
         "<TabletRotation>2</TabletRotation><Buttons><Button9 type=\"Mouse Left Click\"/>"
         "</Buttons>");
    service.windowMapped = 1;
    // As the calibration workflow starts one, after an earlier one.
    service.calibrationCaptures[2] = {5000, 5000};
    service.endCalibrationCapture();
    const uint32_t run = service.startCalibrationCapture();
    EXPECT_EQ(service.calibrationCaptures[2].x, 0) << "a new capture starts from cleared captures";

    // Raw points; tablet rotation 2 turns them a half turn before capture.
    const int raw[4][2] = {{15960, 8960}, {1960, 9120}, {2240, 960}, {15680, 1280}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(feed(penPacket(IN_RANGE, raw[i][0] + 500, raw[i][1], 0)).empty());
        EXPECT_TRUE(feed(penPacket(TIP | PEN_BARREL, raw[i][0], raw[i][1], 3000)).empty());
        // Moves while the tip stays down change nothing.
        EXPECT_TRUE(feed(penPacket(TIP, raw[i][0] + 100, raw[i][1] + 100, 3000)).empty());
        EXPECT_EQ(service.calibrationIndex, i + 1);
        EXPECT_EQ(service.calibrationCaptures[i].x, TABLET_MAX_X - raw[i][0]);
        EXPECT_EQ(service.calibrationCaptures[i].y, TABLET_MAX_Y - raw[i][1]);
        EXPECT_TRUE(feed(penPacket(IN_RANGE, raw[i][0], raw[i][1], 0)).empty());
    }
    EXPECT_EQ(service.posted, (std::vector<Posted>{{ID_CALIBRATION_STEP, progressBytes(run, 1), 0},
                                                   {ID_CALIBRATION_STEP, progressBytes(run, 2), 0},
                                                   {ID_CALIBRATION_STEP, progressBytes(run, 3), 0},
                                                   {ID_CALIBRATION_FINISHED, progressBytes(run, 4), 0}}));
    EXPECT_TRUE(service.calibrationMessageIsCurrent(run));
    // Until the workflow ends the calibration, later packets end there too.
    service.posted.clear();
    EXPECT_TRUE(feed(penPacket(TIP, 5000, 5000, 3000)).empty());
    EXPECT_TRUE(feed(penPacket(IN_RANGE, 5000, 5000, 0)).empty());
    EXPECT_TRUE(service.posted.empty());
    EXPECT_EQ(service.buttonPressed[BUTTON_SLOT_PEN_BARREL], 0);
    EXPECT_EQ(service.calibrationCaptures[3].x, TABLET_MAX_X - 15680);
    const std::string out = log();
    for (const char* line : {"] goto calibration pos 1\n", "] goto calibration pos 2\n",
                             "] goto calibration pos 3\n", "] calibration finished\n"})
        EXPECT_THAT(out, HasSubstr(line));

    // Ended by the workflow: packets flow again, and the capture's messages
    // are no longer current.
    service.endCalibrationCapture();
    EXPECT_FALSE(service.calibrationMessageIsCurrent(run));
    EXPECT_FALSE(service.calibrationMessageIsCurrent(run + 1));
    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000)).size(), 2u);
}

// A target captured before moves a tenth of the way toward the new press.
TEST_F(Pipeline, CalibrationCaptureAveragesAStoredPoint) {
    open(plainSettings);
    service.startCalibrationCapture();
    service.calibrationCaptures[0] = {1000, 0};
    feed(penPacket(TIP, 2000, 3000, 100));
    EXPECT_EQ(service.calibrationCaptures[0].x, 1100);
    EXPECT_EQ(service.calibrationCaptures[0].y, 3000);
}

// The first device report after a pause gives the touch screen pen priority,
// after the packet's own frames; later reports send nothing more.
TEST_F(Pipeline, PenPriorityAtTheFirstReport) {
    pc.plugTouchScreen();
    open(plainSettings + inkOn + "<TouchFlags>7</TouchFlags>");
    ASSERT_NE(service.touchDevice, nullptr);
    EXPECT_EQ(pc.touchScreen().requests(), (std::vector<std::string>{"get 09", "get 0C", "set 0B 03"}));

    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000)).size(), 2u);
    EXPECT_EQ(pc.touchScreen().flags(), 0x07);
    EXPECT_EQ(service.digitizerConfig.dynamicTouchFlags & DYNAMIC_TOUCH_PEN_ACTIVE, DYNAMIC_TOUCH_PEN_ACTIVE);
    feed(penPacket(TIP, 4480, 1280, 4000));
    feed(buttonPacket(0, 0, 0, 0));
    EXPECT_EQ(pc.touchScreen().requests().size(), 4u);
    EXPECT_THAT(log(), HasSubstr("] set touch screen flags(0x07) succeeded\n"));

    // After the worker has dropped the bit, a malformed report sets it again.
    service.digitizerConfig.dynamicTouchFlags &= ~DYNAMIC_TOUCH_PEN_ACTIVE;
    feed(penPacket(TIP, 4480, 1280, 4000, 0, 0, 9));
    EXPECT_EQ(pc.touchScreen().requests().size(), 5u);
    EXPECT_EQ(pc.touchScreen().requests().back(), "set 0B 07");
}

TEST_F(Pipeline, PenPriorityWithoutATouchScreen) {
    open(plainSettings + "<TouchFlags>7</TouchFlags>");
    feed(penPacket(TIP, 4480, 1280, 4000));
    EXPECT_EQ(service.digitizerConfig.dynamicTouchFlags & DYNAMIC_TOUCH_PEN_ACTIVE, DYNAMIC_TOUCH_PEN_ACTIVE);
    EXPECT_THAT(log(), Not(HasSubstr("touch")));
}

// A new display selection reaches the next packet; the FOX thread's own
// record may go away at once.
TEST_F(Pipeline, SelectedDisplayIsACopy) {
    const machine::Display second = display("\\\\.\\DISPLAY2", 1920, 0, 3200, 1024);
    machine::Desktop::instance().setDisplays({fullHd, second});
    open(plainSettings);
    {
        auto record = std::make_unique<DisplayInfo>(displayInfo(second));
        service.publishSelectedDisplay(record.get());
        record->left = record->right = 0; // the FOX thread's list changes and is freed
    }
    // (4480, 1280) on the 1280x1024 display: pixel (2240, 128) of 3200x1080.
    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000))[1], pointerFrame(1, 5734, 970));
    select(&fullHd);
    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000))[1], pointerFrame(1, 1228, 1024));
    select(nullptr);
    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000))[1], pointerFrame(1, 2048, 1024));
}

// The target display is taken once per packet: one published while a
// packet is under way (here, while its Wintab report is written) serves from
// the next packet on, so the Wintab report and the pointer report of one
// packet never come from two displays.
TEST_F(Pipeline, DisplayPublishedDuringAPacketServesTheNext) {
    const machine::Display halfTurn = display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 2);
    const machine::Display second = display("\\\\.\\DISPLAY2", 1920, 0, 3200, 1024);
    machine::Desktop::instance().setDisplays({halfTurn, second});
    open(plainSettings);
    select(&halfTurn);
    bool published = false;
    pc.onRouterWrite([&](const Bytes& frame) {
        if (frame[3] == REPORT_ID_WINTAB && !published) {
            published = true;
            select(&second);
        }
    });
    // The half-turned display flips the Wintab report; the pointer goes to
    // its pixel (480, 135), (1228, 1024) of the 3200x1080 virtual screen.
    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000)),
              (std::vector<Bytes>{wintabFrame(0x11, 13440, 8960, 4000, 0, 90), pointerFrame(1, 1228, 1024)}));
    ASSERT_TRUE(published);
    // The upright second display: pixel (2240, 128).
    EXPECT_EQ(feed(penPacket(TIP, 4480, 1280, 4000)),
              (std::vector<Bytes>{wintabFrame(0x11, 4480, 1280, 4000, 0, 90), pointerFrame(1, 5734, 970)}));
}

// Before a digitizer is open nothing is written and nothing breaks.
TEST_F(Pipeline, NoDigitizer) {
    apply(plainSettings + inkOn + "<Buttons><Button0 type=\"Undo\"/></Buttons>");
    EXPECT_TRUE(feed(penPacket(TIP, 4480, 1280, 4000)).empty());
    EXPECT_TRUE(feed(buttonPacket(0, 0, 0, 1)).empty());
    EXPECT_EQ(service.buttonPressed[0], 1);
}

} // namespace
