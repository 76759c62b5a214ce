// The machine end to end with the router driver on the kernel stand-in under
// the HID class: what the class's own reads do across stop and power-down,
// and what the framework does when the tablet's interrupt pipe fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <kmdf/runtime.h>
#include <machine/clock.h>
#include <machine/hid_class.h>
#include <machine/tablet.h>

#include "off_and_on.h"
#include "router.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kPen = {0x01, 0x11, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00};

class MachineRouter : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmdf::setVerifierHandler([](const std::string& m) { ADD_FAILURE() << m; });
        kmdf::setDispatch(kmdf::Dispatch::Manual);
        machine::Clock::instance().useManualTime(true);
        ASSERT_EQ(host.load(), STATUS_SUCCESS);
        ASSERT_EQ(hid.plugIn(tablet, host.loader(), &device), STATUS_SUCCESS);
        for (const auto& info : hid.interfacesOf(device)) {
            if (info.usagePage == CONTROL_CHANNEL_USAGE_PAGE && info.usage == VENDOR_CHANNEL_USAGE) {
                ASSERT_EQ(hid.open(info.path, machine::kHidAccessRead, machine::kHidShareRead, control),
                          STATUS_SUCCESS);
            }
        }
        ASSERT_TRUE(control);
    }
    void TearDown() override
    {
        control.reset();
        hid.unplug(device);
        host.unload();
        EXPECT_EQ(kmdf::liveObjectCount(), 0u);
        EXPECT_EQ(kmdf::liveRequestCount(), 0u);
        kmdf::setVerifierHandler(nullptr);
    }

    // Plays a packet, runs the delivery and returns the control-channel
    // frames that came of it.
    size_t relayed(const Bytes& packet)
    {
        tablet.playRaw(packet);
        kmdf::pump();
        size_t frames = 0;
        for (;;) {
            Bytes buffer(VENDOR_REPORT_LENGTH);
            bool got = false;
            control->startRead(buffer.data(), buffer.size(), [&](NTSTATUS s, size_t) { got = s == STATUS_SUCCESS; });
            if (!got) {
                control->cancelIo();
                return frames;
            }
            ++frames;
        }
    }

    machine::Tablet tablet{machine::TabletModel::Digitizer15};
    kmdf::DriverHost host{RouterDriverEntry, "padrelay"};
    machine::HidClass hid;
    int device = 0;
    std::unique_ptr<machine::HidHandle> control;
};

// The class's two reads wait in the router's read queue; stop and power-down
// cancel them there (nothing of them stays with the driver), start and
// power-up send them again.
TEST_F(MachineRouter, StopAndPowerDownCancelTheClassReadsInTheRoutersQueue)
{
    for (const auto& row : machinetest::offAndOnRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kmdf::liveRequestCount(), machine::HidClass::kPendingReads);
        ASSERT_EQ(row.off(hid, device), STATUS_SUCCESS);
        EXPECT_EQ(kmdf::liveRequestCount(), 0u) << "the reads were cancelled in the router's queue";
        EXPECT_EQ(relayed(kPen), 0u);
        ASSERT_EQ(row.on(hid, device), STATUS_SUCCESS);
        EXPECT_EQ(kmdf::liveRequestCount(), machine::HidClass::kPendingReads);
        EXPECT_EQ(relayed(kPen), 1u);
    }
}

// A USB read error or a stall on the interrupt pipe: the router registers no
// readers-failed callback, so the framework resets the pipe and restarts the
// continuous reader, and the router keeps relaying.
TEST_F(MachineRouter, TheRouterKeepsRelayingAfterAUsbReadErrorOrAStall)
{
    struct Row {
        const char* name;
        void (*fault)(machine::Tablet&);
        bool haltedUntilReset;
        size_t relayedMeanwhile; // by a reader still pending until the work item cancels it
    };
    const Row rows[] = {
        {"an error on one read", [](machine::Tablet& t) { EXPECT_TRUE(t.failRead()); }, false, 1},
        {"errors on every read",
         [](machine::Tablet& t) {
             EXPECT_TRUE(t.failRead());
             EXPECT_TRUE(t.failRead(STATUS_IO_TIMEOUT));
         },
         false, 0},
        {"a stall", [](machine::Tablet& t) { t.stallInterruptEndpoint(); }, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(relayed(kPen), 1u);
        const size_t resets = tablet.clearedHalts();
        row.fault(tablet);
        EXPECT_EQ(tablet.halted(), row.haltedUntilReset);
        EXPECT_EQ(relayed(kPen), row.relayedMeanwhile)
            << "no reader is sent again until the framework's work item has run";
        kmdf::pump();
        EXPECT_EQ(tablet.clearedHalts() - resets, 1u) << "the pipe was reset";
        EXPECT_FALSE(tablet.halted());
        EXPECT_EQ(relayed(kPen), 1u);
        EXPECT_EQ(relayed(kPen), 1u);
    }
}

} // namespace
