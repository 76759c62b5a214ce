// Failure injection: the 1st, the 2nd, ... injectable call of a whole
// scenario fails in turn, until the scenario runs untouched. Whatever fails,
// nothing leaks and the verifier stays quiet.
#include "router_fixture.h"

using namespace routertest;

namespace {

// What one run observed; it stays all zero and false when loading or plugging fails, and its
// values are only checked on the run where no failure was injected.
struct Outcome {
    bool plugged = false;
    size_t windowsReports = 0;
    size_t controlFrames = 0;
    size_t modeSwitches = 0;
    size_t queuedBytes = 0;
};

// Builds the tablet, host and HID class afresh on every call, so each run makes the same sequence
// of injectable calls and the n-th call is the same one each time; every failure path returns
// early but still ends with host.unload().
Outcome runScenario()
{
    Outcome out;
    machine::Tablet tablet(machine::TabletModel::TiltDigitizer);
    kmdf::DriverHost host(RouterDriverEntry, "padrelay");
    if (!NT_SUCCESS(host.load()))
        return out;
    {
        // The inner scope destroys the HID class, and with it the device, before host.unload()
        // runs.
        machine::HidClass hid;
        int device = 0;
        if (NT_SUCCESS(hid.plugIn(tablet, host.loader(), &device))) {
            out.plugged = true;
            std::unique_ptr<machine::HidHandle> control;
            for (const auto& info : hid.interfacesOf(device))
                if (info.usagePage == CONTROL_CHANNEL_USAGE_PAGE)
                    hid.open(info.path, machine::kHidAccessRead | machine::kHidAccessWrite,
                             machine::kHidShareRead | machine::kHidShareWrite, control);
            // A failed open leaves control null, so the writes and the held-read part are skipped.
            if (control) {
                auto send = [&](const Bytes& report) {
                    control->startWrite(report.data(), report.size(), [](NTSTATUS, size_t) {});
                    kmdf::pump();
                };
                tablet.playRaw(penPacket(0x11, 100, 200, 300, 10));
                kmdf::pump();
                send(command(0xEE, 1, 6, {0x02, 1, 0, 0x10, 0, 0x10}));
                send(command(0xEE, 9, 2, {0x01, 0x01}));
                send(command(0xEE, 10, 1, {1}));
                send(command(0xEE, 8, 3));
                // With reads held back, the two reads already down take two
                // reports; the other two stay queued until the device goes.
                hid.holdReads(device, true);
                tablet.playRaw(penPacket(0x11, 100, 200, 300, 10));
                tablet.playRaw(penPacket(0x11, 100, 200, 300, 10));
                kmdf::pump();
                // Pool bytes still under the router's tag while reads are held; the untouched run
                // expects one PenReport plus one vendor report still waiting.
                out.queuedBytes = kmdf::livePoolBytesWithTag(ROUTER_POOL_TAG);
                out.controlFrames = drainHandle(*control).size();
                // Per the comment above, the reports still queued stay until here, when the device
                // goes.
                hid.stopDevice(device);
                hid.startDevice(device);
            }
            out.windowsReports = hid.windowsInput().size();
            out.modeSwitches = tablet.featureReports().size();
        }
    }
    // Runs even when plugIn failed, so a partly added device is torn down too.
    host.unload();
    return out;
}

TEST(FaultInjection, EveryInjectableCallFailingInTurnLeaksNothing)
{
    std::vector<std::string> reports;
    kmdf::setVerifierHandler([&](const std::string& m) { reports.push_back(m); });
    kmdf::setDispatch(kmdf::Dispatch::Manual);
    machine::Clock::instance().useManualTime(true);
    bool untouched = false;
    // The loop stops at the first run the injection never reached, or at 500 runs.
    for (uint64_t n = 1; n < 500 && !untouched; ++n) {
        SCOPED_TRACE(::testing::Message() << "failing injectable call " << n);
        kmdf::failNthCall(n);
        Outcome out = runScenario();
        // Untouched means the scenario made fewer than n injectable calls.
        untouched = !kmdf::injectedFailureHappened();
        kmdf::failNthCall(0);
        EXPECT_EQ(kmdf::liveObjectCount(), 0u);
        EXPECT_EQ(kmdf::livePoolAllocationCount(), 0u);
        EXPECT_EQ(kmdf::liveRequestCount(), 0u);
        // The handler collects verifier messages instead of failing, so each run shows its first
        // message and the list is cleared before the next n.
        EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports.front());
        reports.clear();
        if (untouched) {
            // Only the untouched run's outcome is checked; runs that hit a failure only have to
            // leave nothing live.
            EXPECT_GT(n, 20u) << "the scenario makes many injectable calls";
            EXPECT_TRUE(out.plugged);
            EXPECT_EQ(out.windowsReports, 3u);
            EXPECT_EQ(out.controlFrames, 3u);
            EXPECT_EQ(out.queuedBytes, sizeof(PenReport) + VENDOR_REPORT_LENGTH);
            EXPECT_EQ(out.modeSwitches, 1u);
        }
    }
    EXPECT_TRUE(untouched);
    kmdf::setVerifierHandler(nullptr);
}

} // namespace
