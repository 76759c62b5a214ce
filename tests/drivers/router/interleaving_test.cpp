// The mode switch when a command 10 and the work item that applies it meet:
// one of them is stopped at one of its accesses to the wanted mode or the
// switch's state (a pause point of the kernel stand-in), the other acts
// meanwhile. Whatever the interleaving, the last command's mode is the one
// the tablet ends in. DPCs and work items run when the test pumps them, here
// or on a second thread.
#include "router_fixture.h"

#include <thread>

using namespace routertest;

namespace {

using When = kmdf::PausePoint::When;

class ModeSwitchInterleavings : public RouterTest {
  protected:
    void SetUp() override {
        RouterTest::SetUp();
        plug(machine::TabletModel::TiltDigitizer, /*holdReads=*/true);
    }

    // Sends command 10 with data[0] = mode; its status.
    NTSTATUS modeCommand(uint8_t mode) {
        NTSTATUS status = STATUS_PENDING;
        const Bytes report = command(0xEE, 10, 1, {mode});
        control_->startWrite(report.data(), report.size(), [&](NTSTATUS s, size_t) { status = s; });
        return status;
    }

    // Switches the tablet off and lets the work item go idle; the feature
    // reports sent so far in `before`. False when the tablet is not off.
    bool switchedOff(size_t* before) {
        if (modeCommand(0) != STATUS_SUCCESS)
            return false;
        kmdf::pump();
        *before = tablet_->featureReports().size();
        return tablet_->mode() == TABLET_MODE_OFF;
    }

    // The modes the tablet took, in order.
    Bytes modesSent() const {
        Bytes modes;
        for (const Bytes& feature : tablet_->featureReports())
            modes.push_back(feature.back());
        return modes;
    }
};

const uint8_t kOn = TABLET_MODE_ON;
const uint8_t kOff = TABLET_MODE_OFF;

// A command 10 (on, the device idle and off) stops at one of its accesses;
// meanwhile the work item runs as far as it is queued.
TEST_F(ModeSwitchInterleavings, ACommandStoppedMidwayStillHasItsModeSent) {
    struct Row {
        const char* what;
        LONG DEVICE_EXTENSION::*field;
        When when;
    };
    const Row rows[] = {
        {"before it publishes the wanted mode", &DEVICE_EXTENSION::TabletMode, When::Before},
        {"after it publishes the wanted mode", &DEVICE_EXTENSION::TabletMode, When::After},
        {"before it takes the state", &DEVICE_EXTENSION::ModeSwitchState, When::Before},
        {"after it takes the state, before it queues the work item", &DEVICE_EXTENSION::ModeSwitchState,
         When::After},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        size_t before = 0;
        ASSERT_TRUE(switchedOff(&before)) << "the tablet is off before the command";

        NTSTATUS status = STATUS_PENDING;
        {
            kmdf::PausePoint pause(&(extension()->*row.field), row.when);
            std::thread writer([&] { status = modeCommand(1); });
            const bool stopped = pause.waitUntilReached();
            kmdf::pump(); // the work item, if the command has queued it
            pause.release();
            writer.join();
            ASSERT_TRUE(stopped);
        }
        kmdf::pump();
        EXPECT_EQ(status, STATUS_SUCCESS);
        const Bytes sent = modesSent();
        EXPECT_EQ(Bytes(sent.begin() + long(before), sent.end()), Bytes{kOn});
        EXPECT_EQ(tablet_->mode(), kOn);
    }
}

// The work item, queued by a command 10 (on), stops at one of its accesses;
// meanwhile a second command asks for off. The tablet ends off, and takes on
// only when the work item had sent it before the second command came.
TEST_F(ModeSwitchInterleavings, ACommandWhileTheWorkItemIsStoppedIsSentAfterIt) {
    struct Row {
        const char* what;
        LONG DEVICE_EXTENSION::*field;
        When when;
        unsigned skip; // accesses of the work item to the field that pass first
        Bytes sent;    // the modes the tablet takes
    };
    const Row rows[] = {
        {"before it marks itself busy", &DEVICE_EXTENSION::ModeSwitchState, When::Before, 0, {kOff}},
        {"after it marks itself busy", &DEVICE_EXTENSION::ModeSwitchState, When::After, 0, {kOff}},
        {"before it reads the wanted mode", &DEVICE_EXTENSION::TabletMode, When::Before, 0, {kOff}},
        {"after it reads the wanted mode", &DEVICE_EXTENSION::TabletMode, When::After, 0, {kOn, kOff}},
        {"before it goes idle", &DEVICE_EXTENSION::ModeSwitchState, When::Before, 1, {kOn, kOff}},
        {"after it went idle", &DEVICE_EXTENSION::ModeSwitchState, When::After, 1, {kOn, kOff}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        size_t before = 0;
        ASSERT_TRUE(switchedOff(&before)) << "the tablet is off before the command";

        ASSERT_EQ(modeCommand(1), STATUS_SUCCESS); // queues the work item
        {
            kmdf::PausePoint pause(&(extension()->*row.field), row.when, row.skip);
            std::thread worker([] { kmdf::pump(); });
            const bool stopped = pause.waitUntilReached();
            EXPECT_EQ(modeCommand(0), STATUS_SUCCESS);
            pause.release();
            worker.join();
            ASSERT_TRUE(stopped);
        }
        kmdf::pump();
        const Bytes sent = modesSent();
        EXPECT_EQ(Bytes(sent.begin() + long(before), sent.end()), row.sent);
        EXPECT_EQ(tablet_->mode(), kOff);
        EXPECT_EQ(tablet_->peakTransfers(), 1u);
    }
}

// A command 10 (off) stops once it has taken the switch's state, while the
// work item that the command before it (on) queued runs meanwhile, to idle.
// The off command published its mode before it took the state, so the work
// item's last pass sends it: the tablet ends off.
TEST_F(ModeSwitchInterleavings, ACommandStoppedAfterItTookTheStateWhileTheWorkItemRunsToIdle) {
    size_t before = 0;
    ASSERT_TRUE(switchedOff(&before)) << "the tablet is off before the commands";
    ASSERT_EQ(modeCommand(1), STATUS_SUCCESS); // queues the work item
    NTSTATUS status = STATUS_PENDING;
    {
        kmdf::PausePoint pause(&extension()->ModeSwitchState, When::After);
        std::thread writer([&] { status = modeCommand(0); });
        const bool stopped = pause.waitUntilReached();
        std::thread worker([] { kmdf::pump(); }); // the work item, to idle
        worker.join();
        pause.release();
        writer.join();
        ASSERT_TRUE(stopped);
    }
    kmdf::pump();
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(tablet_->mode(), kOff) << "the last command's mode was lost";
    EXPECT_EQ(tablet_->peakTransfers(), 1u);
}

} // namespace
