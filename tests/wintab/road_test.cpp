// The whole road in one process, as on a user's PC: the tablet plays a
// stroke, the router and the configuration tool's device service turn each
// packet into a Wintab report, and a drawing program's context in the loaded
// library receives WT_PACKET messages carrying the stroke. While the context
// holds the Wintab channel, Windows receives no pen report.
#include "deviceservice.h"
#include "hiddevices.h"

#include "test_machine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <machine/desktop.h>
#include <padrelay.h>

#include "wintab_fixture.h"

namespace {

using wintab_test::eventually;

// The device service without a main window.
class QuietService : public DeviceService {
  public:
    ~QuietService() override { stopWorker(); }
    void postMessage(FXushort, const void*, FXint) override {}
};

bool digitizerOpen(DeviceService& service) {
    EnterCriticalSection(&service.lock);
    const bool open = service.digitizerDevice != nullptr;
    LeaveCriticalSection(&service.lock);
    return open;
}

LRESULT CALLBACK drawingWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}

#pragma pack(push, 1)
struct Packet {
    DWORD serial, cursor, x, y, pressure;
};
#pragma pack(pop)

// Linear pressure, calibration off: the Wintab report carries the tablet's
// own position and pressure.
const char* const kSettings =
    "<Settings><TouchFlags>0</TouchFlags><WindowsInkEnabled>True</WindowsInkEnabled>"
    "<PressureDamping>50</PressureDamping>"
    "<PressureDampingMaxValue>100</PressureDampingMaxValue>"
    "<ExtendedPressureValue>8192</ExtendedPressureValue></Settings>";

TEST(WintabRoad, StrokeReachesTheContextAndNotWindows) {
    cfgtest::TestMachine pc;
    machine::Desktop::instance().reset();
    const int tablet = pc.plugTablet();
    (void)tablet;

    QuietService service;
    service.startWorker(kSettings);
    service.postCommand(COMMAND_REFRESH_DEVICES);
    ASSERT_TRUE(eventually([&] { return digitizerOpen(service); }));
    pc.settle();

    // A drawing program: its window in front, a digitizing context over the
    // tablet's own extents with messages.
    wintab_test::attachLibrary();
    WNDCLASSA wc{};
    wc.lpfnWndProc = drawingWindowProc;
    wc.lpszClassName = "WintabRoadWindow";
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, "WintabRoadWindow", "draw", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    LOGCONTEXTW lc;
    std::memset(&lc, 0, sizeof(lc));
    lc.lcOptions = CXO_MESSAGES;
    lc.lcMsgBase = WT_DEFBASE;
    lc.lcPktData = PK_SERIAL_NUMBER | PK_CURSOR | PK_X | PK_Y | PK_NORMAL_PRESSURE;
    lc.lcInExtX = lc.lcOutExtX = TABLET_MAX_X;
    lc.lcInExtY = lc.lcOutExtY = TABLET_MAX_Y;
    HCTX h = WTOpenW(window, &lc, TRUE);
    ASSERT_NE(h, nullptr);
    // The window comes to the front: the library hears it through its
    // foreground hook while this thread takes its messages.
    SetForegroundWindow(window);
    MSG msg;
    ASSERT_TRUE(eventually([&] {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        return service.exclusiveMode.load() != 0;
    })) << "the context never announced exclusive mode";
    pc.settle();
    pc.hid().clearWindowsInput();

    // The stroke: hover, five points with the tip down, lift.
    std::vector<machine::Tablet::Pen> pens;
    pens.push_back({PEN_IN_RANGE, 2000, 3000, 0, 0, 0});
    for (uint16_t k = 1; k <= 5; ++k)
        pens.push_back({PEN_IN_RANGE | PEN_TIP, uint16_t(2000 + 1200 * k), uint16_t(3000 + 600 * k),
                        uint16_t(1000 * k), 0, 0});
    pens.push_back({PEN_IN_RANGE, 8000, 6000, 0, 0, 0});
    std::vector<Packet> got;
    for (const auto& p : pens) {
        ASSERT_TRUE(eventually([&] { return pc.tablet().pendingReads() > 0; }));
        ASSERT_TRUE(pc.tablet().playPen(p));
        // Each packet's WT_PACKET before the next: the application's side.
        ASSERT_TRUE(eventually([&] {
            while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
                if (msg.message != WT_PACKET)
                    continue;
                Packet pkt;
                if (WTPacket(h, static_cast<UINT>(msg.wParam), &pkt))
                    got.push_back(pkt);
            }
            return got.size() == static_cast<size_t>(&p - pens.data() + 1);
        })) << "no WT_PACKET for point "
            << (&p - pens.data());
    }
    ASSERT_EQ(got.size(), pens.size());
    for (size_t i = 0; i < pens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].x, pens[i].x);
        // The output counts upward, the tablet downward.
        EXPECT_EQ(got[i].y, static_cast<DWORD>(TABLET_MAX_Y - pens[i].y));
        EXPECT_EQ(got[i].pressure, pens[i].pressure);
        EXPECT_EQ(got[i].cursor, 1u);
    }
    pc.settle();
    for (const auto& in : pc.hid().windowsInput())
        EXPECT_NE(in.collection, "pen") << "Windows received a pen report while the context held the channel";

    // Letting go ends exclusive mode: the next packet reaches Windows again.
    ASSERT_TRUE(WTClose(h));
    ASSERT_TRUE(eventually([&] { return service.exclusiveMode.load() == 0; }));
    pc.hid().clearWindowsInput();
    ASSERT_TRUE(eventually([&] { return pc.tablet().pendingReads() > 0; }));
    ASSERT_TRUE(pc.tablet().playPen({PEN_IN_RANGE | PEN_TIP, 4000, 5000, 1000, 0, 0}));
    EXPECT_TRUE(eventually([&] {
        for (const auto& in : pc.hid().windowsInput())
            if (in.collection == "pen")
                return true;
        return false;
    }));
    DestroyWindow(window);
}

} // namespace
