// The simulated tablet and the HID class, the latter over a stand-in stack
// of the test's own (no framework): routing, bounded handle buffers, sharing,
// paths and removal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>

#include "machine/clock.h"
#include "machine/hid_class.h"
#include "machine/io_completion.h"
#include "machine/tablet.h"
#include "off_and_on.h"
#include <padrelay.h>
#include "standin/hid_minidriver.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Tablet, ModelsCarryTheirOwnIdentifiersAndPacketLengths)
{
    struct Row {
        machine::TabletModel model;
        uint16_t pid;
        size_t penLength;
    };
    for (const Row& row : {Row{machine::TabletModel::Digitizer15, YARVO_DIGITIZER15_PRODUCT_ID, 8},
                           Row{machine::TabletModel::TiltDigitizer, YARVO_TILT_DIGITIZER_PRODUCT_ID, 10}}) {
        machine::Tablet tablet(row.model);
        auto d = tablet.deviceDescriptor();
        EXPECT_EQ(d[8] | (d[9] << 8), YARVO_USB_VENDOR_ID);
        EXPECT_EQ(d[10] | (d[11] << 8), row.pid);
        EXPECT_EQ(tablet.penPacketLength(), row.penLength);
        size_t got = 0;
        tablet.submitIn(machine::Tablet::kInterruptEndpoint, 64, [&](NTSTATUS s, const uint8_t*, size_t n) {
            EXPECT_EQ(s, STATUS_SUCCESS);
            got = n;
        });
        EXPECT_TRUE(tablet.playPen({}));
        EXPECT_EQ(got, row.penLength);
        EXPECT_FALSE(tablet.playPen({})) << "no read pending: lost";
        EXPECT_EQ(tablet.lostPackets(), 1u);
    }
}

TEST(Tablet, AnswersClassAndStringRequests)
{
    machine::Tablet tablet(machine::TabletModel::TiltDigitizer);
    size_t n = 0;
    Bytes mode = {0x02, 0x04, 0x03, 0x41};
    EXPECT_EQ(tablet.controlTransfer({0x21, 0x09, 0x0302, 0, 4}, mode.data(), 4, 1000, &n), STATUS_SUCCESS);
    EXPECT_EQ(tablet.mode(), 0x41);
    Bytes buffer(8);
    EXPECT_EQ(tablet.controlTransfer({0x80, 0x06, 0x0389, 0x0409, 8}, buffer.data(), 8, 1000, &n), STATUS_SUCCESS);
    EXPECT_TRUE(tablet.driverMode());
    EXPECT_EQ(tablet.controlTransfer({0x80, 0x06, 0x0390, 0x0409, 8}, buffer.data(), 8, 1000, &n), STATUS_SUCCESS);
    EXPECT_FALSE(tablet.driverMode());
    EXPECT_EQ(tablet.controlTransfer({0x80, 0x06, 0x0377, 0x0409, 8}, buffer.data(), 8, 1000, &n),
              STATUS_UNSUCCESSFUL);
    machine::Clock::instance().useManualTime(true);
    tablet.setUnresponsive(true);
    EXPECT_EQ(tablet.controlTransfer({0x21, 0x09, 0x0302, 0, 4}, mode.data(), 4, 0, &n), STATUS_IO_TIMEOUT);
    EXPECT_EQ(tablet.featureReports().size(), 1u);
}

// A stack whose minidriver declares one vendor collection (input and output
// report 5, 4 bytes) and one keyboard collection (report 3, 2 bytes), and
// keeps reads until the test answers them or their sender cancels them.
const Bytes kDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x03,
    0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0, 0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x03, 0x05,
    0x07, 0x19, 0x00, 0x29, 0xFF, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0xC0,
};

struct FakeStack : standin::DeviceStack {
    struct Read {
        uint8_t* buffer;
        size_t length;
        standin::IoCompletion done;
        std::shared_ptr<standin::IoCancel> cancel;
    };
    std::deque<Read>* reads;
    std::vector<Bytes>* writes;
    size_t* readsAtRemove;
    NTSTATUS start() override { return STATUS_SUCCESS; }
    NTSTATUS stop() override { return STATUS_SUCCESS; }
    NTSTATUS setPowerD0(bool) override { return STATUS_SUCCESS; }
    void remove() override
    {
        *readsAtRemove = reads->size();
        auto pending = std::move(*reads);
        reads->clear();
        for (auto& r : pending)
            r.done(STATUS_CANCELLED, 0);
    }
    void internalDeviceControl(uint32_t code, void*, size_t, void* userBuffer, size_t outputLength,
                               standin::IoCompletion done, std::shared_ptr<standin::IoCancel> cancel) override
    {
        switch (code) {
        case IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
            HID_DESCRIPTOR d{9, 0x21, 0x0111, 0, 1, {{0x22, uint16_t(kDescriptor.size())}}};
            std::memcpy(userBuffer, &d, sizeof d);
            return done(STATUS_SUCCESS, sizeof d);
        }
        case IOCTL_HID_GET_REPORT_DESCRIPTOR:
            std::memcpy(userBuffer, kDescriptor.data(), kDescriptor.size());
            return done(STATUS_SUCCESS, kDescriptor.size());
        case IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
            HID_DEVICE_ATTRIBUTES a{sizeof a, 0x1234, 0xABCD, 0x0100, {}};
            std::memcpy(userBuffer, &a, sizeof a);
            return done(STATUS_SUCCESS, sizeof a);
        }
        case IOCTL_HID_READ_REPORT:
            if (cancel && !cancel->setRoutine([this, token = cancel.get()] { cancelRead(token); }))
                return done(STATUS_CANCELLED, 0);
            reads->push_back(Read{static_cast<uint8_t*>(userBuffer), outputLength, std::move(done), cancel});
            return;
        case IOCTL_HID_WRITE_REPORT: {
            auto* p = static_cast<HID_XFER_PACKET*>(userBuffer);
            writes->push_back(Bytes(p->reportBuffer, p->reportBuffer + p->reportBufferLen));
            return done(STATUS_SUCCESS, p->reportBufferLen);
        }
        default:
            return done(STATUS_NOT_SUPPORTED, 0);
        }
    }
    void cancelRead(const standin::IoCancel* token)
    {
        for (auto it = reads->begin(); it != reads->end(); ++it) {
            if (it->cancel.get() == token) {
                auto done = std::move(it->done);
                reads->erase(it);
                done(STATUS_CANCELLED, 0);
                return;
            }
        }
    }
};

class HidClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto loader = [this](standin::UsbDevice&, std::unique_ptr<standin::DeviceStack>& stack) {
            auto s = std::make_unique<FakeStack>();
            s->reads = &reads;
            s->writes = &writes;
            s->readsAtRemove = &readsAtRemove;
            stack = std::move(s);
            return STATUS_SUCCESS;
        };
        cookie = hid.addListener([this](const machine::HidInterfaceInfo& info, bool arrived) {
            events.push_back((arrived ? "+" : "-") + info.path);
        });
        ASSERT_EQ(hid.plugIn(usb, loader, &device), STATUS_SUCCESS);
        ASSERT_EQ(hid.interfacesOf(device).size(), 2u);
        vendor = hid.interfacesOf(device)[0];
    }

    // Answers the oldest read the HID class keeps down the stack.
    void deliver(const Bytes& report)
    {
        ASSERT_FALSE(reads.empty());
        auto r = std::move(reads.front());
        reads.pop_front();
        if (r.cancel)
            r.cancel->clearRoutine();
        std::memcpy(r.buffer, report.data(), report.size());
        r.done(STATUS_SUCCESS, report.size());
    }

    std::deque<FakeStack::Read> reads;
    std::vector<Bytes> writes;
    size_t readsAtRemove = 0;
    std::vector<std::string> events;
    machine::Tablet usb{machine::TabletModel::Digitizer15, "SER42"};
    machine::HidClass hid;
    int device = 0;
    int cookie = 0;
    machine::HidInterfaceInfo vendor;
};

TEST_F(HidClassTest, InterfacesLookLikeWindows)
{
    EXPECT_EQ(machine::hidBus(), &hid);
    EXPECT_EQ(vendor.path.rfind("\\\\?\\hid#vid_1234&pid_abcd&col01#7&", 0), 0u) << vendor.path;
    EXPECT_NE(vendor.path.find("&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"), std::string::npos);
    EXPECT_EQ(vendor.instanceId.rfind("HID\\VID_1234&PID_ABCD&COL01\\", 0), 0u);
    EXPECT_EQ(vendor.parentInstanceId, "USB\\VID_1234&PID_ABCD\\SER42");
    EXPECT_EQ(vendor.usagePage, 0xFF00);
    EXPECT_EQ(vendor.inputReportLength, 4);
    EXPECT_EQ(vendor.outputReportLength, 4);
    EXPECT_EQ(vendor.hardwareIds.at(0), "HID\\VID_1234&PID_ABCD&REV_0100&COL01");
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(reads.size(), machine::HidClass::kPendingReads);
}

TEST_F(HidClassTest, ReportsGoByIdAndLength)
{
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    struct Row {
        Bytes report;
        bool toHandle, toWindows, dropped;
    };
    const Row rows[] = {
        {{0x05, 1, 2, 3}, true, false, false},
        {{0x05, 1, 2}, false, false, true},
        {{0x03, 0x04}, false, true, false},
        {{0x09, 1, 2, 3}, false, false, true},
    };
    for (const Row& row : rows) {
        const auto dropped = hid.droppedReports();
        const auto windows = hid.windowsInput().size();
        deliver(row.report);
        Bytes buffer(4);
        bool got = false;
        size_t length = 0;
        h->startRead(buffer.data(), 4, [&](NTSTATUS s, size_t n) {
            got = s == STATUS_SUCCESS;
            length = n;
        });
        if (!got)
            h->cancelIo();
        EXPECT_EQ(got, row.toHandle);
        if (got) {
            EXPECT_EQ(length, 4u);
        }
        EXPECT_EQ(hid.windowsInput().size() - windows, row.toWindows ? 1u : 0u);
        EXPECT_EQ(hid.droppedReports() - dropped, row.dropped ? 1u : 0u);
    }
    EXPECT_EQ(hid.windowsInput().back().collection, "keyboard");
}

// Every report handed up carries the real time it was handed up, so that
// its road can be measured: Windows' reports always, those of handles while
// they are recorded. Dropped reports are not handed up.
TEST_F(HidClassTest, ReportsHandedUpCarryTheirRealTime)
{
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    deliver({0x05, 9, 9, 9});
    hid.recordHandleInput(true);
    EXPECT_TRUE(hid.handleInput().empty()) << "recording starts afresh";
    const uint64_t before = machine::Clock::realTimeUs();
    deliver({0x05, 1, 2, 3});
    deliver({0x03, 0x04});
    deliver({0x09, 1, 2, 3});
    const uint64_t after = machine::Clock::realTimeUs();
    const auto handed = hid.handleInput();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].usagePage, 0xFF00);
    EXPECT_EQ(handed[0].report, (Bytes{0x05, 1, 2, 3}));
    EXPECT_GE(handed[0].timeUs, before);
    EXPECT_LE(handed[0].timeUs, after);
    const auto windows = hid.windowsInput();
    ASSERT_FALSE(windows.empty());
    EXPECT_GE(windows.back().timeUs, handed[0].timeUs);
    EXPECT_LE(windows.back().timeUs, after);
    hid.recordHandleInput(false);
    deliver({0x05, 4, 5, 6});
    EXPECT_TRUE(hid.handleInput().empty());
    h->cancelIo();
}

TEST_F(HidClassTest, EachHandleBuffersAtMost32Reports)
{
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    for (int i = 0; i < 40; ++i)
        deliver({0x05, uint8_t(i), 0, 0});
    std::vector<int> seen;
    for (;;) {
        Bytes buffer(4);
        bool got = false;
        h->startRead(buffer.data(), 4, [&](NTSTATUS, size_t) { got = true; });
        if (!got) {
            h->cancelIo();
            break;
        }
        seen.push_back(buffer[1]);
    }
    ASSERT_EQ(seen.size(), machine::HidClass::kHandleInputBuffers);
    EXPECT_EQ(seen.front(), 8) << "the oldest were dropped";
    EXPECT_EQ(seen.back(), 39);
}

TEST_F(HidClassTest, SharingWritesAndSystemCollections)
{
    std::unique_ptr<machine::HidHandle> a, b;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead | machine::kHidAccessWrite, machine::kHidShareRead, a),
              STATUS_SUCCESS);
    EXPECT_EQ(hid.open(vendor.path, machine::kHidAccessWrite, machine::kHidShareRead | machine::kHidShareWrite, b),
              STATUS_SHARING_VIOLATION);
    EXPECT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, b), STATUS_SHARING_VIOLATION);
    EXPECT_EQ(hid.open("\\\\?\\hid#nothing", 0, 0, b), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(hid.open(hid.interfacesOf(device)[1].path, machine::kHidAccessRead, 3, b), STATUS_ACCESS_DENIED);
    EXPECT_EQ(hid.open(hid.interfacesOf(device)[1].path, 0, 3, b), STATUS_SUCCESS);

    struct Row {
        Bytes report;
        NTSTATUS status;
    };
    for (const Row& row : {Row{{0x05, 1, 2, 3}, STATUS_SUCCESS}, Row{{0x05, 1, 2}, STATUS_INVALID_BUFFER_SIZE},
                           Row{{0x03, 1, 2, 3}, STATUS_INVALID_PARAMETER}}) {
        NTSTATUS status = STATUS_PENDING;
        a->startWrite(row.report.data(), row.report.size(), [&](NTSTATUS s, size_t) { status = s; });
        EXPECT_EQ(status, row.status);
    }
    EXPECT_EQ(writes, std::vector<Bytes>{Bytes({0x05, 1, 2, 3})});
    Bytes small(3);
    NTSTATUS status = STATUS_PENDING;
    a->startRead(small.data(), small.size(), [&](NTSTATUS s, size_t) { status = s; });
    EXPECT_EQ(status, STATUS_INVALID_BUFFER_SIZE);
}

TEST_F(HidClassTest, UnplugEndsPendingReadsAndTellsListeners)
{
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    Bytes buffer(4);
    NTSTATUS status = STATUS_PENDING;
    h->startRead(buffer.data(), 4, [&](NTSTATUS s, size_t) { status = s; });
    EXPECT_EQ(status, STATUS_PENDING);
    hid.unplug(device);
    EXPECT_EQ(status, STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(hid.interfaces().empty());
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back()[0], '-');
    h->startRead(buffer.data(), 4, [&](NTSTATUS s, size_t) { status = s; });
    EXPECT_EQ(status, STATUS_DEVICE_NOT_CONNECTED);
    h.reset();
    hid.removeListener(cookie);
}

// Writes (and feature requests, which take the same way) pend while the
// class holds them: a cancel completes a held one, not a stuck one, which
// outlives its handle until released; a delay lets each go once the machine
// clock has moved past it.
TEST_F(HidClassTest, HeldWritesPendUntilReleased)
{
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessWrite, machine::kHidShareRead, h), STATUS_SUCCESS);
    const Bytes report = {0x05, 1, 2, 3};
    struct Result { // the delayed write completes on the machine's completion thread
        std::atomic<NTSTATUS> status{STATUS_PENDING};
        std::atomic<size_t> bytes{0};
    };
    auto write = [&](Result& r) {
        return h->startWrite(report.data(), report.size(), [&r](NTSTATUS s, size_t n) {
            r.status = s;
            r.bytes = n;
        });
    };

    hid.holdRequests(device, machine::HidClass::RequestHold::Held);
    Result kept, cancelled;
    write(kept);
    const machine::HidRequest second = write(cancelled);
    EXPECT_EQ(kept.status, STATUS_PENDING);
    EXPECT_TRUE(writes.empty());
    h->cancel(second);
    EXPECT_EQ(cancelled.status, STATUS_CANCELLED);
    hid.holdRequests(device, machine::HidClass::RequestHold::None);
    EXPECT_EQ(kept.status, STATUS_SUCCESS);
    EXPECT_EQ(kept.bytes, 4u);
    EXPECT_EQ(writes.size(), 1u);

    hid.holdRequests(device, machine::HidClass::RequestHold::Stuck);
    Result stuck;
    const machine::HidRequest id = write(stuck);
    h->cancel(id);
    h.reset();
    EXPECT_EQ(stuck.status, STATUS_PENDING) << "neither the cancel nor the close ended it";
    hid.holdRequests(device, machine::HidClass::RequestHold::None);
    EXPECT_EQ(stuck.status, STATUS_SUCCESS);
    EXPECT_EQ(writes.size(), 2u);

    machine::Clock& clock = machine::Clock::instance();
    clock.useManualTime(true);
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessWrite, machine::kHidShareRead, h), STATUS_SUCCESS);
    hid.delayRequests(device, 100);
    Result delayed;
    write(delayed);
    clock.advance(99);
    machine::CompletionThread::instance().drain();
    EXPECT_EQ(delayed.status, STATUS_PENDING);
    clock.advance(1);
    while (delayed.status == STATUS_PENDING)
        machine::CompletionThread::instance().drain();
    EXPECT_EQ(writes.size(), 3u);
    hid.delayRequests(device, 0);

    // Unplugging fails what is still held.
    hid.holdRequests(device, machine::HidClass::RequestHold::Stuck);
    Result orphan;
    write(orphan);
    hid.unplug(device);
    EXPECT_EQ(orphan.status, STATUS_DEVICE_NOT_CONNECTED);
    h.reset();
    hid.removeListener(cookie);
    clock.useManualTime(false);
}

// The class reads from the device only while it is started and in D0: stop
// and power-down cancel its reads (the minidriver completes them cancelled)
// and send none until start or power-up; removal cancels them first too.
TEST_F(HidClassTest, StopPowerDownAndRemovalCancelTheClassReads)
{
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    for (const auto& row : machinetest::offAndOnRows()) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(reads.size(), machine::HidClass::kPendingReads);
        ASSERT_EQ(row.off(hid, device), STATUS_SUCCESS);
        EXPECT_TRUE(reads.empty()) << "the class's reads were cancelled";
        hid.holdReads(device, true);
        hid.holdReads(device, false);
        EXPECT_TRUE(reads.empty()) << "no read while the device is off";
        ASSERT_EQ(row.on(hid, device), STATUS_SUCCESS);
        EXPECT_EQ(reads.size(), machine::HidClass::kPendingReads);
        deliver({0x05, 7, 8, 9});
        Bytes buffer(4);
        NTSTATUS status = STATUS_PENDING;
        h->startRead(buffer.data(), 4, [&](NTSTATUS s, size_t) { status = s; });
        EXPECT_EQ(status, STATUS_SUCCESS);
        EXPECT_EQ(buffer, Bytes({0x05, 7, 8, 9}));
    }
    h.reset();
    hid.unplug(device);
    EXPECT_EQ(readsAtRemove, 0u) << "the class cancels its reads before the device goes";
    hid.removeListener(cookie);
}

} // namespace
