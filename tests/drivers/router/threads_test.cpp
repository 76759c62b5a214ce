// The reader, the DPC and several writers on real threads, with the HID
// class's reads draining: nothing lost, nothing duplicated, every producer's
// order kept.
#include "router_fixture.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace routertest;

namespace {

// Polls until `condition` holds; false after ten seconds of real time, so
// that a fault shows as a failure, not a hang.
template <typename Condition> bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class RouterThreads : public RouterTest {
protected:
    void SetUp() override
    {
        RouterTest::SetUp();
        kmdf::setDispatch(kmdf::Dispatch::Threads);
        plug();
    }
    void TearDown() override
    {
        kmdf::waitIdle();
        RouterTest::TearDown();
        kmdf::setDispatch(kmdf::Dispatch::Manual);
    }
};

TEST_F(RouterThreads, TabletAndWritersTogether)
{
    constexpr int kWriters = 4;
    constexpr int kPerProducer = 400;
    constexpr int kTabletProducer = kWriters;
    std::atomic<int> sent{0};
    // Producers stay a bounded distance ahead of the readers.
    auto pace = [&] {
        while (sent.load() - int(hid_->windowsInput().size()) > 200)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int seq = 0; seq < kPerProducer; ++seq) {
                pace();
                Bytes pen = penPacket(0x11, uint16_t(1000 + w), uint16_t(seq), 100, 10);
                Bytes report = command(0xEE, 1, 10, pen);
                NTSTATUS status = STATUS_PENDING;
                control_->startWrite(report.data(), report.size(), [&](NTSTATUS s, size_t) { status = s; });
                ASSERT_EQ(status, STATUS_SUCCESS);
                sent++;
            }
        });
    }
    threads.emplace_back([&] {
        for (int seq = 0; seq < kPerProducer; ++seq) {
            pace();
            ASSERT_TRUE(tablet_->playRaw(penPacket(0x11, uint16_t(1000 + kTabletProducer), uint16_t(seq), 100, 10)));
            sent++;
        }
    });
    for (auto& t : threads)
        t.join();

    const size_t total = size_t(kWriters + 1) * kPerProducer;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (hid_->windowsInput().size() < total && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kmdf::waitIdle();
    auto input = hid_->windowsInput();
    ASSERT_EQ(input.size(), total);
    std::map<int, int> next;
    for (const auto& in : input) {
        const int producer = le16(in.report, 2) - 1000;
        ASSERT_GE(producer, 0);
        ASSERT_LE(producer, kTabletProducer);
        ASSERT_EQ(le16(in.report, 4), next[producer]) << "producer " << producer;
        next[producer]++;
    }
    for (int p = 0; p <= kTabletProducer; ++p)
        EXPECT_EQ(next[p], kPerProducer);
    EXPECT_EQ(extension()->DroppedReports, 0u);
}

// Windows may run the delivery DPC again on another processor while it runs.
// Here three runs at once (the framework's and two of the test's) hand queued
// reports to waiting reads: every read gets one report, none twice, and the
// reads complete in the order of the reports.
TEST_F(RouterThreads, DeliveryRunningTwiceAtOnceKeepsTheOrder)
{
    // A tablet whose class driver keeps no reads of its own: only the test's wait.
    control_.reset();
    wintab_.reset();
    hid_.reset();
    kmdf::waitIdle();
    plug(machine::TabletModel::TiltDigitizer, /*holdReads=*/true);
    constexpr int kReports = ROUTER_MAX_QUEUED_REPORTS - 24;
    // Shared with the completions: reads left at a failed assertion complete later.
    struct Seen {
        std::mutex mutex;
        std::vector<uint16_t> order;
    };
    auto seen = std::make_shared<Seen>();
    for (int i = 0; i < kReports; ++i) {
        auto buffer = std::make_shared<Bytes>(VENDOR_REPORT_LENGTH, 0);
        hid_->sendRead(device_, buffer->data(), buffer->size(), [seen, buffer](NTSTATUS status, size_t n) {
            std::lock_guard<std::mutex> guard(seen->mutex);
            seen->order.push_back(status == STATUS_SUCCESS && n == sizeof(PenReport) ? le16(*buffer, 4) : 0xFFFF);
        });
    }
    kmdf::waitIdle();
    ASSERT_TRUE(seen->order.empty()) << "the reads wait for reports";

    for (int i = 0; i < kReports; ++i) {
        const Bytes pen = penPacket(0x11, 1000, uint16_t(i), 100, 10);
        ASSERT_EQ(RouterQueueReport(extension(), pen.data(), pen.size()), STATUS_SUCCESS);
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> runs;
    for (int t = 0; t < 2; ++t)
        runs.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            RouterEvtDeliverDpc(extension()->DeliverDpc);
        });
    go = true;
    WdfDpcEnqueue(extension()->DeliverDpc);
    for (auto& t : runs)
        t.join();
    kmdf::waitIdle();

    std::lock_guard<std::mutex> guard(seen->mutex);
    ASSERT_EQ(seen->order.size(), size_t(kReports));
    for (int i = 0; i < kReports; ++i)
        ASSERT_EQ(seen->order[size_t(i)], i) << "read " << i;
    EXPECT_EQ(kmdf::livePoolBytesWithTag(ROUTER_POOL_TAG), 0u);
}

// Commands that touch the transform and the curve race the read path.
TEST_F(RouterThreads, CalibrationAndCurveCommandsDuringPackets)
{
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            for (const Bytes& report : {command(0xEE, 3, uint8_t(i % 4), {uint8_t(i), 0, 0, 0}),
                                        command(0xEE, 5, 0), command(0xEE, 6, uint8_t(i & 1)),
                                        command(0xEE, 7, uint8_t(i & 1)), command(0xEE, 8, uint8_t(i % 11))}) {
                NTSTATUS status = STATUS_PENDING;
                control_->startWrite(report.data(), report.size(), [&](NTSTATUS s, size_t) { status = s; });
                ASSERT_EQ(status, STATUS_SUCCESS);
            }
        }
        done = true;
    });
    int played = 0;
    while (!done.load()) {
        tablet_->playRaw(penPacket(0x11, 1000, 1000, 4096, 10));
        ++played;
        if (played % 64 == 0)
            while (int(hid_->windowsInput().size()) < played - 200)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    writer.join();
    kmdf::waitIdle();
    for (const auto& in : hid_->windowsInput()) {
        EXPECT_LE(le16(in.report, 2), TABLET_MAX_X);
        EXPECT_LE(le16(in.report, 4), TABLET_MAX_Y);
    }
}

// The mode switch runs on the worker thread; an unresponsive tablet holds it
// only until the transfer times out.
TEST_F(RouterThreads, ModeSwitchToAnUnresponsiveTabletTimesOut)
{
    tablet_->setUnresponsive(true);
    ASSERT_EQ(write(*control_, command(0xEE, 10, 1, {1})), STATUS_SUCCESS);
    // The work item waits for the tablet; a few seconds of machine time end the wait.
    while (tablet_->waitingTransfers() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    machine::Clock::instance().advance(ROUTER_MODE_SWITCH_TIMEOUT_SECONDS * 1000 - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(tablet_->waitingTransfers(), 1u) << "still waiting just before the time-out";
    // Past the time-out however late the wait began.
    machine::Clock::instance().advance(ROUTER_MODE_SWITCH_TIMEOUT_SECONDS * 1000);
    kmdf::waitIdle();
    EXPECT_TRUE(tablet_->featureReports().empty());
    tablet_->setUnresponsive(false);
    ASSERT_EQ(write(*control_, command(0xEE, 10, 1, {1})), STATUS_SUCCESS);
    kmdf::waitIdle();
    EXPECT_EQ(tablet_->mode(), TABLET_MODE_ON);
}

// Commands 10 that come while the work item's transfer waits for the tablet:
// the work item sends again only for a mode other than the one the tablet
// took, or after a transfer that failed; never two transfers at once.
TEST_F(RouterThreads, ModeCommandsDuringATransferSendTheLatestModeAfterIt)
{
    struct Row {
        const char* what;
        Bytes during;     // data[0] of the commands sent while ON is on its way
        bool timeOut;     // the first transfer times out instead of being answered
        Bytes sentModes;  // what the tablet took, in order
    };
    const Row rows[] = {
        {"the same mode again", {1}, false, {TABLET_MODE_ON}},
        {"the other mode", {0}, false, {TABLET_MODE_ON, TABLET_MODE_OFF}},
        {"off and back on", {0, 1}, false, {TABLET_MODE_ON}},
        {"on, off, on, off", {1, 0, 1, 0}, false, {TABLET_MODE_ON, TABLET_MODE_OFF}},
        {"the same mode after a time-out", {1}, true, {TABLET_MODE_ON}},
        {"the other mode after a time-out", {0}, true, {TABLET_MODE_OFF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t before = tablet_->featureReports().size();
        tablet_->setUnresponsive(true);
        ASSERT_EQ(write(*control_, command(0xEE, 10, 1, {1})), STATUS_SUCCESS);
        ASSERT_TRUE(eventually([&] { return tablet_->waitingTransfers() == 1; }));
        for (uint8_t mode : row.during)
            ASSERT_EQ(write(*control_, command(0xEE, 10, 1, {mode})), STATUS_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(tablet_->waitingTransfers(), 1u);
        if (row.timeOut) {
            // The next transfer waits in its turn; then the tablet answers.
            const size_t reached = tablet_->controlRequests().size();
            machine::Clock::instance().advance(ROUTER_MODE_SWITCH_TIMEOUT_SECONDS * 1000);
            EXPECT_TRUE(eventually(
                [&] { return tablet_->controlRequests().size() > reached && tablet_->waitingTransfers() == 1; }))
                << "the newer command is sent after the failed transfer";
        }
        tablet_->setUnresponsive(false);
        kmdf::waitIdle();
        const auto features = tablet_->featureReports();
        ASSERT_EQ(features.size(), before + row.sentModes.size());
        for (size_t i = 0; i < row.sentModes.size(); ++i)
            EXPECT_EQ(features[before + i][3], row.sentModes[i]) << i;
        EXPECT_EQ(tablet_->mode(), row.sentModes.back());
        EXPECT_EQ(tablet_->peakTransfers(), 1u);
    }
}

// Many programs flood the control channel with commands 10 while the tablet
// does not answer and transfers time out: no command fails, the tablet never
// has two transfers at once, and the last command asked is the mode it ends in.
TEST_F(RouterThreads, ManyModeCommandsToAnUnresponsiveTablet)
{
    tablet_->setUnresponsive(true);
    std::atomic<bool> flooding{true};
    std::thread clock([&] {
        while (flooding.load()) {
            machine::Clock::instance().advance(ROUTER_MODE_SWITCH_TIMEOUT_SECONDS * 1000 / 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 100; ++i) {
                Bytes report = command(0xEE, 10, 1, {uint8_t((i + w) & 1)});
                NTSTATUS status = STATUS_PENDING;
                control_->startWrite(report.data(), report.size(), [&](NTSTATUS s, size_t) { status = s; });
                ASSERT_EQ(status, STATUS_SUCCESS);
                EXPECT_LE(tablet_->waitingTransfers(), 1u);
            }
        });
    }
    for (auto& t : writers)
        t.join();
    flooding = false;
    clock.join();

    for (uint8_t last : {uint8_t(0), uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(last));
        tablet_->setUnresponsive(true);
        ASSERT_EQ(write(*control_, command(0xEE, 10, 1, {last})), STATUS_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_LE(tablet_->waitingTransfers(), 1u);
        tablet_->setUnresponsive(false);
        kmdf::waitIdle();
        EXPECT_EQ(tablet_->mode(), last ? TABLET_MODE_ON : TABLET_MODE_OFF);
    }
    EXPECT_EQ(tablet_->peakTransfers(), 1u);
    EXPECT_LT(tablet_->controlRequests().size(), 200u) << "commands that came together were served together";
}

TEST_F(RouterThreads, UnplugDuringAModeSwitchWaitsForTheWorkItem)
{
    // The device's removal waits for the running work item, which ends when
    // its transfer times out; the work item goes with the device.
    tablet_->setUnresponsive(true);
    ASSERT_EQ(write(*control_, command(0xEE, 10, 1, {1})), STATUS_SUCCESS);
    while (tablet_->waitingTransfers() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    control_.reset();
    wintab_.reset();
    std::thread unplug([&] { hid_->unplug(device_); });
    // Let the removal reach its wait for the running work item, then end the transfer.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    machine::Clock::instance().advance(ROUTER_MODE_SWITCH_TIMEOUT_SECONDS * 1000);
    unplug.join();
    kmdf::waitIdle();
    EXPECT_TRUE(tablet_->featureReports().empty());
}

} // namespace
