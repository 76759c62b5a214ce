// Writers on two threads (and a touch-flags sender) while the device worker
// closes the devices and a refresh opens them again: every write either
// reaches an open device or is skipped, none reaches a closed one, nothing
// crashes.
#include "deviceservice.h"
#include "hiddevices.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fxtrace_compat.h>
#include <machine/clock.h>
#include <machine/debug_output.h>
#include <machine/io_completion.h>
#include <ntstatus.h>
#include <padrelay.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cfgtool/log/logged_test.h"
#include "test_machine.h"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(HidDevicesThreads, WritersRaceCloseAndReopen) {
    cfgtest::TestMachine pc;
    pc.plugTablet();
    pc.plugTouchScreen();
    DeviceService state;
    state.digitizerConfig.touchFlags = 7;
    ASSERT_EQ(refreshHidDevices(state), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&] {
            std::vector<uint8_t> report(HID_COMMAND_REPORT_LENGTH, 0);
            report[0] = 0xEE;
            report[1] = 0x07; // pressure curve off
            while (!stop.load()) {
                if (writeDigitizerReport(state, report.data()))
                    written++;
            }
        });
    }
    std::atomic<int> touchSent{0};
    writers.emplace_back([&] {
        while (!stop.load()) {
            if (sendTouchScreenFlags(state, 7, 4) == 2)
                touchSent++;
        }
    });
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        // Each round closes the devices under writers that have written
        // since the last: on a busy machine they may not have run yet.
        const int before = written.load();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (written.load() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        if (written.load() == before) {
            ADD_FAILURE() << "round " << round << ": no write went through in 20 s";
            break;
        }
        closeDigitizer(state);
        closeTouchScreen(state);
        EXPECT_EQ(refreshHidDevices(state), 1);
    }
    stop = true;
    for (auto& t : writers)
        t.join();
    pc.settle();
    EXPECT_GT(written.load(), 0);
    // Every write the writers counted reached the router.
    size_t curveOff = 0;
    for (const auto& r : pc.routerWrites())
        curveOff += r.size() == HID_COMMAND_REPORT_LENGTH && r[0] == 0xEE && r[1] == 0x07;
    EXPECT_EQ(curveOff, static_cast<size_t>(written.load()));
    // The touch screen got the sender's flags and each refresh's own.
    size_t flags = 0;
    for (const auto& r : pc.touchScreen().requests())
        flags += r.rfind("set 0B", 0) == 0;
    EXPECT_EQ(flags, static_cast<size_t>(touchSent.load()) + kRounds + 1);
    closeDigitizer(state);
}

// A call of the layer on a thread of its own, while the test steps the
// machine clock.
class Background {
  public:
    explicit Background(std::function<void()> call)
        : thread_([this, call] {
              call();
              done_ = true;
          }) {}
    ~Background() {
        if (thread_.joinable())
            thread_.join();
    }
    bool done() const { return done_; }
    // Steps the machine clock until the call has returned. What the machine
    // has due (a completion, a delayed request) is delivered before each
    // step: on a busy machine the completion thread may run late, and the
    // clock must not pass a wait that a completion already posted ends.
    void stepUntilDone() {
        machine::CompletionThread& completions = machine::CompletionThread::instance();
        while (!done_) {
            completions.drain();
            machine::Clock::instance().advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class HidDeviceWaits : public cfgtest::LoggedTest {
  protected:
    void SetUp() override {
        LoggedTest::SetUp();
        tablet = pc.plugTablet();
        touch = pc.plugTouchScreen();
        state.digitizerConfig.touchFlags = 7;
        ASSERT_EQ(refreshHidDevices(state), 1);
        pc.settle();
        pc.clearRouterWrites();
        machine::takeDebugOutput();
    }
    void TearDown() override {
        completions.hold(false);
        completions.drain();
        LoggedTest::TearDown();
    }

    // Starts the digitizer's read as the device worker does.
    HidDevice* digitizerWithPendingRead() {
        HidDevice* d = state.digitizerDevice;
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(d->handle, d->readBuffer, d->inputReportLength, &n, &d->overlapped)) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
                break;
            }
        }
        d->readPending = TRUE;
        return d;
    }

    cfgtest::TestMachine pc;
    DeviceService state;
    int tablet = 0;
    int touch = 0;
    machine::CompletionThread& completions = machine::CompletionThread::instance();
};

// A write or feature request that the device does not answer is cancelled
// after the time-out; its failure is stored, logged and returned, and the
// device lock is free again.
TEST_F(HidDeviceWaits, UnansweredRequestsAreCancelledAfterTheTimeOut) {
    struct Case {
        const char* name;
        bool onTouch;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"write report", false,
         [&] {
             uint8_t report[HID_COMMAND_REPORT_LENGTH] = {0xEE, 0x07};
             return writeDigitizerReport(state, report);
         }},
        {"get feature report", true,
         [&] {
             uint8_t buffer[HID_FEATURE_READ_LENGTH] = {TOUCH_FEATURE_VERSION, 0, 0};
             EnterCriticalSection(&state.lock);
             const bool ok = hid_get_feature(state.touchDevice, buffer) >= 0;
             LeaveCriticalSection(&state.lock);
             return ok;
         }},
        {"set feature report", true, [&] { return sendTouchScreenFlags(state, 7, 4) == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int device = c.onTouch ? touch : tablet;
        const size_t touchRequests = pc.touchScreen().requests().size();
        pc.hid().holdRequests(device, machine::HidClass::RequestHold::Held);
        bool ok = true;
        Background call([&] { ok = c.call(); });
        machine::Clock::instance().advance(HID_IO_TIMEOUT_MS - 1);
        EXPECT_FALSE(call.done());
        call.stepUntilDone();
        EXPECT_FALSE(ok);
        HidDevice* d = c.onTouch ? state.touchDevice : state.digitizerDevice;
        EXPECT_EQ(d->lastError, static_cast<uint32_t>(ERROR_OPERATION_ABORTED));
        EXPECT_THAT(machine::takeDebugOutput(), HasSubstr(std::string(c.name) + " timed out, error(995)\n"));
        EXPECT_EQ(pc.hid().heldRequests(device), 0u) << "the request was cancelled";
        pc.hid().holdRequests(device, machine::HidClass::RequestHold::None);
        pc.settle();
        EXPECT_TRUE(pc.routerWrites().empty());
        EXPECT_EQ(pc.touchScreen().requests().size(), touchRequests);
        // The lock is free: the next request goes through.
        EXPECT_EQ(sendTouchScreenFlags(state, 7, 0), 2);
    }
}

// Requests that pend and are answered within the time-out succeed through
// their waits.
TEST_F(HidDeviceWaits, LateAnswersWithinTheTimeOutSucceed) {
    pc.hid().delayRequests(tablet, HID_IO_TIMEOUT_MS / 2);
    pc.hid().delayRequests(touch, HID_IO_TIMEOUT_MS / 2);
    bool written = false;
    int answered = 0;
    int flags = 0;
    uint8_t buffer[HID_FEATURE_READ_LENGTH] = {TOUCH_FEATURE_VERSION, 0, 0};
    pc.touchScreen().setFirmware(3, 4);
    Background call([&] {
        uint8_t report[HID_COMMAND_REPORT_LENGTH] = {0xEE, 0x07};
        written = writeDigitizerReport(state, report);
        EnterCriticalSection(&state.lock);
        answered = hid_get_feature(state.touchDevice, buffer);
        LeaveCriticalSection(&state.lock);
        flags = sendTouchScreenFlags(state, 7, 4);
    });
    call.stepUntilDone();
    EXPECT_TRUE(written);
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(buffer[1], 3);
    EXPECT_EQ(buffer[2], 4);
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(pc.touchScreen().flags(), 0x07);
    pc.settle();
    ASSERT_EQ(pc.routerWrites().size(), 1u);
    EXPECT_THAT(machine::takeDebugOutput(), Not(HasSubstr("timed out")));
    pc.hid().delayRequests(tablet, 0);
    pc.hid().delayRequests(touch, 0);
}

// A cancelled request that still does not complete is left behind (logged at
// level 0): its buffer, OVERLAPPED and event stay valid for the device that
// finally answers into them.
TEST_F(HidDeviceWaits, RequestStuckAfterItsCancelIsLeftBehind) {
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::Stuck);
    bool ok = true;
    Background call([&] {
        uint8_t report[HID_COMMAND_REPORT_LENGTH] = {0xEE, 0x07};
        ok = writeDigitizerReport(state, report);
    });
    call.stepUntilDone();
    EXPECT_FALSE(ok);
    EXPECT_EQ(state.digitizerDevice->lastError, static_cast<uint32_t>(ERROR_TIMEOUT));
    const std::string out = machine::takeDebugOutput();
    EXPECT_THAT(
        out, HasSubstr("] write report not completed after its cancel, its buffer, OVERLAPPED and event are "
                       "left behind\n"));
    EXPECT_THAT(out, Not(HasSubstr("timed out")));
    EXPECT_EQ(pc.hid().heldRequests(tablet), 1u);
    // The device answers at last, into what was left behind.
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::None);
    pc.settle();
    ASSERT_EQ(pc.routerWrites().size(), 1u);
    EXPECT_EQ(pc.routerWrites()[0][1], 0x07);
}

// Closing a device whose read is pending frees nothing before the read has
// completed; a read that does not complete in time leaves its record behind.
TEST_F(HidDeviceWaits, CloseFreesNothingBeforeThePendingReadCompleted) {
    // The cancelled read completes within the bound.
    digitizerWithPendingRead();
    completions.hold(true);
    Background close([&] { closeDigitizer(state); });
    while (completions.waiting() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(close.done()) << "the read is cancelled but has not completed";
    // The completion is delivered before the machine's clock moves on: on a
    // busy machine the clock, stepped first, could pass the bound before the
    // completion thread ran.
    completions.hold(false);
    completions.drain();
    close.stepUntilDone();
    EXPECT_THAT(machine::takeDebugOutput(), Not(HasSubstr("left behind")));

    // It does not.
    ASSERT_EQ(refreshHidDevices(state), 1);
    HidDevice* d = digitizerWithPendingRead();
    completions.hold(true);
    Background late([&] { closeDigitizer(state); });
    late.stepUntilDone();
    EXPECT_THAT(
        machine::takeDebugOutput(),
        HasSubstr("] read report not completed after its cancel, its buffer, OVERLAPPED and event are left "
                  "behind\n"));
    EXPECT_FALSE(HasOverlappedIoCompleted(&d->overlapped));
    completions.hold(false);
    completions.drain();
    // What was left behind took the completion.
    EXPECT_TRUE(HasOverlappedIoCompleted(&d->overlapped));
    EXPECT_EQ(static_cast<NTSTATUS>(d->overlapped.Internal), STATUS_CANCELLED);
    EXPECT_EQ(WaitForSingleObject(d->overlapped.hEvent, 0), WAIT_OBJECT_0);
    // The handle was closed: the collection opens again.
    EXPECT_EQ(refreshHidDevices(state), 1);
}

// A write waits on its own event: the read's completion on the same handle
// neither ends the write's wait nor loses its signal for the reader.
TEST_F(HidDeviceWaits, WriteNeverTakesTheReadsEvent) {
    HidDevice* d = digitizerWithPendingRead();
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::Held);
    bool ok = true;
    Background write([&] {
        uint8_t report[HID_COMMAND_REPORT_LENGTH] = {0xEE, 0x07};
        ok = writeDigitizerReport(state, report);
    });
    while (pc.hid().heldRequests(tablet) == 0)
        std::this_thread::yield();
    // The read completes (cancelled) while the write waits.
    EXPECT_TRUE(CancelIoEx(d->handle, &d->overlapped));
    completions.drain();
    write.stepUntilDone();
    EXPECT_FALSE(ok) << "the write ended by its time-out";
    EXPECT_EQ(d->lastError, static_cast<uint32_t>(ERROR_OPERATION_ABORTED)) << "not as a short write";
    EXPECT_EQ(static_cast<NTSTATUS>(d->overlapped.Internal), STATUS_CANCELLED);
    EXPECT_EQ(WaitForSingleObject(d->overlapped.hEvent, 0), WAIT_OBJECT_0)
        << "the reader still gets its signal";
    d->readPending = FALSE;
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::None);
}

// Each write and feature request waits on its own record's event. A record
// whose request ended through that event serves the next request, so a
// stream of pen packets allocates no record and creates no event; one that
// timed out (its late completion may still set the event) or was left
// behind serves none again.
TEST_F(HidDeviceWaits, ARequestRecordServesAgainOnlyOnceItsOwnEventEndedIt) {
    HidDevice* d = state.digitizerDevice;
    uint8_t report[HID_COMMAND_REPORT_LENGTH] = {0xEE, 0x07};
    ASSERT_TRUE(writeDigitizerReport(state, report));
    HidIoRequest* const record = d->spareRequest.load();
    ASSERT_NE(record, nullptr) << "the ended write's record is kept";
    state.digitizerModel = &digitizerTable[1];
    DisplayInfo display{"\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 0};
    state.publishSelectedDisplay(&display);
    for (int i = 0; i < 10; ++i) {
        const uint8_t pen[] = {REPORT_ID_PEN, PEN_TIP | PEN_IN_RANGE, uint8_t(i), 0x10, 0x00, 0x10, 0x00,
                               0x08};
        state.handleButtonInput(pen, sizeof pen);
        EXPECT_EQ(d->spareRequest.load(), record) << "packet " << i;
    }
    pc.settle();
    EXPECT_EQ(pc.routerWrites().size(), 1u + 10 * 2) << "a Wintab and a Windows frame per packet";

    // Timed out: the cancelled request completes, but its record is not kept.
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::Held);
    bool ok = true;
    {
        Background call([&] { ok = writeDigitizerReport(state, report); });
        call.stepUntilDone();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(d->spareRequest.load(), nullptr);
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::None);
    ASSERT_TRUE(writeDigitizerReport(state, report)) << "the next write has a record of its own";
    EXPECT_NE(d->spareRequest.load(), nullptr);

    // Left behind: never kept, and the device's late answer lands in it.
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::Stuck);
    {
        Background call([&] { ok = writeDigitizerReport(state, report); });
        call.stepUntilDone();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(d->spareRequest.load(), nullptr);
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::None);
    pc.settle();
    EXPECT_TRUE(writeDigitizerReport(state, report));
}

// Two writers at once: the second finds the record in use and takes one of
// its own; both end, one record is kept and the other freed.
TEST_F(HidDeviceWaits, WritersAtOnceEachHaveTheirOwnRecord) {
    HidDevice* d = state.digitizerDevice;
    uint8_t report[HID_COMMAND_REPORT_LENGTH] = {0xEE, 0x07};
    ASSERT_TRUE(hid_write_report(d, report));
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::Held);
    bool first = false, second = false;
    Background one([&] { first = hid_write_report(d, report); });
    while (pc.hid().heldRequests(tablet) < 1)
        std::this_thread::yield();
    EXPECT_EQ(d->spareRequest.load(), nullptr) << "the first writer holds the record";
    Background two([&] { second = hid_write_report(d, report); });
    while (pc.hid().heldRequests(tablet) < 2)
        std::this_thread::yield();
    pc.hid().holdRequests(tablet, machine::HidClass::RequestHold::None);
    one.stepUntilDone();
    two.stepUntilDone();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_NE(d->spareRequest.load(), nullptr);
    pc.settle();
    EXPECT_EQ(pc.routerWrites().size(), 3u);
}

} // namespace
