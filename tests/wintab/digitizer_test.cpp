// Contexts holding the tablet's Wintab channel: reports in, packets, messages
// and virtual-mouse frames out, exclusive mode, one holder per system, and
// the HID layer's writes, reads and closes with the machine's completions
// running later on their own thread.
#include "channel_fixture.h"

#include <padrelay.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include <machine/debug_output.h>
#include <machine/io_completion.h>

#include "../platform/win32/fake_hid_bus.h"

using namespace wintab_test;

namespace {

#pragma pack(push, 1)
struct Packet {
    DWORD status, time, changed, serial, cursor, buttons, x, y, z, pressure;
    LONG azimuth, altitude, twist;
};
#pragma pack(pop)

const WTPKT kAllFields = PK_STATUS | PK_TIME | PK_CHANGED | PK_SERIAL_NUMBER | PK_CURSOR | PK_BUTTONS | PK_X |
                         PK_Y | PK_Z | PK_NORMAL_PRESSURE | PK_ORIENTATION;

LOGCONTEXTW fullSystemContext() {
    LOGCONTEXTW lc = systemContext();
    lc.lcPktData = kAllFields;
    return lc;
}

struct Expected {
    DWORD changed, serial, cursor, buttons, x, y, z, pressure;
    LONG azimuth, altitude;
};

void expectPacket(const Packet& p, const Expected& e) {
    EXPECT_EQ(p.status, 0u);
    EXPECT_EQ(p.time, timeGetTime()); // machine time stands still
    EXPECT_EQ(p.changed, e.changed);
    EXPECT_EQ(p.serial, e.serial);
    EXPECT_EQ(p.cursor, e.cursor);
    EXPECT_EQ(p.buttons, e.buttons);
    EXPECT_EQ(p.x, e.x);
    EXPECT_EQ(p.y, e.y);
    EXPECT_EQ(p.z, e.z);
    EXPECT_EQ(p.pressure, e.pressure);
    EXPECT_EQ(p.azimuth, e.azimuth);
    EXPECT_EQ(p.altitude, e.altitude);
    EXPECT_EQ(p.twist, 0);
}

void expectMessage(const MSG& m, UINT message, WPARAM wp, LPARAM lp) {
    EXPECT_EQ(m.message, message);
    EXPECT_EQ(m.wParam, wp);
    EXPECT_EQ(m.lParam, lp);
}

class DigitizerTest : public ChannelTest {
  protected:
    // Injects one report and collects the messages up to its WT_PACKET.
    std::vector<MSG> play(MessageWindow& window, const Bytes& report) {
        inject(report);
        std::vector<MSG> msgs;
        EXPECT_TRUE(waitMessage(window, WT_PACKET, msgs));
        return msgs;
    }
    Packet take(HCTX h) {
        Packet p;
        std::memset(&p, 0xCD, sizeof(p));
        EXPECT_EQ(WTPacketsGet(h, 1, &p), 1);
        return p;
    }
};

// The stroke of the byte-exact case: in range with the tip at the middle of
// the tablet, the tip lifted, the pen taken out of range at a quarter.
TEST_F(DigitizerTest, SystemContextStrokeOnA1920x1080Display) {
    MessageWindow window;
    HCTX h = openHolding(window, fullSystemContext());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(wintabWrites().size(), 1u);
    EXPECT_EQ(wintabWrites()[0], frame({0xEF, 0x09, 0x02, 0x01, 0x01})) << "exclusive mode on";
    pc_->hid().clearWindowsInput();

    // One step of the stroke: the report, the messages it posts (kHandle
    // standing for the context's handle), the virtual-mouse frame it writes
    // and the packet it queues.
    const uintptr_t kHandle = ~uintptr_t(0);
    struct Step {
        const char* what;
        Bytes report;
        std::vector<std::array<uintptr_t, 3>> messages;
        Bytes mouse;
        Expected packet;
    };
    const Step steps[] = {
        // X 8960 of 17920 and Y 5120 of 10240 are 16384 of the 32768 input
        // extents: output 960 and (32768 - 16384) * 1080 / 32768 = 540,
        // screen (960, 540), virtual mouse 960 * 8192 / 1920 = 4096 both
        // ways. Pressure 100, azimuth 128 * 3600 / 255 = 1807, altitude 90
        // -> 900. Time, serial, cursor, X, Y, pressure and orientation
        // changed; Z stays 0.
        {"in range, tip down",
         {0xEF, 0x01, 0x11, 0x00, 0x23, 0x00, 0x14, 0x64, 0x00, 0x80, 0x5A},
         {{WT_PROXIMITY, kHandle, 0x10001}, {WT_CSRCHANGE, 1, kHandle}, {WT_PACKET, 1, kHandle}},
         frame({0xEF, 0x01, 0x06, 0x02, 0x01, 0x00, 0x10, 0x00, 0x10}),
         {0x15B4, 1, 1, 1, 960, 540, 0, 100, 1807, 900}},
        // The left button is released where the pen is; Z and pressure change.
        {"tip up",
         {0xEF, 0x01, 0x10, 0x00, 0x23, 0x00, 0x14, 0x00, 0x00, 0x80, 0x5A},
         {{WT_PACKET, 2, kHandle}},
         frame({0xEF, 0x01, 0x06, 0x02, 0x00, 0x00, 0x10, 0x00, 0x10}),
         {0x0614, 2, 1, 0, 960, 540, 1023, 0, 1807, 900}},
        // At X 4480, Y 2560 (8192 of the input extents): output 480 and
        // 24576 * 1080 / 32768 = 810, screen (480, 270), mouse 2048. The
        // packet keeps the pressure cursor, which the context had just
        // cleared: PK_CURSOR is set.
        {"out of range",
         {0xEF, 0x01, 0x00, 0x80, 0x11, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00},
         {{WT_PROXIMITY, kHandle, 0x10000}, {WT_PACKET, 3, kHandle}},
         frame({0xEF, 0x01, 0x06, 0x02, 0x00, 0x00, 0x08, 0x00, 0x08}),
         {0x11B4, 3, 1, 0, 480, 810, 1023, 0, 0, 0}},
    };
    const auto value = [&](uintptr_t v) { return v == kHandle ? reinterpret_cast<uintptr_t>(h) : v; };
    size_t writes = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::vector<MSG> msgs = play(window, step.report);
        ASSERT_EQ(msgs.size(), step.messages.size());
        for (size_t k = 0; k < msgs.size(); ++k)
            expectMessage(msgs[k], static_cast<UINT>(step.messages[k][0]), value(step.messages[k][1]),
                          static_cast<LPARAM>(value(step.messages[k][2])));
        ASSERT_EQ(wintabWrites().size(), ++writes);
        EXPECT_EQ(wintabWrites().back(), step.mouse);
        expectPacket(take(h), step.packet);
    }

    // The router turned the three frames into pointer reports for Windows.
    pc_->settle();
    std::vector<Bytes> pointer;
    for (const auto& in : pc_->hid().windowsInput())
        if (in.collection == "pointer")
            pointer.push_back(in.report);
    EXPECT_EQ(pointer, (std::vector<Bytes>{{0x02, 0x01, 0x00, 0x10, 0x00, 0x10},
                                           {0x02, 0x00, 0x00, 0x10, 0x00, 0x10},
                                           {0x02, 0x00, 0x00, 0x08, 0x00, 0x08}}));

    // Letting go: exclusive mode off, nothing more (the pen is out of range).
    ASSERT_TRUE(WTEnable(h, FALSE));
    ASSERT_TRUE(waitWrites(5));
    ASSERT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    EXPECT_EQ(wintabWrites().size(), 5u);
    EXPECT_EQ(wintabWrites()[4], frame({0xEF, 0x09, 0x02, 0x01, 0x00})) << "exclusive mode off";
    EXPECT_FALSE(holds(h));
    EXPECT_TRUE(window.drain().empty());
}

// One in-range report as the first of a context, field by field.
struct FirstReportCase {
    const char* name;
    uint8_t status;
    uint16_t pressure;
    uint8_t azimuth, altitude;
    WTPKT pktMode;
    DWORD cursor, buttons, z;
    LONG orAzimuth, orAltitude;
    uint8_t mouseButtons;
    const char* logLine; // expected in the log, or null
};

void PrintTo(const FirstReportCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstReportTest : public DigitizerTest, public ::testing::WithParamInterface<FirstReportCase> {};

TEST_P(FirstReportTest, PacketAndMouseFrame) {
    const FirstReportCase& c = GetParam();
    MessageWindow window;
    LOGCONTEXTW lc = fullSystemContext();
    lc.lcPktMode = c.pktMode;
    HCTX h = openHolding(window, lc);
    ASSERT_NE(h, nullptr);
    takeLog();
    play(window, {0xEF, 0x01, c.status, 0x00, 0x23, 0x00, 0x14, static_cast<uint8_t>(c.pressure & 0xFF),
                  static_cast<uint8_t>(c.pressure >> 8), c.azimuth, c.altitude});
    const Packet p = take(h);
    EXPECT_EQ(p.cursor, c.cursor);
    EXPECT_EQ(p.buttons, c.buttons);
    EXPECT_EQ(p.z, c.z);
    EXPECT_EQ(p.pressure, c.pressure);
    EXPECT_EQ(p.azimuth, c.orAzimuth);
    EXPECT_EQ(p.altitude, c.orAltitude);
    ASSERT_EQ(wintabWrites().size(), 2u);
    EXPECT_EQ(wintabWrites()[1], frame({0xEF, 0x01, 0x06, 0x02, c.mouseButtons, 0x00, 0x10, 0x00, 0x10}));
    if (c.logLine != nullptr) {
        EXPECT_TRUE(waitLog(c.logLine)) << log_;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstReportTest,
    ::testing::Values(
        FirstReportCase{"HoverPressureZero", 0x10, 0, 0, 0, 0, 1, 0, 1023, 0, 0, 0x00,
                        "select pressure cursor\n"},
        FirstReportCase{"TipPressureOne", 0x11, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0x01, "cursor 0x01 button down\n"},
        FirstReportCase{"TipAndBarrelRightButton", 0x13, 500, 0, 0, 0, 1, 1, 0, 0, 0, 0x02,
                        "cursor 0x02 button down\n"},
        FirstReportCase{"EraserCursor", 0x15, 500, 0, 0, 0, 2, 1, 0, 0, 0, 0x01, "select eraser cursor\n"},
        FirstReportCase{"PkButtonsRelativeGivesZero", 0x11, 500, 0, 0, PK_BUTTONS, 1, 0, 0, 0, 0, 0x01,
                        nullptr},
        FirstReportCase{"FullAzimuthAndAltitude", 0x10, 0, 255, 90, 0, 1, 0, 1023, 3600, 900, 0x00, nullptr},
        FirstReportCase{"BarrelWithoutTipNoButton", 0x12, 0, 0, 0, 0, 1, 0, 1023, 0, 0, 0x00, nullptr}),
    [](const ::testing::TestParamInfo<FirstReportCase>& info) { return std::string(info.param.name); });

// The right button follows a report with tip and barrel after one with the
// tip alone; a report that drops the tip releases it.
TEST_F(DigitizerTest, SystemButtonsFollowTipAndBarrel) {
    MessageWindow window;
    HCTX h = openHolding(window, fullSystemContext());
    ASSERT_NE(h, nullptr);
    play(window, {0xEF, 0x01, 0x11, 0x00, 0x23, 0x00, 0x14, 0x64, 0x00, 0x00, 0x00});
    takeLog();
    play(window, {0xEF, 0x01, 0x13, 0x00, 0x23, 0x00, 0x14, 0x64, 0x00, 0x00, 0x00});
    EXPECT_TRUE(waitLog("cursor 0x02 button down\n"));
    play(window, {0xEF, 0x01, 0x10, 0x00, 0x23, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00});
    EXPECT_TRUE(waitLog("cursor 0x02 button up\n"));
    const std::vector<Bytes> w = wintabWrites();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1][4], 0x01);
    EXPECT_EQ(w[2][4], 0x02);
    EXPECT_EQ(w[3][4], 0x00);
}

// WTEnable(FALSE) with the pen in range: a synthetic leave at the last
// position (buttons released, proximity left, one more packet), then
// exclusive mode off and the channel closed.
TEST_F(DigitizerTest, DisableInRangeLeavesThenLetsGo) {
    MessageWindow window;
    HCTX h = openHolding(window, fullSystemContext());
    ASSERT_NE(h, nullptr);
    play(window, {0xEF, 0x01, 0x11, 0x00, 0x23, 0x00, 0x14, 0x64, 0x00, 0x80, 0x5A});
    take(h);
    const LPARAM hl = reinterpret_cast<LPARAM>(h);
    ASSERT_TRUE(WTEnable(h, FALSE));
    ASSERT_TRUE(waitWrites(5));
    std::vector<MSG> msgs;
    ASSERT_TRUE(waitMessage(window, WT_PACKET, msgs));
    ASSERT_EQ(msgs.size(), 2u);
    expectMessage(msgs[0], WT_PROXIMITY, reinterpret_cast<WPARAM>(h), 0x10000);
    expectMessage(msgs[1], WT_PACKET, 2, hl);
    const std::vector<Bytes> w = wintabWrites();
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[2], frame({0xEF, 0x01, 0x06, 0x02, 0x00, 0x00, 0x10, 0x00, 0x10})) << "buttons up";
    EXPECT_EQ(w[3], frame({0xEF, 0x01, 0x06, 0x02, 0x00, 0x00, 0x10, 0x00, 0x10}));
    EXPECT_EQ(w[4], frame({0xEF, 0x09, 0x02, 0x01, 0x00}));
    // The leave packet: everything 0 at the last position.
    expectPacket(take(h), {0x1634, 2, 1, 0, 960, 540, 1023, 0, 0, 0});
    EXPECT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    EXPECT_FALSE(holds(h));
}

// Each reason a context may not hold the channel (disabled, obscured, another
// process in front) makes it let go, with a synthetic leave for the pen in
// range and exclusive mode off; its end makes the context take the channel
// again.
TEST_F(DigitizerTest, EachReasonToLetGoClosesAndItsEndReopens) {
    MessageWindow window;
    const uint64_t otherProcessWindow =
        machine::Desktop::instance().createWindow(GetCurrentProcessId() + 1, 1);
    // A foreground change reaches the library through its hook, which runs
    // while this thread takes its messages (window.drain() does).
    const auto toFront = [](uint64_t w) { machine::Desktop::instance().setForeground(w); };
    const struct {
        const char* name;
        std::function<void(HCTX)> letGo, takeBack;
        const char* closingLine;
    } cases[] = {
        {"disabled", [](HCTX h) { WTEnable(h, FALSE); }, [](HCTX h) { WTEnable(h, TRUE); },
         "closing digitizer, lcStatus( Disabled OnTop )\n"},
        {"obscured", [](HCTX h) { WTOverlap(h, FALSE); }, [](HCTX h) { WTOverlap(h, TRUE); },
         "closing digitizer, lcStatus( Obscured )\n"},
        {"another process in front", [&](HCTX) { toFront(otherProcessWindow); },
         [&](HCTX) { toFront(reinterpret_cast<uintptr_t>(window.hwnd())); },
         "closing digitizer, lcStatus( OnTop )\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HCTX h = openHolding(window, fullSystemContext());
        ASSERT_NE(h, nullptr);
        play(window, {0xEF, 0x01, 0x10, 0x00, 0x23, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00}); // hovering
        takeLog();

        c.letGo(h);
        std::vector<MSG> msgs;
        ASSERT_TRUE(waitMessage(window, WT_PACKET, msgs)) << "no leave packet";
        const auto leave =
            std::find_if(msgs.begin(), msgs.end(), [](const MSG& m) { return m.message == WT_PROXIMITY; });
        ASSERT_NE(leave, msgs.end());
        expectMessage(*leave, WT_PROXIMITY, reinterpret_cast<WPARAM>(h), 0x10000);
        ASSERT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
        EXPECT_NE(log_.find(c.closingLine), std::string::npos) << log_;
        EXPECT_EQ(wintabWrites().back(), frame({0xEF, 0x09, 0x02, 0x01, 0x00})) << "exclusive mode off";
        EXPECT_FALSE(holds(h));

        c.takeBack(h);
        ASSERT_TRUE(eventually([&] {
            window.drain();
            return holds(h);
        }));
        EXPECT_EQ(wintabWrites().back(), frame({0xEF, 0x09, 0x02, 0x01, 0x01})) << "exclusive mode on";
        WTClose(h);
        window.drain();
    }
}

// Entering proximity drops the packets nobody has read: they go back to the
// free list, and the queue holds the new stroke only.
TEST_F(DigitizerTest, EnteringProximityDropsThePacketsNotYetRead) {
    MessageWindow window;
    HCTX h = openHolding(window, fullSystemContext());
    ASSERT_NE(h, nullptr);
    play(window, {0xEF, 0x01, 0x10, 0x00, 0x23, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00}); // in range
    play(window, {0xEF, 0x01, 0x00, 0x00, 0x23, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00}); // out of range
    play(window, {0xEF, 0x01, 0x10, 0x00, 0x23, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00}); // in range again
    UINT oldest = 0, newest = 0;
    ASSERT_TRUE(WTQueuePacketsEx(h, &oldest, &newest));
    EXPECT_EQ(oldest, 3u);
    EXPECT_EQ(newest, 3u);
    wtctx* ctx = wtctx_lock(h);
    ASSERT_NE(ctx, nullptr);
    size_t free = 0;
    for (wt_list* e = ctx->free_list.next; e != &ctx->free_list; e = e->next)
        ++free;
    wtctx_unlock(ctx);
    EXPECT_EQ(free, 127u);
}

// Two contexts of one process: the channel is opened with read sharing only,
// so the first to decide holds it and the other gets nothing; once the holder
// has let go, the other takes it at its next wake-up.
TEST_F(DigitizerTest, TwoContextsOneHolder) {
    MessageWindow first, second;
    HCTX a = openHolding(first, fullSystemContext());
    ASSERT_NE(a, nullptr);
    takeLog();
    HCTX b = open(fullSystemContext(), second.hwnd(), TRUE);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(WTEnable(b, TRUE));
    ASSERT_TRUE(waitLog("opening digitizer"));
    // Its worker has tried (holds() waits for the wake-up to end) and failed.
    EXPECT_FALSE(holds(b));
    EXPECT_TRUE(holds(a));
    EXPECT_EQ(log_.find("opened"), std::string::npos) << log_;

    inject({0xEF, 0x01, 0x11, 0x00, 0x23, 0x00, 0x14, 0x64, 0x00, 0x00, 0x00});
    std::vector<MSG> msgs;
    ASSERT_TRUE(waitMessage(first, WT_PACKET, msgs));
    EXPECT_EQ(WTQueueSizeGet(b), 128);
    EXPECT_EQ(WTPacketsPeek(b, 1, nullptr), 0);
    second.drain();

    ASSERT_TRUE(WTEnable(a, FALSE));
    ASSERT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    const size_t before = wintabWrites().size();
    ASSERT_TRUE(WTEnable(b, TRUE));
    ASSERT_TRUE(waitWrites(before + 1));
    EXPECT_TRUE(holds(b));
    EXPECT_FALSE(holds(a));
    EXPECT_EQ(wintabWrites().back(), frame({0xEF, 0x09, 0x02, 0x01, 0x01}));
}

// The display the context was opened on is gone and the virtual screen
// lies elsewhere: the pointer goes to the nearest edge of the virtual
// screen, never around through the 16-bit field.
TEST_F(DigitizerTest, PointOffTheVirtualScreenIsHeldToItsEdge) {
    struct Case {
        const char* name;
        int32_t left; // of the one display now attached, 1920x1080
        uint8_t xLow, xHigh;
    };
    const Case cases[] = {
        {"screen now to the right: (960 - 1920) * 8192 / 1920 = -4096", 1920, 0x00, 0x00},
        {"screen now to the left: (960 + 3840) * 8192 / 1920 = 20480", -3840, 0x00, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine::Desktop::instance().setDisplays({display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)});
        MessageWindow window;
        HCTX h = openHolding(window, fullSystemContext());
        ASSERT_NE(h, nullptr);
        machine::Desktop::instance().setDisplays(
            {display("\\\\.\\DISPLAY2", c.left, 0, c.left + 1920, 1080, true)});
        play(window, {0xEF, 0x01, 0x11, 0x00, 0x23, 0x00, 0x14, 0x64, 0x00, 0x80, 0x5A});
        EXPECT_EQ(wintabWrites().back(), frame({0xEF, 0x01, 0x06, 0x02, 0x01, c.xLow, c.xHigh, 0x00, 0x10}));
        WTClose(h);
    }
}

// A full queue: the report still moves the pointer and changes the
// context's state, but no packet is queued or posted.
TEST_F(DigitizerTest, FullQueueDropsThePacketOnly) {
    MessageWindow window;
    HCTX h = openHolding(window, fullSystemContext());
    ASSERT_NE(h, nullptr);
    play(window, {0xEF, 0x01, 0x11, 0x00, 0x23, 0x00, 0x14, 0x64, 0x00, 0x00, 0x00});
    // Fill the rest of the queue by hand (the worker is idle).
    for (DWORD i = 0; queuePacket(h, 100 + i) != nullptr; ++i) {
    }
    takeLog();
    const size_t before = wintabWrites().size();
    inject({0xEF, 0x01, 0x13, 0x80, 0x11, 0x00, 0x0A, 0x64, 0x00, 0x00, 0x00});
    ASSERT_TRUE(waitWrites(before + 1));
    holds(h); // waits for the worker's wake-up to end
    EXPECT_EQ(wintabWrites().back(), frame({0xEF, 0x01, 0x06, 0x02, 0x02, 0x00, 0x08, 0x00, 0x08}));
    EXPECT_TRUE(waitLog("no free packet in queue, size(128)\n"));
    EXPECT_TRUE(window.drain().empty());
    EXPECT_EQ(WTPacketsPeek(h, 1000, nullptr), 128);
    // The dropped report still counted: the next packet has serial 3.
    UINT oldest = 0, newest = 0;
    WTPacketsGet(h, 128, nullptr);
    play(window, {0xEF, 0x01, 0x13, 0x80, 0x11, 0x00, 0x0A, 0x64, 0x00, 0x00, 0x00});
    ASSERT_TRUE(WTQueuePacketsEx(h, &oldest, &newest));
    EXPECT_EQ(newest, 3u);
}

// A drawing program that reads slowly: reports the tablet sends fill the
// queue through the worker's own path, the last free packet taken by the
// last of them, so that no packet of the stroke is lost until the queue is
// full; the next report is dropped.
TEST_F(DigitizerTest, ReportsFillTheQueueUpToItsLastPacket) {
    MessageWindow window;
    HCTX h = openHolding(window, fullSystemContext());
    ASSERT_NE(h, nullptr);
    takeLog();
    auto hovering = [](unsigned x) {
        return Bytes{0xEF, 0x01, 0x10, static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(x >> 8), 0x14, 0x00,
                     0x00, 0x00, 0x00, 0x00};
    };
    for (unsigned i = 1; i <= 128; ++i)
        play(window, hovering(0x100 + i));
    UINT oldest = 0, newest = 0;
    ASSERT_TRUE(WTQueuePacketsEx(h, &oldest, &newest));
    EXPECT_EQ(oldest, 1u);
    EXPECT_EQ(newest, 128u) << "the last free packet was not taken";
    EXPECT_EQ(WTPacketsPeek(h, 1000, nullptr), 128);
    EXPECT_EQ(takeLog().find("no free packet"), std::string::npos);

    inject(hovering(0x200));
    EXPECT_TRUE(waitLog("no free packet in queue, size(128)\n"));
    holds(h); // waits for the worker's wake-up to end
    ASSERT_TRUE(WTQueuePacketsEx(h, &oldest, &newest));
    EXPECT_EQ(oldest, 1u);
    EXPECT_EQ(newest, 128u);
    WTClose(h);
    window.drain();
}

// The tablet unplugged: the pending read fails, the channel is closed with a
// level-0 line, and every later wake-up tries to open it again.
TEST_F(DigitizerTest, FailedReadClosesAndWakeUpsRetry) {
    MessageWindow window;
    HCTX h = openHolding(window, fullSystemContext());
    ASSERT_NE(h, nullptr);
    takeLog();
    pc_->unplug(tablet_);
    ASSERT_TRUE(waitLog("get hid read result failed, error("));
    ASSERT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    EXPECT_FALSE(holds(h));
    takeLog();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WTEnable(h, TRUE));
        ASSERT_TRUE(waitLog("opening digitizer, lcStatus( OnTop )\n"));
        takeLog();
    }
    EXPECT_FALSE(holds(h));
}

// A context whose process is not in front does not open the channel; when
// it comes to the front, the next wake-up opens it.
TEST_F(DigitizerTest, InactiveProcessDoesNotHold) {
    InterlockedExchange(&process_active, 0);
    MessageWindow window;
    HCTX h = open(fullSystemContext(), window.hwnd(), TRUE);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(WTEnable(h, TRUE));
    ASSERT_TRUE(WTOverlap(h, TRUE));
    EXPECT_FALSE(eventually([&] { return holds(h); }, 50));
    EXPECT_TRUE(wintabWrites().empty());
    InterlockedExchange(&process_active, 1);
    ASSERT_TRUE(WTEnable(h, TRUE));
    ASSERT_TRUE(waitWrites(1));
    EXPECT_TRUE(holds(h));
}

// ---------------------------------------------------------------------------
// The HID layer.

class HidLayerTest : public ChannelTest {};

TEST_F(HidLayerTest, EnumerationListsTheRoutersCollections) {
    wthid_node* list = wthid_enum_devices();
    ASSERT_NE(list, nullptr);
    const wthid_node* wintab = nullptr;
    int count = 0;
    for (const wthid_node* n = list; n != nullptr; n = n->next, ++count)
        if (n->usage_page == WINTAB_CHANNEL_USAGE_PAGE)
            wintab = n;
    EXPECT_EQ(count, static_cast<int>(pc_->hid().interfacesOf(tablet_).size()));
    ASSERT_NE(wintab, nullptr);
    EXPECT_EQ(wintab->vendor_id, YARVO_DIGITIZER15_VENDOR_ID);
    EXPECT_EQ(wintab->product_id, YARVO_DIGITIZER15_PRODUCT_ID);
    EXPECT_EQ(wintab->usage, VENDOR_CHANNEL_USAGE);
    EXPECT_EQ(wintab->interface_number, wthid_interface_number(wintab->path));
    EXPECT_STREQ(wintab->path, channelPath(WINTAB_CHANNEL_USAGE_PAGE).c_str());
    wthid_free_nodes(list);
}

TEST(HidInterfaceNumber, FromThePath) {
    const struct {
        const char* path;
        LONG number;
    } cases[] = {
        {"\\\\?\\hid#vid_2feb&pid_0a15&mi_00&col03#7&1&0&0002#{guid}", 0},
        {"\\\\?\\hid#vid_2feb&pid_0a15&mi_1A#7&1&0&0000#{guid}", 26},
        {"\\\\?\\hid#vid_2feb&pid_0a15#7&1&0&0000#{guid}", -1},
        {"\\\\?\\hid#vid_2feb&pid_0a15&mi_#x", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wthid_interface_number(c.path), c.number) << c.path;
}

TEST(ReportParsePen, ReadsTheWintabReport) {
    // Byte 1 is not read; X, Y and pressure are little-endian.
    const BYTE report[] = {0xEF, 0x77, 0x3F, 0x34, 0x12, 0x78, 0x56, 0xFF, 0x1F, 0xAB, 0x2D};
    pen_state s;
    std::memset(&s, 0x55, sizeof(s));
    ASSERT_EQ(report_parse_pen(&s, report, sizeof(report)), 0);
    EXPECT_EQ(s.in_range, 1);
    EXPECT_EQ(s.tip, 1);
    EXPECT_EQ(s.barrel, 1);
    EXPECT_EQ(s.eraser, 1);
    EXPECT_EQ(s.invert, 1);
    EXPECT_EQ(s.button3, 1);
    EXPECT_EQ(s.x, 0x1234);
    EXPECT_EQ(s.y, 0x5678);
    EXPECT_EQ(s.pressure, 0x1FFF);
    EXPECT_EQ(s.azimuth, 0xAB);
    EXPECT_EQ(s.altitude, 0x2D);
    for (DWORD length : {0u, 10u, 12u, 17u})
        EXPECT_EQ(report_parse_pen(&s, report, length), -1) << length;
    EXPECT_EQ(report_parse_none(&s, report, sizeof(report)), -1);
}

// A write waits for its own completion: a read on the same handle that
// completes meanwhile signals the handle, and must not end the write's wait
// (its OVERLAPPED and buffer live on the writer's stack).
TEST_F(HidLayerTest, WriteWaitsOnItsOwnEvent) {
    wthid_device* device = wthid_open_device(channelPath(WINTAB_CHANNEL_USAGE_PAGE).c_str());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(wthid_start_read(device));
    pc_->hid().holdRequests(tablet_, machine::HidClass::RequestHold::Held);
    const Bytes command = frame({0xEF, 0x09, 0x02, 0x01, 0x01});
    std::atomic<int> result{-2};
    std::thread writer([&] { result = wthid_write_report(device, command.data()); });
    ASSERT_TRUE(eventually([&] { return pc_->hid().heldRequests(tablet_) == 1; }));
    // The read ends (cancelled) while the write is held.
    CancelIoEx(device->handle, &device->overlapped);
    ASSERT_TRUE(eventually([&] { return HasOverlappedIoCompleted(&device->overlapped); }));
    device->read_pending = FALSE;
    EXPECT_FALSE(eventually([&] { return result.load() != -2; }, 100)) << "the write returned while held";
    pc_->hid().holdRequests(tablet_, machine::HidClass::RequestHold::None);
    writer.join();
    EXPECT_EQ(result.load(), 17);
    EXPECT_EQ(wintabWrites(), std::vector<Bytes>{command});
    wthid_close_device(device);
}

// Closing with a read pending: the cancelled read completes later on the
// machine's completion thread, and the record (buffer, OVERLAPPED, event)
// is freed only after it has.
TEST_F(HidLayerTest, CloseWaitsForTheCancelledRead) {
    MessageWindow window;
    HCTX h = openHolding(window, fullSystemContext());
    ASSERT_NE(h, nullptr);
    takeLog();
    machine::CompletionThread& completions = machine::CompletionThread::instance();
    ASSERT_TRUE(completions.asynchronous());
    completions.hold(true);
    ASSERT_TRUE(WTEnable(h, FALSE));
    ASSERT_TRUE(waitWrites(2)); // exclusive mode off: the close is under way
    ASSERT_TRUE(eventually([&] { return completions.waiting() > 0; }));
    std::string early;
    EXPECT_FALSE(eventually(
        [&] {
            early += machine::takeDebugOutput();
            return early.find("closed") != std::string::npos;
        },
        100))
        << "the record was freed before its read completed";
    completions.hold(false);
    log_ += early;
    EXPECT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    EXPECT_FALSE(holds(h));
}

// ---------------------------------------------------------------------------
// Matching devices, on a bus of our own.

machine::HidInterfaceInfo wintabCollection(const char* instance, uint16_t inputLength) {
    machine::HidInterfaceInfo info;
    info.instanceId = std::string("HID\\VID_2FEB&PID_0A15&MI_00&COL0") + instance + "\\7&1A2B&0&0000";
    info.path = std::string("\\\\?\\hid#vid_2feb&pid_0a15&mi_00&col0") + instance +
                "#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    info.parentInstanceId = "USB\\VID_2FEB&PID_0A15\\YV000001";
    info.hardwareIds = {"HID\\VID_2FEB&PID_0A15&REV_0102&MI_00"};
    info.vendorId = YARVO_DIGITIZER15_VENDOR_ID;
    info.productId = YARVO_DIGITIZER15_PRODUCT_ID;
    info.versionNumber = 0x0102;
    info.usagePage = WINTAB_CHANNEL_USAGE_PAGE;
    info.usage = VENDOR_CHANNEL_USAGE;
    info.inputReportLength = inputLength;
    info.outputReportLength = 17;
    return info;
}

class MatchTest : public WintabTest {
  protected:
    void SetUp() override {
        WintabTest::SetUp();
        machine::Desktop::instance().setDisplays({display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)});
        machine::setHidBus(&bus_);
        machine::startDebugOutputCapture();
        InterlockedExchange(&process_active, 1);
    }
    void TearDown() override {
        WintabTest::TearDown();
        machine::setHidBus(nullptr);
        machine::stopDebugOutputCapture();
    }
    int heldCollection(const std::vector<machine::HidInterfaceInfo>& collections);
    FakeHidBus bus_;
};

// A context is enabled on the bus's collections: the index of the one it
// holds, once it has written exclusive mode on (-1 when it holds none).
int MatchTest::heldCollection(const std::vector<machine::HidInterfaceInfo>& collections) {
    bus_.collections = collections;
    HCTX h = open(fullSystemContext(), nullptr, TRUE);
    EXPECT_NE(h, nullptr);
    EXPECT_TRUE(WTEnable(h, TRUE));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(bus_.mutex);
        return !bus_.writes.empty();
    }));
    std::lock_guard<std::mutex> guard(bus_.mutex);
    if (bus_.handles.size() != 1u || bus_.writes.empty())
        return -1;
    EXPECT_EQ(bus_.writes[0], frame({0xEF, 0x09, 0x02, 0x01, 0x01}));
    return static_cast<int>(bus_.handles[0]->collection());
}

// A collection that matches a row but whose input reports are shorter than
// the row's is not opened; the search goes on to the next one.
TEST_F(MatchTest, ShortInputReportIsNotOpened) {
    EXPECT_EQ(heldCollection({wintabCollection("1", 8), wintabCollection("2", 11)}), 1);
    EXPECT_NE(machine::takeDebugOutput().find("input report length(8) shorter than 11, not opened\n"),
              std::string::npos);
}

// Only the rows' identifiers and usages match: another vendor's collection
// with the same usages, and our own control channel, are left alone; the
// tilt-capable model's row matches too.
TEST_F(MatchTest, OnlyTableRowsMatch) {
    machine::HidInterfaceInfo foreign = wintabCollection("1", 11);
    foreign.vendorId = 0x1234;
    machine::HidInterfaceInfo control = wintabCollection("2", 17);
    control.usagePage = CONTROL_CHANNEL_USAGE_PAGE;
    machine::HidInterfaceInfo tilt = wintabCollection("3", 11);
    tilt.productId = YARVO_TILT_DIGITIZER_PRODUCT_ID;
    EXPECT_EQ(heldCollection({foreign, control, tilt}), 2);
}

} // namespace
