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
#include "hid_stack_fixture.h"
#include "off_and_on.h"
#include <yarvotablet.h>
#include "standin/hid_minidriver.h"

namespace {

using machinetest::Bytes;
using machinetest::HidClassTest;

// Each model must report the shared vendor ID, its own product ID and its own pen packet length.
TEST(Tablet, ModelsCarryTheirOwnIdentifiersAndPacketLengths) {
    struct Row {
        machine::TabletModel model;
        uint16_t pid;
        size_t penLength;
    };
    for (const Row& row : {Row{machine::TabletModel::Digitizer15, YARVO_DIGITIZER15_PRODUCT_ID, 8},
                           Row{machine::TabletModel::TiltDigitizer, YARVO_TILT_DIGITIZER_PRODUCT_ID, 10}}) {
        machine::Tablet tablet(row.model);
        auto d = tablet.deviceDescriptor();
        // Bytes 8-9 and 10-11 of the device descriptor are read as little-endian 16-bit values,
        // the USB vendor and product fields.
        EXPECT_EQ(d[8] | (d[9] << 8), YARVO_USB_VENDOR_ID);
        EXPECT_EQ(d[10] | (d[11] << 8), row.pid);
        EXPECT_EQ(tablet.penPacketLength(), row.penLength);
        size_t got = 0;
        // A single 64-byte read is left pending on the interrupt endpoint; its callback records
        // how many bytes one pen packet filled.
        tablet.submitIn(machine::Tablet::kInterruptEndpoint, 64, [&](NTSTATUS s, const uint8_t*, size_t n) {
            EXPECT_EQ(s, STATUS_SUCCESS);
            got = n;
        });
        EXPECT_TRUE(tablet.playPen({}));
        EXPECT_EQ(got, row.penLength);
        // The one pending read was used up by the first packet, so the second has nowhere to go
        // and is counted as lost.
        EXPECT_FALSE(tablet.playPen({})) << "no read pending: lost";
        EXPECT_EQ(tablet.lostPackets(), 1u);
    }
}

TEST(Tablet, AnswersClassAndStringRequests) {
    machine::Tablet tablet(machine::TabletModel::TiltDigitizer);
    size_t n = 0;
    Bytes mode = {0x02, 0x04, 0x03, 0x41};
    // The four-byte report sent with this class request sets the tablet's mode to its last byte,
    // 0x41.
    EXPECT_EQ(tablet.controlTransfer({0x21, 0x09, 0x0302, 0, 4}, mode.data(), 4, 1000, &n), STATUS_SUCCESS);
    EXPECT_EQ(tablet.mode(), 0x41);
    Bytes buffer(8);
    // These two string requests turn driverMode on and then off; a third index the tablet does not
    // answer fails with STATUS_UNSUCCESSFUL.
    EXPECT_EQ(tablet.controlTransfer({0x80, 0x06, 0x0389, 0x0409, 8}, buffer.data(), 8, 1000, &n),
              STATUS_SUCCESS);
    EXPECT_TRUE(tablet.driverMode());
    EXPECT_EQ(tablet.controlTransfer({0x80, 0x06, 0x0390, 0x0409, 8}, buffer.data(), 8, 1000, &n),
              STATUS_SUCCESS);
    EXPECT_FALSE(tablet.driverMode());
    EXPECT_EQ(tablet.controlTransfer({0x80, 0x06, 0x0377, 0x0409, 8}, buffer.data(), 8, 1000, &n),
              STATUS_UNSUCCESSFUL);
    machine::Clock::instance().useManualTime(true);
    tablet.setUnresponsive(true);
    // The request that succeeded above times out once the tablet is unresponsive, and
    // featureReports still holds only the first one.
    EXPECT_EQ(tablet.controlTransfer({0x21, 0x09, 0x0302, 0, 4}, mode.data(), 4, 0, &n), STATUS_IO_TIMEOUT);
    EXPECT_EQ(tablet.featureReports().size(), 1u);
}

TEST_F(HidClassTest, InterfacesLookLikeWindows) {
    EXPECT_EQ(machine::hidBus(), &hid);
    // The path must start with the HID prefix built from VID, PID and collection number, and must
    // end with the instance suffix and an interface class GUID.
    EXPECT_EQ(vendor.path.rfind("\\\\?\\hid#vid_1234&pid_abcd&col01#7&", 0), 0u) << vendor.path;
    EXPECT_NE(vendor.path.find("&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"), std::string::npos);
    EXPECT_EQ(vendor.instanceId.rfind("HID\\VID_1234&PID_ABCD&COL01\\", 0), 0u);
    EXPECT_EQ(vendor.parentInstanceId, "USB\\VID_1234&PID_ABCD\\SER42");
    EXPECT_EQ(vendor.usagePage, 0xFF00);
    EXPECT_EQ(vendor.inputReportLength, 4);
    EXPECT_EQ(vendor.outputReportLength, 4);
    EXPECT_EQ(vendor.hardwareIds.at(0), "HID\\VID_1234&PID_ABCD&REV_0100&COL01");
    // After setup there are two arrival events, and the class already keeps kPendingReads reads
    // outstanding at the device.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(reads.size(), machine::HidClass::kPendingReads);
}

TEST_F(HidClassTest, ReportsGoByIdAndLength) {
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    struct Row {
        Bytes report;
        bool toHandle, toWindows, dropped;
    };
    // ID 5 with four bytes reaches the open handle, while the same ID a byte short is dropped. ID
    // 3 goes to Windows' own input, the keyboard collection checked at the end. ID 9 matches no
    // report and is dropped.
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
        // A report already buffered for the handle completes the read inside startRead. Otherwise
        // the read stays pending and is cancelled, so the next row starts with no read
        // outstanding.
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
        // Differences from the counts taken before delivery isolate each row's effect.
        EXPECT_EQ(hid.windowsInput().size() - windows, row.toWindows ? 1u : 0u);
        EXPECT_EQ(hid.droppedReports() - dropped, row.dropped ? 1u : 0u);
    }
    EXPECT_EQ(hid.windowsInput().back().collection, "keyboard");
}

// Every report handed up carries the real time it was handed up, so that
// its road can be measured: Windows' reports always, those of handles while
// they are recorded. Dropped reports are not handed up.
TEST_F(HidClassTest, ReportsHandedUpCarryTheirRealTime) {
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    // Delivered before recording starts, so handleInput must not show it even though the handle
    // buffers it.
    deliver({0x05, 9, 9, 9});
    hid.recordHandleInput(true);
    EXPECT_TRUE(hid.handleInput().empty()) << "recording starts afresh";
    // before and after bracket three deliveries in real microseconds. Of these, only the ID 5
    // report reaches the handle; the ID 3 report goes to Windows and the ID 9 report is dropped.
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
    // The Windows report was delivered after the handle's, so its time cannot be earlier.
    EXPECT_GE(windows.back().timeUs, handed[0].timeUs);
    EXPECT_LE(windows.back().timeUs, after);
    hid.recordHandleInput(false);
    deliver({0x05, 4, 5, 6});
    EXPECT_TRUE(hid.handleInput().empty());
    h->cancelIo();
}

TEST_F(HidClassTest, EachHandleBuffersAtMost32Reports) {
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    // 40 reports, each carrying its index in byte 1, arrive with no read pending, so all of them
    // queue for the handle.
    for (int i = 0; i < 40; ++i)
        deliver({0x05, uint8_t(i), 0, 0});
    std::vector<int> seen;
    // Reads are taken until one no longer completes at once; that last read is still pending, so
    // it is cancelled before leaving the loop.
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
    // With 32 buffers and 40 reports, the oldest eight (0 to 7) were discarded, leaving 8 through
    // 39.
    EXPECT_EQ(seen.front(), 8) << "the oldest were dropped";
    EXPECT_EQ(seen.back(), 39);
}

TEST_F(HidClassTest, SharingWritesAndSystemCollections) {
    std::unique_ptr<machine::HidHandle> a, b;
    // a takes read and write access but shares only reading.
    ASSERT_EQ(
        hid.open(vendor.path, machine::kHidAccessRead | machine::kHidAccessWrite, machine::kHidShareRead, a),
        STATUS_SUCCESS);
    // Asking for write access conflicts with a's read-only sharing.
    EXPECT_EQ(
        hid.open(vendor.path, machine::kHidAccessWrite, machine::kHidShareRead | machine::kHidShareWrite, b),
        STATUS_SHARING_VIOLATION);
    // Even a read-only open fails: it shares only reading, while a already holds write access.
    EXPECT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, b),
              STATUS_SHARING_VIOLATION);
    EXPECT_EQ(hid.open("\\\\?\\hid#nothing", 0, 0, b), STATUS_OBJECT_NAME_NOT_FOUND);
    // The device's second collection refuses an open for reading but accepts one that asks for no
    // access at all.
    EXPECT_EQ(hid.open(hid.interfacesOf(device)[1].path, machine::kHidAccessRead, 3, b),
              STATUS_ACCESS_DENIED);
    EXPECT_EQ(hid.open(hid.interfacesOf(device)[1].path, 0, 3, b), STATUS_SUCCESS);

    struct Row {
        Bytes report;
        NTSTATUS status;
    };
    // Writes complete inside startWrite. A four-byte ID 5 report succeeds, a three-byte one fails
    // its size, and ID 3, not a report of this collection, is an invalid parameter.
    for (const Row& row :
         {Row{{0x05, 1, 2, 3}, STATUS_SUCCESS}, Row{{0x05, 1, 2}, STATUS_INVALID_BUFFER_SIZE},
          Row{{0x03, 1, 2, 3}, STATUS_INVALID_PARAMETER}}) {
        NTSTATUS status = STATUS_PENDING;
        a->startWrite(row.report.data(), row.report.size(), [&](NTSTATUS s, size_t) { status = s; });
        EXPECT_EQ(status, row.status);
    }
    // Only the successful write reached the device.
    EXPECT_EQ(writes, std::vector<Bytes>{Bytes({0x05, 1, 2, 3})});
    Bytes small(3);
    NTSTATUS status = STATUS_PENDING;
    // A read buffer shorter than the collection's four-byte input report is refused at once.
    a->startRead(small.data(), small.size(), [&](NTSTATUS s, size_t) { status = s; });
    EXPECT_EQ(status, STATUS_INVALID_BUFFER_SIZE);
}

TEST_F(HidClassTest, UnplugEndsPendingReadsAndTellsListeners) {
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    Bytes buffer(4);
    NTSTATUS status = STATUS_PENDING;
    // Nothing is buffered, so the read pends.
    h->startRead(buffer.data(), 4, [&](NTSTATUS s, size_t) { status = s; });
    EXPECT_EQ(status, STATUS_PENDING);
    // Unplugging completes the pending read as not connected, takes the class's reads back from
    // the device and removes every interface.
    hid.unplug(device);
    EXPECT_EQ(status, STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(hid.interfaces().empty());
    // The two arrivals are now followed by two removals, the last marked by a leading '-'.
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back()[0], '-');
    // The handle outlives the device, but a new read on it fails at once.
    h->startRead(buffer.data(), 4, [&](NTSTATUS s, size_t) { status = s; });
    EXPECT_EQ(status, STATUS_DEVICE_NOT_CONNECTED);
    h.reset();
    hid.removeListener(cookie);
}

// Writes (and feature requests, which take the same way) pend while the
// class holds them: a cancel completes a held one, not a stuck one, which
// outlives its handle until released; a delay lets each go once the machine
// clock has moved past it.
TEST_F(HidClassTest, HeldWritesPendUntilReleased) {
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

    // While held, writes queue in the class and do not reach the device until the hold is lifted.
    hid.holdRequests(device, machine::HidClass::RequestHold::Held);
    Result kept, cancelled;
    write(kept);
    const machine::HidRequest second = write(cancelled);
    EXPECT_EQ(kept.status, STATUS_PENDING);
    EXPECT_TRUE(writes.empty());
    // Cancelling the second write by its HidRequest completes only that one; the first stays
    // queued.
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
    // Closing the handle with the stuck write still queued leaves it pending, and release still
    // sends it to the device.
    h.reset();
    EXPECT_EQ(stuck.status, STATUS_PENDING) << "neither the cancel nor the close ended it";
    hid.holdRequests(device, machine::HidClass::RequestHold::None);
    EXPECT_EQ(stuck.status, STATUS_SUCCESS);
    EXPECT_EQ(writes.size(), 2u);

    machine::Clock& clock = machine::Clock::instance();
    clock.useManualTime(true);
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessWrite, machine::kHidShareRead, h), STATUS_SUCCESS);
    // A delay of 100 ms on the manual clock: at 99 ms the write must still pend, and at 100 ms it
    // becomes due.
    hid.delayRequests(device, 100);
    Result delayed;
    write(delayed);
    clock.advance(99);
    machine::CompletionThread::instance().drain();
    EXPECT_EQ(delayed.status, STATUS_PENDING);
    clock.advance(1);
    // Completion happens on the completion thread, so draining repeats until the callback has run.
    while (delayed.status == STATUS_PENDING)
        machine::CompletionThread::instance().drain();
    EXPECT_EQ(writes.size(), 3u);
    hid.delayRequests(device, 0);

    // Unplugging fails what is still held.
    hid.holdRequests(device, machine::HidClass::RequestHold::Stuck);
    Result orphan;
    write(orphan);
    // With a stuck write still queued, unplugging completes it as not connected instead of sending
    // it.
    hid.unplug(device);
    EXPECT_EQ(orphan.status, STATUS_DEVICE_NOT_CONNECTED);
    h.reset();
    hid.removeListener(cookie);
    clock.useManualTime(false);
}

// A write the class holds (feature requests take the same way) ends with
// every way of cancelling it: by its name, by the handle's CancelIo and by
// the handle's close. A held one completes cancelled at once and never
// reaches the device; a stuck one stays pending and goes down once released.
// Another handle's request stays pending through all of it.
TEST_F(HidClassTest, EveryCancelEndsAHeldWriteOfItsHandle) {
    enum class Cancel { ByName, CancelIo, Close };
    struct Row {
        const char* name;
        Cancel cancel;
        machine::HidClass::RequestHold hold;
        NTSTATUS afterCancel;
        NTSTATUS afterRelease;
    };
    using Hold = machine::HidClass::RequestHold;
    const Row rows[] = {
        {"held, cancelled by name", Cancel::ByName, Hold::Held, STATUS_CANCELLED, STATUS_CANCELLED},
        {"held, CancelIo", Cancel::CancelIo, Hold::Held, STATUS_CANCELLED, STATUS_CANCELLED},
        {"held, handle closed", Cancel::Close, Hold::Held, STATUS_CANCELLED, STATUS_CANCELLED},
        {"stuck, cancelled by name", Cancel::ByName, Hold::Stuck, STATUS_PENDING, STATUS_SUCCESS},
        {"stuck, CancelIo", Cancel::CancelIo, Hold::Stuck, STATUS_PENDING, STATUS_SUCCESS},
        {"stuck, handle closed", Cancel::Close, Hold::Stuck, STATUS_PENDING, STATUS_SUCCESS},
    };
    struct Result {
        NTSTATUS status = STATUS_PENDING;
        int completions = 0;
    };
    const Bytes report = {0x05, 1, 2, 3};
    const uint32_t share = machine::kHidShareRead | machine::kHidShareWrite;
    // Each row opens two fresh handles that share both read and write, so both can write. Clearing
    // writes makes the final count cover this row only.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writes.clear();
        std::unique_ptr<machine::HidHandle> mine, other;
        ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessWrite, share, mine), STATUS_SUCCESS);
        ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessWrite, share, other), STATUS_SUCCESS);
        auto write = [&](machine::HidHandle& h, Result& r) {
            return h.startWrite(report.data(), report.size(), [&r](NTSTATUS s, size_t) {
                r.status = s;
                ++r.completions;
            });
        };
        hid.holdRequests(device, row.hold);
        Result mineResult, otherResult;
        const machine::HidRequest id = write(*mine, mineResult);
        write(*other, otherResult);
        // Both writes are queued at the class before anything is cancelled.
        ASSERT_EQ(hid.heldRequests(device), 2u);
        switch (row.cancel) {
        case Cancel::ByName:
            mine->cancel(id);
            break;
        case Cancel::CancelIo:
            mine->cancelIo();
            break;
        case Cancel::Close:
            // Destroying the handle closes it, the third way to cancel; other's write must survive
            // it.
            mine.reset();
            break;
        }
        EXPECT_EQ(mineResult.status, row.afterCancel);
        EXPECT_EQ(otherResult.status, STATUS_PENDING) << "another handle's write";
        EXPECT_TRUE(writes.empty());
        hid.holdRequests(device, Hold::None);
        EXPECT_EQ(mineResult.status, row.afterRelease);
        // Exactly one completion: a held write already cancelled must not complete again on
        // release.
        EXPECT_EQ(mineResult.completions, 1);
        EXPECT_EQ(otherResult.status, STATUS_SUCCESS);
        // Cancelled held writes never reach the device, which leaves only other's write. Stuck
        // ones are sent on release too, which makes two.
        EXPECT_EQ(writes.size(), row.afterRelease == STATUS_SUCCESS ? 2u : 1u);
    }
}

// A vendor collection with one report, ID 7, whose input, output or feature
// part (`mainItem`: 0x81, 0x91 or 0xB1) has `bytes` bytes and `bits` more bits.
Bytes oneReportDescriptor(uint8_t mainItem, uint16_t bytes, uint8_t bits) {
    // Report Count is a two-byte item (0x96), so the count is split into low and high bytes and
    // may reach 65,535.
    const uint8_t countLow = bytes & 0xFF;
    const uint8_t countHigh = bytes >> 8;
    Bytes d = {
        0x06, 0x00,     0xFF,                  // Usage Page (vendor 0xFF00)
        0x09, 0x01,                            // Usage (1)
        0xA1, 0x01,                            // Collection (Application)
        0x85, 0x07,                            // Report ID (7)
        0x15, 0x00,     0x26,      0xFF, 0x00, // Logical Minimum (0), Logical Maximum (255)
        0x75, 0x08,                            // Report Size (8)
        0x96, countLow, countHigh,             // Report Count (bytes)
        0x09, 0x01,     mainItem,  0x02,       // Usage (1), the main item (Data, Variable)
    };
    Bytes end;
    // Single-bit fields are appended only for a nonzero bits, so the report spans bytes*8+bits
    // bits after its ID byte.
    if (bits != 0)
        end = {
            0x75, 0x01,                 // Report Size (1)
            0x95, bits,                 // Report Count (bits)
            0x09, 0x01, mainItem, 0x02, // Usage (1), the main item (Data, Variable)
        };
    end.push_back(0xC0); // End Collection
    d.insert(d.end(), end.begin(), end.end());
    return d;
}

// Report lengths reach programs as HidP_GetCaps gives them: USHORTs that
// count the report ID byte. A report of 65,535 bytes in all keeps its full
// length and travels whole; a longer one, by a byte or a bit, makes the class
// refuse the device, whichever kind of report it is.
TEST_F(HidClassTest, ReportLengthsUpTo65535BytesWithTheIdAndNoLonger) {
    // The fixture's device is removed first, so each row's interfaces and events are its own.
    hid.unplug(device);
    events.clear();
    struct Row {
        const char* name;
        uint8_t mainItem;
        uint16_t bytes;
        uint8_t bits;
        bool accepted;
    };
    // 65,534 data bytes plus the ID byte make 65,535, the largest USHORT. One more bit rounds the
    // report up to 65,536 bytes, and so does one more byte, so both are refused.
    const Row rows[] = {
        {"input of 65,535 bytes", 0x81, 65534, 0, true},    {"input a bit longer", 0x81, 65534, 1, false},
        {"input of 65,536 bytes", 0x81, 65535, 0, false},   {"output of 65,535 bytes", 0x91, 65534, 0, true},
        {"output of 65,536 bytes", 0x91, 65535, 0, false},  {"feature of 65,535 bytes", 0xB1, 65534, 0, true},
        {"feature of 65,536 bytes", 0xB1, 65535, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes descriptor = oneReportDescriptor(row.mainItem, row.bytes, row.bits);
        int longDevice = 0;
        // longDevice receives the new device's number when the class accepts the descriptor.
        const NTSTATUS status = hid.plugIn(usb, loader(&descriptor), &longDevice);
        if (!row.accepted) {
            EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
            EXPECT_TRUE(hid.interfaces().empty());
            EXPECT_TRUE(events.empty()) << "no collection arrived";
            EXPECT_TRUE(reads.empty());
            continue;
        }
        ASSERT_EQ(status, STATUS_SUCCESS);
        const machine::HidInterfaceInfo info = hid.interfacesOf(longDevice).at(0);
        // Picks the length field for the kind of report this row declares.
        const uint16_t length = row.mainItem == 0x81   ? info.inputReportLength
                                : row.mainItem == 0x91 ? info.outputReportLength
                                                       : info.featureReportLength;
        EXPECT_EQ(length, 65535u);
        Bytes whole(65535);
        // The report ID 7 goes first and a marker byte goes last, so comparing whole buffers shows
        // the report arrived intact to its end.
        whole[0] = 0x07;
        whole.back() = 0xA5;
        std::unique_ptr<machine::HidHandle> h;
        ASSERT_EQ(hid.open(info.path, machine::kHidAccessRead | machine::kHidAccessWrite, 0, h),
                  STATUS_SUCCESS);
        // Input goes from the device to the handle through deliver and a read, and output goes
        // from the handle to the device through a write. Feature reports are checked only for
        // their length.
        if (row.mainItem == 0x81) {
            deliver(whole);
            Bytes buffer(65535);
            size_t got = 0;
            h->startRead(buffer.data(), buffer.size(),
                         [&](NTSTATUS s, size_t n) { got = NT_SUCCESS(s) ? n : 0; });
            EXPECT_EQ(got, 65535u);
            EXPECT_EQ(buffer, whole);
        } else if (row.mainItem == 0x91) {
            writes.clear();
            NTSTATUS written = STATUS_PENDING;
            h->startWrite(whole.data(), whole.size(), [&](NTSTATUS s, size_t) { written = s; });
            EXPECT_EQ(written, STATUS_SUCCESS);
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0], whole);
        }
        // Each row leaves nothing behind: its handle is closed, its device unplugged and its
        // events cleared.
        h.reset();
        hid.unplug(longDevice);
        events.clear();
    }
}

// The class reads from the device only while it is started and in D0: stop
// and power-down cancel its reads (the minidriver completes them cancelled)
// and send none until start or power-up; removal cancels them first too.
TEST_F(HidClassTest, StopPowerDownAndRemovalCancelTheClassReads) {
    std::unique_ptr<machine::HidHandle> h;
    ASSERT_EQ(hid.open(vendor.path, machine::kHidAccessRead, machine::kHidShareRead, h), STATUS_SUCCESS);
    // Each row is one way of turning the device off and back on, run against the same open handle.
    for (const auto& row : machinetest::offAndOnRows()) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(reads.size(), machine::HidClass::kPendingReads);
        ASSERT_EQ(row.off(hid, device), STATUS_SUCCESS);
        EXPECT_TRUE(reads.empty()) << "the class's reads were cancelled";
        // Holding and releasing reads while the device is off must not send it any reads.
        hid.holdReads(device, true);
        hid.holdReads(device, false);
        EXPECT_TRUE(reads.empty()) << "no read while the device is off";
        // Turning the device back on must restore the full set of class reads, and a report
        // delivered then reaches the open handle.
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
    // readsAtRemove counts the class reads still at the device when it is removed; zero means
    // unplug cancelled them first.
    EXPECT_EQ(readsAtRemove, 0u) << "the class cancels its reads before the device goes";
    hid.removeListener(cookie);
}

} // namespace
