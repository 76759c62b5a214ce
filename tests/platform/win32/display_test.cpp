// Displays: monitors, their settings read and changed, WM_DISPLAYCHANGE to
// the process's windows, and the cursor kept on the displays.
#include <windows.h>

#include <gtest/gtest.h>

#include <machine/desktop.h>

#include "recorder_window.h"
#include "support/display.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// These device names are the ones given to the displays in SetUp. Every lookup by name
// (monitorRect, EnumDisplaySettingsA, ChangeDisplaySettingsExA) relies on these exact strings.
const char* const kPrimary = "\\\\.\\DISPLAY1";
const char* const kLeft = "\\\\.\\DISPLAY2";
const char* const kTurned = "\\\\.\\DISPLAY3";

using testsupport::display;

// Every record passed to the display calls starts here. The tests below show that
// EnumDisplaySettingsA and ChangeDisplaySettingsExA refuse a record whose dmSize is 0, one short
// or one too long.
DEVMODEA devMode() {
    DEVMODEA dm{};
    dm.dmSize = sizeof(dm);
    return dm;
}

// A change as the configuration tool asks for it: orientation, width, height.
DEVMODEA turnTo(DWORD orientation, DWORD width, DWORD height) {
    DEVMODEA dm = devMode();
    // Only orientation and size are named in dmFields, so position and colour depth are not part
    // of the request. The refusal cases add DM_BITSPERPEL or DM_POSITION to make those fields
    // count.
    dm.dmFields = DM_DISPLAYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT;
    dm.dmDisplayOrientation = orientation;
    dm.dmPelsWidth = width;
    dm.dmPelsHeight = height;
    return dm;
}

struct Settings {
    DWORD orientation;
    DWORD width;
    DWORD height;
};

// A failed read is recorded without stopping the test. The returned values then come from the
// zeroed record, so expectSettings reports the mismatch as well.
Settings settingsOf(const char* device, DWORD which) {
    DEVMODEA dm = devMode();
    EXPECT_TRUE(EnumDisplaySettingsA(device, which, &dm)) << device;
    return {dm.dmDisplayOrientation, dm.dmPelsWidth, dm.dmPelsHeight};
}

void expectSettings(const char* device, DWORD which, Settings want) {
    const Settings got = settingsOf(device, which);
    // Each field is checked on its own with the device name attached, so a failure says which
    // display and which value differ.
    EXPECT_EQ(got.orientation, want.orientation) << device;
    EXPECT_EQ(got.width, want.width) << device;
    EXPECT_EQ(got.height, want.height) << device;
}

// Holds one entry per monitor, in the order EnumDisplayMonitors reports them.
struct MonitorSeen {
    std::string name;
    RECT rect;
    bool primary;
};

std::vector<MonitorSeen> monitors() {
    std::vector<MonitorSeen> seen;
    // The captureless lambda converts to the callback type. The vector's address travels through
    // the LPARAM and is cast back inside the callback.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFOEXA info{};
            info.cbSize = sizeof(info);
            // cbSize is set to the extended structure's size, so GetMonitorInfoA also fills
            // szDevice, which is the name compared against the device constants.
            EXPECT_TRUE(GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info)));
            reinterpret_cast<std::vector<MonitorSeen>*>(data)->push_back(
                {info.szDevice, info.rcMonitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
            // Returning TRUE keeps the enumeration going, so every monitor is collected.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    return seen;
}

RECT monitorRect(const char* device) {
    for (const MonitorSeen& m : monitors())
        if (m.name == device)
            return m.rect;
    // Records a non-fatal failure and returns an empty rectangle. The caller's expectRect then
    // fails too, rather than the test stopping.
    ADD_FAILURE() << "no monitor " << device;
    return RECT{};
}

void expectRect(const RECT& got, const RECT& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

// Three displays: the primary at the origin, one left of it, and one right of
// it turned by 90 degrees (a portrait 1080x1920 display).
class DisplayTest : public ::testing::Test {
  protected:
    // Installs the three displays on the shared machine desktop. The third display gets 1 as its
    // last argument where the others get 0, and the enumeration test expects that display at
    // DMDO_90. Its rectangle is 1080 wide and 1920 tall.
    void SetUp() override {
        machine::Desktop::instance().setDisplays({display(kPrimary, 0, 0, 1920, 1080, true, 0),
                                                  display(kLeft, -1280, 0, 0, 1024, false, 0),
                                                  display(kTurned, 1920, 0, 3000, 1920, false, 1)});
        // Pumping here retrieves whatever the display setup queued for the window. The later
        // checks that receivedSoFar or pump is empty then see only what the test itself caused.
        window_.pump();
    }
    // The desktop is a process-wide instance, and tests change modes and registry settings.
    // Resetting it keeps one test's changes out of the next.
    void TearDown() override { machine::Desktop::instance().reset(); }

    // What every display looks like on the machine, for "nothing changed".
    static std::string snapshot() {
        std::string out;
        for (const machine::Display& d : machine::Desktop::instance().displays())
            out += d.deviceName + " " + std::to_string(d.left) + "," + std::to_string(d.top) + "," +
                   std::to_string(d.right) + "," + std::to_string(d.bottom) + " o" +
                   std::to_string(d.orientation) + " registry " + std::to_string(d.registryMode.width) + "x" +
                   std::to_string(d.registryMode.height) + " o" + std::to_string(d.registryMode.orientation) +
                   "\n";
        return out;
    }

    RecorderWindow window_;
};

TEST_F(DisplayTest, EnumeratesMonitorsWithRectanglesNamesAndOrientations) {
    struct Expected {
        const char* name;
        RECT rect;
        bool primary;
        DWORD orientation;
    };
    // Listed in the order SetUp installs the displays; the test expects monitors() to report them
    // in that same order.
    const Expected expected[] = {
        {kPrimary, {0, 0, 1920, 1080}, true, DMDO_DEFAULT},
        {kLeft, {-1280, 0, 0, 1024}, false, DMDO_DEFAULT},
        {kTurned, {1920, 0, 3000, 1920}, false, DMDO_90},
    };
    const std::vector<MonitorSeen> seen = monitors();
    // Asserted rather than expected, so the indexing below never runs past either array.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(seen[i].name, expected[i].name);
        expectRect(seen[i].rect, expected[i].rect);
        EXPECT_EQ(seen[i].primary, expected[i].primary);

        DEVMODEA dm = devMode();
        ASSERT_TRUE(EnumDisplaySettingsA(seen[i].name.c_str(), ENUM_CURRENT_SETTINGS, &dm));
        EXPECT_NE(dm.dmFields & DM_DISPLAYORIENTATION, 0u);
        EXPECT_EQ(dm.dmDisplayOrientation, expected[i].orientation);
        // The size is derived from the rectangle. For the turned display, 3000 - 1920 = 1080 wide
        // and 1920 - 0 = 1920 tall, which is the portrait size.
        EXPECT_EQ(dm.dmPelsWidth, DWORD(expected[i].rect.right - expected[i].rect.left));
        EXPECT_EQ(dm.dmPelsHeight, DWORD(expected[i].rect.bottom - expected[i].rect.top));
        EXPECT_EQ(dm.dmPosition.x, expected[i].rect.left);
        EXPECT_EQ(dm.dmPosition.y, expected[i].rect.top);
        // This is the same 32 that later arrives as WM_DISPLAYCHANGE's wParam.
        EXPECT_EQ(dm.dmBitsPerPel, 32u);
        EXPECT_EQ(dm.dmSize, sizeof(DEVMODEA));
    }
}

// The configuration tool's flip: the wanted orientation, with width and
// height swapped when the display is turned by a quarter now. The change is
// in force at once, stored in the registry, and reaches the window as
// WM_DISPLAYCHANGE (bits per pixel, the primary display's size) when its
// thread next retrieves messages.
TEST_F(DisplayTest, OrientationChangeSwapsSizeReachesTheWindowAndIsReadBack) {
    struct Case {
        const char* device;
        DWORD orientation;
        DWORD width;
        DWORD height;
        RECT rect;
        LPARAM primarySize;
    };
    // The cases run in order, and each starts from the state the previous one left. The turned
    // display, at 1080x1920, goes to 180 degrees as 1920x1080, and its rectangle grows to
    // 1920..3840 wide by 1080 tall. The primary then turns to 270 degrees as 1080x1920. A null
    // device then brings the primary back upright.
    const Case cases[] = {
        {kTurned, DMDO_180, 1920, 1080, {1920, 0, 3840, 1080}, MAKELPARAM(1920, 1080)},
        {kPrimary, DMDO_270, 1080, 1920, {0, 0, 1080, 1920}, MAKELPARAM(1080, 1920)},
        {nullptr, DMDO_DEFAULT, 1920, 1080, {0, 0, 1920, 1080}, MAKELPARAM(1920, 1080)}, // the primary, back
    };
    for (const Case& c : cases) {
        // A null device addresses the primary display, so lookups by name use kPrimary for that
        // case.
        const char* name = c.device != nullptr ? c.device : kPrimary;
        SCOPED_TRACE(name + std::string(" to ") + std::to_string(c.orientation));
        DEVMODEA dm = turnTo(c.orientation, c.width, c.height);
        ASSERT_EQ(ChangeDisplaySettingsExA(c.device, &dm, nullptr, CDS_UPDATEREGISTRY | CDS_RESET, nullptr),
                  DISP_CHANGE_SUCCESSFUL);
        expectRect(monitorRect(name), c.rect);
        expectSettings(name, ENUM_CURRENT_SETTINGS, {c.orientation, c.width, c.height});
        expectSettings(name, ENUM_REGISTRY_SETTINGS, {c.orientation, c.width, c.height});
        // The primary's width is the low word of primarySize. In the first case the primary keeps
        // 1920 even though another display changed.
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), LOWORD(c.primarySize));

        EXPECT_TRUE(window_.receivedSoFar().empty()) << "sent before the thread retrieved messages";
        const std::vector<RecordedMessage> got = window_.pump();
        // The lParam carries the primary display's size in every case, including when only the
        // turned display changed.
        const std::vector<RecordedMessage> want = {{WM_DISPLAYCHANGE, 32, c.primarySize}};
        EXPECT_EQ(got, want);
    }
}

// Every refusal leaves the displays, their registry settings and the windows
// as they were. Each request is a valid one with one fault.
TEST_F(DisplayTest, RefusedChangesChangeNothing) {
    struct Case {
        const char* what;
        const char* device;
        void (*fault)(DEVMODEA&);
        DWORD flags;
        LPVOID lParam;
        LONG result;
    };
    // Only its address matters: it gives the reserved parameter a non-null value to be refused.
    static int videoParameters;
    // Each request is turnTo(DMDO_180, 1920, 1080) with one fault applied. For example, DMDO_90
    // without swapping to 1080x1920 is refused as a bad mode, and 4 is one past DMDO_270.
    const Case cases[] = {
        {"turned without swapping", kPrimary, [](DEVMODEA& dm) { dm.dmDisplayOrientation = DMDO_90; },
         CDS_UPDATEREGISTRY, nullptr, DISP_CHANGE_BADMODE},
        {"a size the display lacks", kPrimary,
         [](DEVMODEA& dm) {
             dm.dmPelsWidth = 1280;
             dm.dmPelsHeight = 1024;
         },
         CDS_UPDATEREGISTRY, nullptr, DISP_CHANGE_BADMODE},
        {"orientation beyond 270", kPrimary, [](DEVMODEA& dm) { dm.dmDisplayOrientation = 4; },
         CDS_UPDATEREGISTRY, nullptr, DISP_CHANGE_BADMODE},
        {"another colour depth", kPrimary,
         [](DEVMODEA& dm) {
             dm.dmFields |= DM_BITSPERPEL;
             dm.dmBitsPerPel = 16;
         },
         CDS_UPDATEREGISTRY, nullptr, DISP_CHANGE_BADMODE},
        {"another position", kPrimary,
         [](DEVMODEA& dm) {
             dm.dmFields |= DM_POSITION;
             dm.dmPosition = POINTL{100, 0};
         },
         CDS_UPDATEREGISTRY, nullptr, DISP_CHANGE_BADMODE},
        {"dmSize one short", kPrimary, [](DEVMODEA& dm) { dm.dmSize = sizeof(DEVMODEA) - 1; },
         CDS_UPDATEREGISTRY, nullptr, DISP_CHANGE_BADMODE},
        {"dmSize 0", kPrimary, [](DEVMODEA& dm) { dm.dmSize = 0; }, CDS_UPDATEREGISTRY, nullptr,
         DISP_CHANGE_BADMODE},
        {"unknown device", "\\\\.\\DISPLAY9", [](DEVMODEA&) {}, CDS_UPDATEREGISTRY, nullptr,
         DISP_CHANGE_BADPARAM},
        {"no reset without the registry", kPrimary, [](DEVMODEA&) {}, CDS_NORESET, nullptr,
         DISP_CHANGE_BADFLAGS},
        {"global without the registry", kPrimary, [](DEVMODEA&) {}, CDS_GLOBAL, nullptr,
         DISP_CHANGE_BADFLAGS},
        {"a flag the system lacks", kPrimary, [](DEVMODEA&) {}, CDS_UPDATEREGISTRY | 0x00010000, nullptr,
         DISP_CHANGE_BADFLAGS},
        {"a reserved parameter", kPrimary, [](DEVMODEA&) {}, CDS_UPDATEREGISTRY, &videoParameters,
         DISP_CHANGE_BADPARAM},
        {"only a test", kPrimary, [](DEVMODEA&) {}, CDS_UPDATEREGISTRY | CDS_TEST, nullptr,
         DISP_CHANGE_SUCCESSFUL},
    };
    // Taken once, so each case is compared against the starting state. A change made by any
    // earlier case, including the CDS_TEST one, would show in every later comparison.
    const std::string before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DEVMODEA dm = turnTo(DMDO_180, 1920, 1080); // valid for the primary display
        c.fault(dm);
        EXPECT_EQ(ChangeDisplaySettingsExA(c.device, &dm, nullptr, c.flags, c.lParam), c.result);
        EXPECT_EQ(snapshot(), before);
        // A refused or test-only change sends no WM_DISPLAYCHANGE.
        EXPECT_TRUE(window_.pump().empty());
    }
}

TEST_F(DisplayTest, DisplayWithoutOrientationReportsNoneAndStaysUpright) {
    std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    // Index 1 is the left display, in SetUp's order.
    displays[1].reportsOrientation = false;
    machine::Desktop::instance().setDisplays(displays);
    // Pumps after changing the displays, as SetUp does, so the window's queue starts empty.
    window_.pump();

    DEVMODEA dm = devMode();
    ASSERT_TRUE(EnumDisplaySettingsA(kLeft, ENUM_CURRENT_SETTINGS, &dm));
    // The size is still reported, but the orientation bit is absent from dmFields.
    EXPECT_EQ(dm.dmFields & DM_DISPLAYORIENTATION, 0u);
    EXPECT_NE(dm.dmFields & DM_PELSWIDTH, 0u);

    const std::string before = snapshot();
    DEVMODEA turn = turnTo(DMDO_90, 1024, 1280);
    // Refused even though the size is correctly swapped to 1024x1280; only the upright 1280x1024
    // mode is accepted below.
    EXPECT_EQ(ChangeDisplaySettingsExA(kLeft, &turn, nullptr, CDS_UPDATEREGISTRY | CDS_RESET, nullptr),
              DISP_CHANGE_BADMODE);
    EXPECT_EQ(snapshot(), before);
    DEVMODEA upright = turnTo(DMDO_DEFAULT, 1280, 1024);
    EXPECT_EQ(ChangeDisplaySettingsExA(kLeft, &upright, nullptr, CDS_UPDATEREGISTRY | CDS_RESET, nullptr),
              DISP_CHANGE_SUCCESSFUL);
}

// The mode in force and the registry's: a dynamic change leaves the registry,
// a registry-only change leaves the mode in force (and tells no window), and
// a change without a record goes back to the registry's mode.
TEST_F(DisplayTest, RegistrySettingsAndModeInForceAreKeptApart) {
    DEVMODEA flip = turnTo(DMDO_180, 1920, 1080);
    // Flags 0 change the mode in force only, so the registry keeps the upright mode and one
    // WM_DISPLAYCHANGE follows.
    ASSERT_EQ(ChangeDisplaySettingsExA(kPrimary, &flip, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    expectSettings(kPrimary, ENUM_CURRENT_SETTINGS, {DMDO_180, 1920, 1080});
    expectSettings(kPrimary, ENUM_REGISTRY_SETTINGS, {DMDO_DEFAULT, 1920, 1080});
    EXPECT_EQ(window_.pump().size(), 1u);

    DEVMODEA portrait = turnTo(DMDO_90, 1080, 1920);
    // CDS_UPDATEREGISTRY with CDS_NORESET writes the registry only. The mode in force stays at 180
    // degrees and no window is told.
    ASSERT_EQ(
        ChangeDisplaySettingsExA(kPrimary, &portrait, nullptr, CDS_UPDATEREGISTRY | CDS_NORESET, nullptr),
        DISP_CHANGE_SUCCESSFUL);
    expectSettings(kPrimary, ENUM_CURRENT_SETTINGS, {DMDO_180, 1920, 1080});
    expectSettings(kPrimary, ENUM_REGISTRY_SETTINGS, {DMDO_90, 1080, 1920});
    EXPECT_TRUE(window_.pump().empty());

    // A null record with flags 0 applies the registry's mode, here DMDO_90 at 1080x1920. The
    // window then hears the primary's new size.
    ASSERT_EQ(ChangeDisplaySettingsExA(kPrimary, nullptr, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    expectSettings(kPrimary, ENUM_CURRENT_SETTINGS, {DMDO_90, 1080, 1920});
    const std::vector<RecordedMessage> want = {{WM_DISPLAYCHANGE, 32, MAKELPARAM(1080, 1920)}};
    EXPECT_EQ(window_.pump(), want);
}

// The same mode again changes nothing and tells nobody, unless a reset is
// asked for.
TEST_F(DisplayTest, SameModeIsAppliedOnlyWithReset) {
    DEVMODEA same = turnTo(DMDO_DEFAULT, 1920, 1080);
    // Without CDS_RESET, asking for the mode already in force succeeds and sends nothing. The same
    // request with CDS_RESET sends exactly one message.
    EXPECT_EQ(ChangeDisplaySettingsExA(kPrimary, &same, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(window_.pump().empty());
    EXPECT_EQ(ChangeDisplaySettingsExA(kPrimary, &same, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(window_.pump().size(), 1u);
}

TEST_F(DisplayTest, EnumDisplaySettingsListsTheModeInForceAndRefusesTheRest) {
    // No device: the primary display; mode 0 is the mode in force.
    DEVMODEA dm = devMode();
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &dm));
    // dmDeviceName is a byte array, so it is cast before comparing it with the primary's name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dm.dmDeviceName)), kPrimary);
    EXPECT_EQ(dm.dmPelsWidth, 1920u);
    ASSERT_TRUE(EnumDisplaySettingsA(kTurned, 0, &dm));
    EXPECT_EQ(dm.dmDisplayOrientation, DWORD(DMDO_90));

    struct Case {
        const char* what;
        const char* device;
        DWORD mode;
        WORD size;
    };
    // Mode 1 is past the list because each display offers only its one mode, index 0.
    const Case cases[] = {
        {"past the mode list", kPrimary, 1, sizeof(DEVMODEA)},
        {"unknown device", "\\\\.\\DISPLAY9", ENUM_CURRENT_SETTINGS, sizeof(DEVMODEA)},
        {"dmSize 0", kPrimary, ENUM_CURRENT_SETTINGS, 0},
        {"dmSize one more", kPrimary, ENUM_CURRENT_SETTINGS, sizeof(DEVMODEA) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a zeroed record, so the dmPelsWidth check below shows that a refused call
        // wrote nothing.
        DEVMODEA out{};
        out.dmSize = c.size;
        // Clearing the last error first makes the error code checked afterwards come from this
        // call only.
        SetLastError(0);
        EXPECT_FALSE(EnumDisplaySettingsA(c.device, c.mode, &out));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(out.dmPelsWidth, 0u);
    }
    SetLastError(0);
    EXPECT_FALSE(EnumDisplaySettingsA(kPrimary, ENUM_CURRENT_SETTINGS, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// A record of an older, shorter size is filled no further than its size.
TEST_F(DisplayTest, OlderDevModeSizesAreFilledNoFurtherThanTheirSize) {
    // Both sizes end before fields that sizeof(DEVMODEA) includes. dmPelsWidth and
    // dmDisplayOrientation lie within both, as the checks below require.
    for (const size_t size :
         {size_t(offsetof(DEVMODEA, dmICMMethod)), size_t(offsetof(DEVMODEA, dmPanningWidth))}) {
        SCOPED_TRACE(size);
        // The buffer is filled with 0xAB, so any byte written past dmSize shows up in the loop
        // below.
        std::vector<unsigned char> buffer(sizeof(DEVMODEA), 0xAB);
        DEVMODEA* dm = reinterpret_cast<DEVMODEA*>(buffer.data());
        dm->dmSize = static_cast<WORD>(size);
        ASSERT_TRUE(EnumDisplaySettingsA(kTurned, ENUM_CURRENT_SETTINGS, dm));
        EXPECT_EQ(dm->dmSize, size);
        // 1080 is the turned display's width in portrait.
        EXPECT_EQ(dm->dmPelsWidth, 1080u);
        EXPECT_EQ(dm->dmDisplayOrientation, DWORD(DMDO_90));
        for (size_t i = size; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xAB) << "byte " << i;

        DEVMODEA turn = turnTo(DMDO_DEFAULT, 1920, 1080);
        // Only the short prefix of a full-size request is copied; the bytes after it keep 0xAB.
        std::memcpy(buffer.data(), &turn, size);
        // The memcpy also copied turn's full dmSize, so the short size is written back before the
        // call.
        dm->dmSize = static_cast<WORD>(size);
        // CDS_TEST checks the short request without applying it, which leaves the display as it
        // was.
        EXPECT_EQ(ChangeDisplaySettingsExA(kTurned, dm, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    }
}

// Windows keeps the cursor on the displays: a point off them moves to the
// nearest point of the nearest display.
TEST_F(DisplayTest, CursorStaysOnTheDisplays) {
    struct Case {
        const char* what;
        POINT set;
        POINT got;
    };
    // The right edge is exclusive. The turned display spans 1920..3000, so x 5000 lands on 2999.
    // The left display is 1024 tall, so y 1050 there becomes 1023. The primary's y 1500 becomes
    // 1079.
    const Case cases[] = {
        {"on the left display", {-100, 500}, {-100, 500}},
        {"on the turned display", {2500, 1800}, {2500, 1800}},
        {"right of the desktop", {5000, 500}, {2999, 500}},
        {"below the shorter left display", {-100, 1050}, {-100, 1023}},
        {"below the primary display", {500, 1500}, {500, 1079}},
        {"above the desktop", {-10, -50}, {-10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetCursorPos(c.set.x, c.set.y));
        POINT p{};
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(p.x, c.got.x);
        EXPECT_EQ(p.y, c.got.y);
    }
    SetLastError(0);
    // A null output pointer fails, with ERROR_NOACCESS as the last error.
    EXPECT_FALSE(GetCursorPos(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOACCESS));
}

TEST_F(DisplayTest, CursorMovesBackOntoADisplayThatShrinks) {
    // The point 2500,1800 lies on the turned display while it is 1920 tall.
    ASSERT_TRUE(SetCursorPos(2500, 1800));
    DEVMODEA landscape = turnTo(DMDO_DEFAULT, 1920, 1080);
    // In landscape the display becomes 1080 tall, still starting at x 1920. The cursor's x 2500
    // still fits, but y 1800 is past its last row, 1079.
    ASSERT_EQ(ChangeDisplaySettingsExA(kTurned, &landscape, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 2500);
    EXPECT_EQ(p.y, 1079);
}

} // namespace
