// Files on HID collections, the HidD_/HidP_ calls, SetupAPI and the
// configuration manager, over a fake HID bus.
#include "fake_hid_bus.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <hidclass.h>
#include <hidsdi.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <machine/io_completion.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One overlapped read's own manual-reset event, OVERLAPPED and buffer; the
// event goes with it.
struct OverlappedRead {
    // The constructor body runs after the member initialisers, so the event already exists when it
    // is tied to the OVERLAPPED; the test waits on it to see the read complete.
    OverlappedRead() { ov.hEvent = event; }
    // Only the event is closed here; the file handle belongs to the test. Copying is deleted
    // because two copies would close the same event handle twice.
    ~OverlappedRead() { CloseHandle(event); }
    OverlappedRead(const OverlappedRead&) = delete;
    OverlappedRead& operator=(const OverlappedRead&) = delete;

    // The event is manual-reset and starts unsignalled, so it stays set once the read completes
    // and a later wait still sees it.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED ov{};
    // 17 bytes is the collection's input report length (InputReportByteLength in the capabilities
    // test), the smallest buffer a read accepts.
    BYTE buffer[17] = {};
};

// Each test gets a fresh FakeHidBus with the test collections, installed as the machine's HID bus,
// so CreateFileA on a collection path reaches it.
class HidFileTest : public ::testing::Test {
  protected:
    // The collections are added before the bus is installed, so the machine never sees it without
    // them.
    void SetUp() override {
        addTestCollections(bus);
        machine::setHidBus(&bus);
    }
    // The completion thread is shared by the whole process. A test that fails between hold(true)
    // and hold(false) would leave it held, so the hold is lifted before draining; the bus is
    // detached only after queued completions have run.
    void TearDown() override {
        completions.hold(false);
        completions.drain();
        machine::setHidBus(nullptr);
    }

    // Defaults are read/write, read-only sharing and overlapped I/O on collection 0. Because the
    // default shares only reading, a second default open fails with a sharing violation. On
    // failure it returns INVALID_HANDLE_VALUE with the last error set.
    HANDLE openControl(DWORD access = GENERIC_READ | GENERIC_WRITE, DWORD share = FILE_SHARE_READ,
                       DWORD flags = FILE_FLAG_OVERLAPPED) {
        return CreateFileA(bus.collections[0].path.c_str(), access, share, nullptr, OPEN_EXISTING, flags,
                           nullptr);
    }

    FakeHidBus bus;
    // This is a singleton, so a hold or a queued completion outlives the test that made it unless
    // TearDown clears it.
    machine::CompletionThread& completions = machine::CompletionThread::instance();
};

TEST_F(HidFileTest, PendingReadCompletesWithItsEventAndTheFileSignalledWhenAReportArrives) {
    HANDLE file = openControl();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The auto-reset event starts signalled, so WAIT_TIMEOUT at the next check proves that
    // starting the read reset it; a stale signal would otherwise look like a completion.
    HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr); // set before: the read must reset it
    OVERLAPPED ov{};
    ov.hEvent = event;
    BYTE buffer[17] = {};
    DWORD read = 99;
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &read, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    // HasOverlappedIoCompleted reads ov.Internal, which must still hold the pending status.
    EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // The file handle is a waitable object too, and it stays unsignalled while its read pends.
    EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_TIMEOUT);
    // With bWait FALSE a pending request gives ERROR_IO_INCOMPLETE instead of blocking.
    EXPECT_FALSE(GetOverlappedResult(file, &ov, &read, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));

    // This is a full-length report matching the 17-byte buffer; only its first two bytes are
    // checked afterwards.
    std::vector<uint8_t> report(17, 0);
    report[0] = 0xEE;
    report[1] = 0x01;
    ASSERT_EQ(bus.deliver(0, report), 1);

    EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_OBJECT_0);
    // This zero-time wait takes the auto-reset event's signal. GetOverlappedResult below therefore
    // returns through the completed OVERLAPPED rather than through the event.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetOverlappedResult(file, &ov, &read, TRUE));
    EXPECT_EQ(read, 17u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(buffer[1], 0x01);
    CloseHandle(event);
    CloseHandle(file);
}

// A cancelled or closed handle's read completes later, on the machine's
// completion thread: while that thread is held, nothing of it has happened.
TEST_F(HidFileTest, CancelledReadCompletesLaterWithOperationAborted) {
    // These are the four ways to end a pending read. SCOPED_TRACE prints the enum's index, 0 to 3,
    // on failure.
    enum class How { CancelIo, CancelIoExAll, CancelIoExOne, CloseHandle };
    for (How how : {How::CancelIo, How::CancelIoExAll, How::CancelIoExOne, How::CloseHandle}) {
        SCOPED_TRACE(static_cast<int>(how));
        HANDLE file = openControl();
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // It is declared inside the loop, so each round gets a new event, and that event is closed
        // when the round ends.
        OverlappedRead read;
        OVERLAPPED& ov = read.ov;
        ASSERT_FALSE(ReadFile(file, read.buffer, sizeof read.buffer, nullptr, &ov));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        // The hold comes after the read is pending and before the cancel, so the cancel's
        // completion is queued but not yet run.
        completions.hold(true);
        switch (how) {
        case How::CancelIo:
            EXPECT_TRUE(CancelIo(file));
            break;
        case How::CancelIoExAll:
            EXPECT_TRUE(CancelIoEx(file, nullptr));
            break;
        case How::CancelIoExOne:
            EXPECT_TRUE(CancelIoEx(file, &ov));
            break;
        case How::CloseHandle:
            EXPECT_TRUE(CloseHandle(file));
            break;
        }
        EXPECT_EQ(bus.pendingReads(), 0u) << "the bus has let go of the read";
        EXPECT_FALSE(HasOverlappedIoCompleted(&ov)) << "but its completion is still to come";
        EXPECT_EQ(WaitForSingleObject(read.event, 0), WAIT_TIMEOUT);
        completions.hold(false);
        EXPECT_EQ(WaitForSingleObject(read.event, INFINITE), WAIT_OBJECT_0);
        // The OVERLAPPED carries the NTSTATUS STATUS_CANCELLED; GetOverlappedResult turns that
        // into ERROR_OPERATION_ABORTED.
        EXPECT_EQ(static_cast<NTSTATUS>(ov.Internal), STATUS_CANCELLED);
        // After CloseHandle the handle can no longer be passed to GetOverlappedResult, so the
        // event and ov.Internal are the only checks, and the file is not closed a second time.
        if (how != How::CloseHandle) {
            // bytes starts at 1 to show that the call writes 0.
            DWORD bytes = 1;
            EXPECT_FALSE(GetOverlappedResult(file, &ov, &bytes, TRUE));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
            EXPECT_EQ(bytes, 0u);
            // Nothing is left to cancel for this OVERLAPPED.
            EXPECT_FALSE(CancelIoEx(file, &ov));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
            CloseHandle(file);
        }
    }
}

// A cancel that comes while the read is being started, before the system
// knows the bus's name for it, still cancels it.
TEST_F(HidFileTest, CancelWhileTheReadStartsIsNotLost) {
    HANDLE file = openControl();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    OverlappedRead read;
    OVERLAPPED& ov = read.ov;
    BOOL cancelled = FALSE;
    // The bus calls this hook while ReadFile is starting the read, so CancelIoEx runs before
    // ReadFile has returned. The hook captures file and ov by reference, and both outlive it.
    bus.whileStartingRead = [&] { cancelled = CancelIoEx(file, &ov); };
    completions.hold(true);
    ASSERT_FALSE(ReadFile(file, read.buffer, sizeof read.buffer, nullptr, &ov));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    // The hook is cleared before its captured locals go out of scope, and so that no later read
    // calls it.
    bus.whileStartingRead = nullptr;
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(bus.pendingReads(), 0u) << "the bus has let go of the read";
    completions.hold(false);
    // The 10-second bound makes a lost cancel fail the test instead of hanging it.
    ASSERT_EQ(WaitForSingleObject(read.event, 10000), WAIT_OBJECT_0);
    DWORD bytes = 99;
    // bWait is FALSE because the event is already signalled; the result must come from the
    // recorded status.
    EXPECT_FALSE(GetOverlappedResult(file, &ov, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(bus.pendingReads(), 0u);
    CloseHandle(file);
}

// CancelIo cancels only the calling thread's I/O on the handle, CancelIoEx
// with an OVERLAPPED only that request, CancelIoEx without one all of them.
TEST_F(HidFileTest, EachCancelReachesOnlyItsRequests) {
    HANDLE file = openControl();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Each read has its own event and OVERLAPPED, so cancelling one can be told apart from
    // cancelling the others.
    OverlappedRead reads[3]; // two of this thread, one of another
    auto start = [&](OverlappedRead& r) {
        EXPECT_FALSE(ReadFile(file, r.buffer, sizeof r.buffer, nullptr, &r.ov));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    };
    start(reads[0]);
    start(reads[1]);
    std::thread([&] { start(reads[2]); }).join();
    // This drains the completion thread before looking at each read, so queued cancel completions
    // have run. A read counts only if it completed with STATUS_CANCELLED, so a read still pending
    // shows false.
    auto aborted = [&] {
        std::vector<bool> out;
        for (OverlappedRead& r : reads) {
            completions.drain();
            out.push_back(HasOverlappedIoCompleted(&r.ov) &&
                          static_cast<NTSTATUS>(r.ov.Internal) == STATUS_CANCELLED);
        }
        return out;
    };
    EXPECT_TRUE(CancelIoEx(file, &reads[1].ov));
    EXPECT_EQ(aborted(), (std::vector<bool>{false, true, false}));
    // reads[1] is already done, so CancelIo finishes only reads[0], the other read of this thread.
    EXPECT_TRUE(CancelIo(file));
    EXPECT_EQ(aborted(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(bus.pendingReads(), 1u) << "the other thread's read";
    EXPECT_TRUE(CancelIoEx(file, nullptr));
    EXPECT_EQ(aborted(), (std::vector<bool>{true, true, true}));
    // No request is left on the handle, so a second cancel of everything finds nothing and fails.
    EXPECT_FALSE(CancelIoEx(file, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    CloseHandle(file);
}

// Writes and feature requests pend while the bus holds them, and complete
// when it lets them go.
TEST_F(HidFileTest, WritesAndFeatureRequestsCanPend) {
    HANDLE file = openControl();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    bus.holdRequests = true;
    // Each entry has a trace name, a starter that issues the overlapped request on a caller's
    // buffer, and the byte count GetOverlappedResult must report.
    struct Request {
        const char* name;
        std::function<BOOL(OVERLAPPED*, BYTE*)> start;
        DWORD bytes;
    };
    const Request requests[] = {
        {"write", [&](OVERLAPPED* ov, BYTE* b) { return WriteFile(file, b, 17, nullptr, ov); }, 17},
        {"get feature",
         [&](OVERLAPPED* ov, BYTE* b) {
             // The first byte selects the feature report; the capabilities test shows this one is
             // returned in 3 bytes.
             b[0] = 0x09;
             return DeviceIoControl(file, IOCTL_HID_GET_FEATURE, b, 3, b, 3, nullptr, ov);
         },
         3},
        {"set feature",
         [&](OVERLAPPED* ov, BYTE* b) {
             b[0] = 0x0B;
             // There is no output buffer, so the expected count is 0.
             return DeviceIoControl(file, IOCTL_HID_SET_FEATURE, b, 2, nullptr, 0, nullptr, ov);
         },
         0},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        // This is set again on every round so each request is held from its start.
        bus.holdRequests = true;
        BYTE buffer[17] = {};
        OVERLAPPED ov{};
        // The event starts signalled, so WAIT_TIMEOUT below proves that starting the request reset
        // it.
        ov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        EXPECT_FALSE(r.start(&ov, buffer));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_TIMEOUT);
        EXPECT_EQ(bus.heldRequests(), 1u);
        // This lets the held request complete; GetOverlappedResult then waits for it with bWait
        // TRUE.
        bus.releaseRequests();
        DWORD bytes = 99;
        EXPECT_TRUE(GetOverlappedResult(file, &ov, &bytes, TRUE));
        EXPECT_EQ(bytes, r.bytes);
        CloseHandle(ov.hEvent);
    }
    // Only the set-feature request adds to featuresSet, and it runs once.
    EXPECT_EQ(bus.featuresSet.size(), 1u);
    CloseHandle(file);
}

TEST_F(HidFileTest, SharingFollowsWindowsRules) {
    // Each case gives the first open's access and sharing, the second's, and whether the second
    // may open. The second must share every access the first holds, and the first must share every
    // access the second asks for. For example, the first case fails because the first open shares
    // only reading and the second asks for writing.
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    const DWORD rw = GENERIC_READ | GENERIC_WRITE;
    const DWORD shareRw = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const Case cases[] = {
        {rw, FILE_SHARE_READ, GENERIC_WRITE, shareRw, false}, // write on a read-only share
        {rw, FILE_SHARE_READ, rw, FILE_SHARE_READ, false},    // the same open twice
        {rw, FILE_SHARE_READ, GENERIC_READ, shareRw, true},   // a reader is shared
        {rw, FILE_SHARE_READ, 0, shareRw, true},              // attribute queries only
        {GENERIC_READ, shareRw, rw, FILE_SHARE_READ, true},   // the first shares everything
        {GENERIC_READ, shareRw, rw, 0, false},                // the second shares nothing
        {rw, shareRw, rw, shareRw, true},
    };
    for (const Case& c : cases) {
        // The trace prints both opens in hex, since the access and share values are bit masks.
        SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                        << c.secondAccess << "/" << c.secondShare);
        HANDLE first = openControl(c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = openControl(c.secondAccess, c.secondShare);
        if (c.secondOpens) {
            EXPECT_NE(second, INVALID_HANDLE_VALUE);
            CloseHandle(second);
        } else {
            EXPECT_EQ(second, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        // The first handle is closed every round so that no case sees another case's open.
        CloseHandle(first);
    }
    // Once the first handle is closed, the collection opens again.
    HANDLE again = openControl(GENERIC_WRITE, FILE_SHARE_READ);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// The OVERLAPPED has no event, so GetOverlappedResult waits on the file handle itself.
TEST_F(HidFileTest, WritesWaitedForWithoutAnEvent) {
    HANDLE file = openControl();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BYTE report[17] = {0xEE, 0x02, 0x00};
    OVERLAPPED ov{};
    DWORD written = 0;
    const BOOL started = WriteFile(file, report, sizeof report, nullptr, &ov);
    // Both an immediate completion and ERROR_IO_PENDING are valid starts; only the final result is
    // checked.
    EXPECT_TRUE(started || GetLastError() == ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(file, &ov, &written, TRUE));
    EXPECT_EQ(written, 17u);
    // The bus records each write, so the test can compare the exact bytes sent.
    ASSERT_EQ(bus.writes.size(), 1u);
    EXPECT_EQ(bus.writes[0], std::vector<uint8_t>(report, report + 17));
    CloseHandle(file);
}

TEST_F(HidFileTest, RefusedRequests) {
    // This opens for writing only, with the default read-only sharing.
    HANDLE writer = openControl(GENERIC_WRITE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    BYTE buffer[17];
    OVERLAPPED ov{};
    EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, nullptr, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(writer);

    // The writer was closed above, so this open does not conflict with it.
    HANDLE reader = openControl(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(reader, buffer, sizeof buffer, nullptr, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A buffer shorter than the collection's input report.
    DWORD read = 5;
    // 8 bytes is shorter than the 17-byte input report, so the read is refused before it can pend.
    EXPECT_FALSE(ReadFile(reader, buffer, 8, &read, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    // The collection does not handle this control code, so the call fails with
    // ERROR_INVALID_FUNCTION.
    EXPECT_EQ(DeviceIoControl(reader, 0x220410, buffer, 20, buffer, 20, nullptr, &ov), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(reader);

    // No collection on the bus has this path.
    EXPECT_EQ(CreateFileA("\\\\?\\hid#nothing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // This value was never returned by CreateFileA, so the read is refused as an invalid handle.
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x7777), buffer, 17, nullptr, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(HidFileTest, SynchronousHandleReadsAndWritesWait) {
    // Flags of 0 give a synchronous handle; WriteFile with no OVERLAPPED returns only when the
    // write is done and fills written.
    HANDLE file = openControl(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BYTE report[17] = {0xEE, 0x0A, 0x01, 0x01};
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, report, sizeof report, &written, nullptr));
    EXPECT_EQ(written, 17u);
    CloseHandle(file);
}

TEST_F(HidFileTest, FeatureReportsAttributesAndCapabilities) {
    HANDLE file = openControl();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    BYTE feature[3] = {0x09, 0, 0};
    OVERLAPPED ov{};
    DWORD bytes = 0;
    // This reads the same feature report that the feature request in the pending-requests test
    // uses, and the bus fills its two data bytes.
    const BOOL started = DeviceIoControl(file, IOCTL_HID_GET_FEATURE, feature, sizeof feature, feature,
                                         sizeof feature, nullptr, &ov);
    EXPECT_TRUE(started || GetLastError() == ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(file, &ov, &bytes, TRUE));
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(feature[1], 1);
    EXPECT_EQ(feature[2], 2);

    BYTE unknown[3] = {0x0C, 0, 0};
    // The collection has no feature report with this first byte.
    EXPECT_FALSE(HidD_GetFeature(file, unknown, sizeof unknown));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    BYTE flags[2] = {0x0B, 0x03};
    // HidD_SetFeature goes down the same path as IOCTL_HID_SET_FEATURE, so it lands in
    // featuresSet.
    EXPECT_TRUE(HidD_SetFeature(file, flags, sizeof flags));
    ASSERT_EQ(bus.featuresSet.size(), 1u);
    EXPECT_EQ(bus.featuresSet[0], std::vector<uint8_t>({0x0B, 0x03}));

    HIDD_ATTRIBUTES attributes{};
    // HIDD_ATTRIBUTES requires Size to be set before the call.
    attributes.Size = sizeof attributes;
    ASSERT_TRUE(HidD_GetAttributes(file, &attributes));
    EXPECT_EQ(attributes.VendorID, 0x1234);
    EXPECT_EQ(attributes.ProductID, 0x5678);
    EXPECT_EQ(attributes.VersionNumber, 0x0100);

    PHIDP_PREPARSED_DATA preparsed = nullptr;
    // The preparsed data is allocated for the caller and must be given back through
    // HidD_FreePreparsedData.
    ASSERT_TRUE(HidD_GetPreparsedData(file, &preparsed));
    HIDP_CAPS caps{};
    ASSERT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, 0xFF02);
    EXPECT_EQ(caps.Usage, 0x0002);
    // These lengths are the buffer sizes used throughout the file: 17 for input and output
    // reports, 3 for features.
    EXPECT_EQ(caps.InputReportByteLength, 17);
    EXPECT_EQ(caps.OutputReportByteLength, 17);
    EXPECT_EQ(caps.FeatureReportByteLength, 3);
    EXPECT_TRUE(HidD_FreePreparsedData(preparsed));
    // A null pointer is refused with a status of its own rather than being dereferenced.
    EXPECT_EQ(HidP_GetCaps(nullptr, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);
    CloseHandle(file);
}

TEST_F(HidFileTest, SetupApiListsEveryHidInterfaceWithItsDeviceAndParent) {
    HDEVINFO set =
        SetupDiGetClassDevsA(&GUID_DEVINTERFACE_HID, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    std::vector<std::string> paths;
    // index also indexes bus.collections, so SetupAPI must list the interfaces in bus order. The
    // loop ends only at ERROR_NO_MORE_ITEMS.
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof iface;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_HID, index, &iface)) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
            break;
        }
        DWORD required = 0;
        // This is the first of two calls: with no buffer it fails with ERROR_INSUFFICIENT_BUFFER
        // and reports the size needed.
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &required, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<char> storage(required);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
        // cbSize must be the size of the fixed structure, not the size of the whole buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, required, nullptr, &device));
        paths.push_back(detail->DevicePath);

        char text[256];
        DWORD type = 0;
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_CLASS, &type,
                                                      reinterpret_cast<PBYTE>(text), sizeof text, nullptr));
        EXPECT_STREQ(text, "HIDClass");
        EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_DRIVER, &type,
                                                      reinterpret_cast<PBYTE>(text), sizeof text, nullptr));

        // Device ID of the interface's device, and of its parent.
        char id[MAX_DEVICE_ID_LEN];
        ASSERT_EQ(CM_Get_Device_IDA(device.DevInst, id, sizeof id, 0), static_cast<CONFIGRET>(CR_SUCCESS));
        EXPECT_EQ(std::string(id), bus.collections[index].instanceId);
        DEVINST parent = 0;
        ASSERT_EQ(CM_Get_Parent(&parent, device.DevInst, 0), static_cast<CONFIGRET>(CR_SUCCESS));
        ASSERT_EQ(CM_Get_Device_IDA(parent, id, sizeof id, 0), static_cast<CONFIGRET>(CR_SUCCESS));
        EXPECT_EQ(std::string(id), bus.collections[index].parentInstanceId);
        DEVINST above = 0;
        // The parent has no parent, so each collection sits exactly two levels deep.
        EXPECT_EQ(CM_Get_Parent(&above, parent, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    }
    // The set holds exactly two interfaces, in bus order.
    EXPECT_EQ(paths, std::vector<std::string>({bus.collections[0].path, bus.collections[1].path}));
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Two devices give valid indices 0 and 1; index 2 ends the list with ERROR_NO_MORE_ITEMS.
    EXPECT_TRUE(SetupDiEnumDeviceInfo(set, 1, &device));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &device));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(HidFileTest, ConfigurationManagerLocatesByIdWithoutCase) {
    DEVINST node = 0;
    std::string lower = bus.collections[0].instanceId;
    // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The search ignores case, but the ID read back below keeps the case the bus stored.
    ASSERT_EQ(CM_Locate_DevNodeA(&node, lower.data(), CM_LOCATE_DEVNODE_NORMAL),
              static_cast<CONFIGRET>(CR_SUCCESS));
    char id[MAX_DEVICE_ID_LEN];
    ASSERT_EQ(CM_Get_Device_IDA(node, id, sizeof id, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(std::string(id), bus.collections[0].instanceId);
    // No collection on the bus has this ID.
    char missing[] = "USB\\VID_0000&PID_0000\\1";
    EXPECT_EQ(CM_Locate_DevNodeA(&node, missing, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
}

// A buffer too short for the ID gets as much of it as fits, unterminated,
// and CR_BUFFER_SMALL; one that holds the ID but not its terminator gets the
// ID unterminated and CR_SUCCESS. Nothing past the buffer is written.
TEST_F(HidFileTest, DeviceIdIntoBuffersAroundItsLength) {
    DEVINST node = 0;
    const std::string& id = bus.collections[0].instanceId;
    // CM_Locate_DevNodeA takes a non-const char pointer even though it only reads the ID.
    ASSERT_EQ(CM_Locate_DevNodeA(&node, const_cast<char*>(id.c_str()), 0),
              static_cast<CONFIGRET>(CR_SUCCESS));
    const ULONG n = static_cast<ULONG>(id.size());
    struct Case {
        ULONG length;
        CONFIGRET result;
        // Bytes past what the call may write stay '#', so any overrun shows in the comparison.
        std::string written; // the first length + 1 bytes afterwards ('#' untouched)
    };
    // With n as the ID's length: 4 and n-1 are too short and get CR_BUFFER_SMALL, n fits the ID
    // without its terminator, and n+1 fits the terminator too.
    const Case cases[] = {
        {4, CR_BUFFER_SMALL, id.substr(0, 4) + "#"},
        {n - 1, CR_BUFFER_SMALL, id.substr(0, n - 1) + "#"},
        {n, CR_SUCCESS, id + "#"},
        {n + 1, CR_SUCCESS, id + std::string(1, '\0') + "#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The buffer is 8 bytes longer than the ID, so a write past the given length lands inside
        // the string and is caught.
        std::string buffer(n + 8, '#');
        EXPECT_EQ(CM_Get_Device_IDA(node, buffer.data(), c.length, 0), c.result);
        EXPECT_EQ(buffer.substr(0, c.written.size()), c.written);
    }
    std::wstring wide(n + 8, L'#');
    // The wide version counts in WCHARs, so a length of 4 gets four characters and leaves the
    // fifth one '#'.
    EXPECT_EQ(CM_Get_Device_IDW(node, wide.data(), 4, 0), static_cast<CONFIGRET>(CR_BUFFER_SMALL));
    EXPECT_EQ(wide.substr(0, 5), std::wstring(id.begin(), id.begin() + 4) + L"#");
}

} // namespace
