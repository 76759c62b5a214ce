// The read path, the report queue and delivery, power and Plug and Play,
// through the HID class.
#include "router_fixture.h"

using namespace routertest;

namespace {

// Builds the frame the router puts on the control channel. The payload is copied only up to
// COMMAND_DATA_LENGTH bytes, while byte 2 keeps the payload's full size, so callers pass payloads
// no longer than that limit.
Bytes frame(uint8_t type, const Bytes& payload)
{
    Bytes f(VENDOR_REPORT_LENGTH, 0);
    f[0] = 0xEE;
    f[1] = type;
    f[2] = uint8_t(payload.size());
    for (size_t i = 0; i < payload.size() && i < COMMAND_DATA_LENGTH; ++i)
        f[3 + i] = payload[i];
    return f;
}

// Nothing is plugged in by the fixture; each test plugs its own model.
class DataPath : public RouterTest {};

// What one USB packet becomes: the report Windows receives, the control
// channel's frame, and whether the HID class drops a forwarded copy that no
// collection declares.
TEST_F(DataPath, PacketsAreForwardedAndRelayed)
{
    struct Row {
        const char* what;
        bool forwarding;
        Bytes packet;
        Bytes windowsReport; // empty: Windows receives nothing
        Bytes relayed;       // empty: no frame
        // How far the HID class's count of dropped reports rises during the row.
        uint64_t dropped;
    };
    Bytes longPacket(20);
    for (size_t i = 0; i < longPacket.size(); ++i)
        longPacket[i] = uint8_t(0x05 + i);
    // The forwarded copy caps X, so 20000 reaches Windows as 17920, while the frame carries the
    // packet untouched. An 8-byte packet reaches Windows in the tilt form with tilt 0. Button and
    // 20-byte packets are relayed but their forwarded copies are dropped. A 7-byte packet produces
    // nothing and is not counted as dropped.
    const Row rows[] = {
        {"tilt pen packet, X above the extent", true, penPacket(0x11, 20000, 300, 4000, 10, -5, 7),
         penPacket(0x11, 17920, 300, 4000, 10, -5, 7), frame(1, penPacket(0x11, 20000, 300, 4000, 10, -5, 7)), 0},
        {"forwarding off", false, penPacket(0x11, 1000, 300, 4000, 10, 1, 2), {},
         frame(1, penPacket(0x11, 1000, 300, 4000, 10, 1, 2)), 0},
        {"8-byte pen packet gets tilt 0", true, penPacket(0x31, 1000, 2000, 8192), penPacket(0x31, 1000, 2000, 8192, 10),
         frame(1, penPacket(0x31, 1000, 2000, 8192)), 0},
        {"button packet", true, {0x04, 0x10, 0, 1, 0x05, 0, 0, 0}, {}, frame(1, {0x04, 0x10, 0, 1, 0x05, 0, 0, 0}), 1},
        {"7-byte packet", true, {0x01, 0x11, 0, 1, 0, 1, 0}, {}, {}, 0},
        {"20-byte packet keeps 14 bytes", true, longPacket, {},
         frame(1, Bytes(longPacket.begin(), longPacket.begin() + 14)), 1},
    };
    plug();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        hid_->clearWindowsInput();
        const uint64_t droppedBefore = hid_->droppedReports();
        // Command 2's parameter turns forwarding on or off for this row; the frame is relayed
        // either way.
        ASSERT_EQ(control(command(0xEE, 2, row.forwarding ? 1 : 0)), STATUS_SUCCESS);
        EXPECT_TRUE(play(row.packet));
        auto input = windows();
        if (row.windowsReport.empty()) {
            EXPECT_TRUE(input.empty());
        } else {
            ASSERT_EQ(input.size(), 1u);
            EXPECT_EQ(input[0].collection, "pen");
            EXPECT_EQ(input[0].report, row.windowsReport);
        }
        auto frames = controlFrames();
        if (row.relayed.empty())
            EXPECT_TRUE(frames.empty());
        else
            EXPECT_EQ(frames, std::vector<Bytes>{row.relayed});
        EXPECT_EQ(hid_->droppedReports() - droppedBefore, row.dropped);
    }
}

TEST_F(DataPath, BothModelsSendTheirOwnPenPackets)
{
    // Each model is plugged in fresh. The handles and the HID class are reset at the end of each
    // pass so that the next plug starts clean.
    for (auto model : {machine::TabletModel::Digitizer15, machine::TabletModel::TiltDigitizer}) {
        SCOPED_TRACE(int(model));
        plug(model);
        machine::Tablet::Pen pen;
        pen.status = 0x11;
        pen.x = 100;
        pen.y = 200;
        pen.pressure = 300;
        pen.tiltX = 10;
        pen.tiltY = -10;
        ASSERT_TRUE(tablet_->playPen(pen));
        kmdf::pump();
        auto frames = controlFrames();
        ASSERT_EQ(frames.size(), 1u);
        // Byte 2 of the frame is the packet length, which differs between the two models.
        EXPECT_EQ(frames[0][2], tablet_->penPacketLength());
        auto input = windows();
        ASSERT_EQ(input.size(), 1u);
        const bool tilt = model == machine::TabletModel::TiltDigitizer;
        // Digitizer15 sends no tilt, so Windows sees tilt 0 even though the pen was given 10 and
        // -10.
        EXPECT_EQ(input[0].report, penPacket(0x11, 100, 200, 300, 10, tilt ? 10 : 0, tilt ? -10 : 0));
        auto infos = hid_->interfacesOf(device_);
        ASSERT_EQ(infos.size(), 6u);
        EXPECT_EQ(infos[0].vendorId, tablet_->vendorId());
        EXPECT_EQ(infos[0].productId, tablet_->productId());
        control_.reset();
        wintab_.reset();
        hid_.reset();
    }
}

TEST_F(DataPath, HeldReadsTakeQueuedReportsOldestFirst)
{
    plug(machine::TabletModel::TiltDigitizer, /*holdReads=*/true);
    for (uint8_t i = 0; i < 5; ++i)
        ASSERT_EQ(control(command(0xEE, 1, 6, {0x02, i, 0, 0, 0, 0})), STATUS_SUCCESS);
    for (uint8_t i = 0; i < 5; ++i) {
        // Each read is answered from the queue at once, with exactly one report, oldest first.
        auto read = sendRead(64);
        ASSERT_TRUE(read->completed);
        EXPECT_EQ(read->status, STATUS_SUCCESS);
        EXPECT_EQ(read->report, (Bytes{0x02, i, 0, 0, 0, 0})) << "one report per read";
    }
    auto idle = sendRead(64);
    EXPECT_FALSE(idle->completed) << "no report left";
}

TEST_F(DataPath, ReadTooSmallForTheOldestReportFailsAndTheNextReadGetsIt)
{
    plug(machine::TabletModel::TiltDigitizer, /*holdReads=*/true);
    // The relayed frame is larger than 10 bytes, so the first read fails with no data. The frame
    // stays at the head of the queue, and a 17-byte read then gets it.
    ASSERT_EQ(control(command(0xEE, 9, 2, {0x01, 0x00})), STATUS_SUCCESS);
    auto small = sendRead(10);
    ASSERT_TRUE(small->completed);
    EXPECT_EQ(small->status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_TRUE(small->report.empty());
    auto next = sendRead(17);
    ASSERT_TRUE(next->completed);
    EXPECT_EQ(next->status, STATUS_SUCCESS);
    EXPECT_EQ(next->report, frame(2, {0x01, 0x00}));
}

TEST_F(DataPath, AfterD0ExitNoPacketIsDeliveredButQueuedReportsStillGoOut)
{
    plug(machine::TabletModel::TiltDigitizer, /*holdReads=*/true);
    ASSERT_EQ(control(command(0xEE, 1, 6, {0x02, 1, 0, 0, 0, 0})), STATUS_SUCCESS);
    // Leaving D0 stops the reader, but the queued report is kept.
    ASSERT_EQ(hid_->setDevicePower(device_, false), STATUS_SUCCESS);
    EXPECT_FALSE(play(penPacket(0x11, 1, 2, 3))) << "the reader is stopped";
    // The HID class sends no reads while the device is powered down; the
    // queued report waits for the reads that come with the return to D0.
    hid_->holdReads(device_, false);
    kmdf::pump();
    EXPECT_TRUE(windows().empty());

    ASSERT_EQ(hid_->setDevicePower(device_, true), STATUS_SUCCESS);
    kmdf::pump();
    auto input = windows();
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input[0].collection, "pointer");
    // The injected report made no frame. A frame appears only once the reader runs again and a
    // packet is played.
    EXPECT_TRUE(controlFrames().empty());
    EXPECT_TRUE(play(penPacket(0x11, 1, 2, 3)));
    EXPECT_EQ(controlFrames().size(), 1u);
}

TEST_F(DataPath, StopAndStartReuseTheUsbTarget)
{
    plug();
    // Taken before the stop; an equal count after the start shows that no new USB target was
    // created.
    const size_t created = kmdf::usbTargetDevicesCreated();
    ASSERT_EQ(hid_->stopDevice(device_), STATUS_SUCCESS);
    EXPECT_FALSE(play(penPacket(0x11, 1, 2, 3)));
    ASSERT_EQ(hid_->startDevice(device_), STATUS_SUCCESS);
    EXPECT_EQ(kmdf::usbTargetDevicesCreated(), created);
    EXPECT_TRUE(play(penPacket(0x11, 1, 2, 3)));
    EXPECT_EQ(controlFrames().size(), 1u);
    EXPECT_EQ(windows().size(), 1u);
}

TEST_F(DataPath, TheQueueHoldsAtMost1024Reports)
{
    plug(machine::TabletModel::TiltDigitizer, /*holdReads=*/true);
    // Fills the queue with 5-byte reports, each numbered i in bytes 3 and 4, low byte first.
    for (int i = 0; i < ROUTER_MAX_QUEUED_REPORTS; ++i)
        ASSERT_EQ(control(command(0xEE, 1, 5, {0x06, 0, 0, uint8_t(i), uint8_t(i >> 8)})), STATUS_SUCCESS) << i;
    EXPECT_EQ(control(command(0xEE, 1, 5, {0x06, 0, 0, 0, 0})), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(control(command(0xEE, 9, 2, {0x01, 0x01})), STATUS_INSUFFICIENT_RESOURCES);
    // Playing still succeeds even though both the forwarded copy and the frame are dropped.
    EXPECT_TRUE(play(penPacket(0x11, 1, 2, 3)));
    EXPECT_EQ(extension()->DroppedReports, 4u) << "two commands, a forwarded report and a frame";

    hid_->holdReads(device_, false);
    kmdf::pump();
    auto input = windows();
    ASSERT_EQ(input.size(), size_t(ROUTER_MAX_QUEUED_REPORTS));
    for (int i = 0; i < ROUTER_MAX_QUEUED_REPORTS; ++i)
        ASSERT_EQ(le16(input[i].report, 3), i);
    EXPECT_EQ(control(command(0xEE, 1, 5, {0x06, 0, 0, 0, 0})), STATUS_SUCCESS) << "room again";
}

// Reports nobody read belong to the device and go when it goes; the verifier
// checks at unload that the driver left nothing behind.
TEST_F(DataPath, QueuedReportsGoWithTheDevice)
{
    plug(machine::TabletModel::TiltDigitizer, /*holdReads=*/true);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(control(command(0xEE, 1, 6, {0x02, 0, 0, 0, 0, 0})), STATUS_SUCCESS);
    // Ten 6-byte reports leave 60 tagged pool bytes, 6 per report.
    EXPECT_EQ(kmdf::livePoolBytesWithTag(ROUTER_POOL_TAG), 60u);
    // Both handles are closed before the unplug.
    control_.reset();
    wintab_.reset();
    hid_->unplug(device_);
    EXPECT_EQ(kmdf::livePoolBytesWithTag(ROUTER_POOL_TAG), 0u);
    const size_t reports = kmdf::verifierReportCount();
    host_.unload();
    EXPECT_EQ(kmdf::verifierReportCount(), reports);
}

TEST_F(DataPath, AStrokeScriptReachesWindowsInOrder)
{
    plug(machine::TabletModel::Digitizer15);
    std::string error;
    // The line with 4 steps plays five points, X going 100, 350, 600, 850 and 1100. Together with
    // the two pen lines that makes 7 reports, and index 3 has X 600.
    int played = tablet_->playScript("pen 100 100 0\nline 100 100 1100 600 2000 4\npen 1100 600 0 out\n", &error);
    ASSERT_EQ(played, 7) << error;
    kmdf::pump();
    auto input = windows();
    ASSERT_EQ(input.size(), 7u);
    EXPECT_EQ(le16(input[3].report, 2), 600);
    EXPECT_EQ(input[3].report[1], 0x11);
    EXPECT_EQ(input[6].report[1], 0x00);
    EXPECT_EQ(tablet_->playScript("pen 1 2\n", &error), -1);
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

} // namespace
