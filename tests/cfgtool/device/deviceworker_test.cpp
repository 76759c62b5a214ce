// The device worker on its own thread, end to end on the simulated PC: the
// tablet plays strokes through the router, the worker and the pen pipeline;
// the test reads what the HID class delivered to Windows and to the Wintab
// channel, and the worker's messages on a FOX thread of the test's own.
// Machine time is manual: the worker's 50 ms time-outs pass only when a test
// steps the clock.
#include "deviceservice.h"
#include "hiddevices.h"
#include "notificationcenter.h"

#include <padrelay.h>

#include <machine/clock.h>
#include <machine/desktop.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cfgtool/log/logged_test.h"
#include "support/fox_thread.h"
#include "test_machine.h"
#include "worker_faults.h"

namespace {

using cfgtest::Bytes;
using testing::HasSubstr;
using testing::Not;

// Polls `done` for up to `limit` of real time.
bool eventuallyWithin(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
bool eventually(const std::function<bool()>& done) {
    return eventuallyWithin(std::chrono::seconds(5), done);
}

struct Message {
    std::thread::id thread;
    FXushort id;
    Bytes data;
};

// The main window's stand-in: records the worker's messages. It can keep
// the FOX thread busy in the handler of one message, as a main window that
// lags behind does.
class MessageLog : public FXObject {
  public:
    long handle(FXObject*, FXSelector sel, void* ptr) override {
        Message m{std::this_thread::get_id(), FXSELID(sel), {}};
        const size_t size = FXSELID(sel) == ID_PRESSURE_VALUE ? 4 : FXSELID(sel) == ID_SIDE_BUTTON ? 2 : 0;
        if (ptr != nullptr)
            m.data.assign(static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + size);
        std::unique_lock<std::mutex> lock(mutex_);
        messages_.push_back(std::move(m));
        if (holdAt_ == FXSELID(sel)) {
            holdAt_ = 0;
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !held_; });
        }
        return 1;
    }
    // The next message `id` keeps the FOX thread in its handler until release().
    void holdAt(FXushort id) {
        std::lock_guard<std::mutex> guard(mutex_);
        holdAt_ = id;
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(mutex_);
        holdAt_ = 0;
        held_ = false;
        changed_.notify_all();
    }
    std::vector<Message> messages() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return messages_;
    }
    size_t count(FXushort id) const {
        auto all = messages();
        return std::count_if(all.begin(), all.end(), [id](const Message& m) { return m.id == id; });
    }
    // Waits until `id` has come `n` times.
    bool waitFor(FXushort id, size_t n = 1) const {
        return eventually([&] { return count(id) >= n; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    FXushort holdAt_ = 0;
    bool held_ = false;
};

// Pressure scaled and curved as the identity, pen priority chosen, Windows Ink on.
const char* const kSettings =
    "<Settings><TouchFlags>7</TouchFlags><WindowsInkEnabled>True</WindowsInkEnabled>"
    "<PressureDamping>50</PressureDamping>"
    "<PressureDampingMaxValue>100</PressureDampingMaxValue>"
    "<PressureMaxValue>0</PressureMaxValue>"
    "<ExtendedPressureValue>8192</ExtendedPressureValue></Settings>";

// A stroke: hover, five packets with the tip down, lift.
std::vector<machine::Tablet::Pen> stroke(uint16_t x0 = 1000, uint16_t y0 = 2000) {
    std::vector<machine::Tablet::Pen> pens;
    pens.push_back({PEN_IN_RANGE, x0, y0, 0, 0, 0});
    for (uint16_t k = 1; k <= 5; ++k)
        pens.push_back({PEN_IN_RANGE | PEN_TIP, uint16_t(x0 + 100 * k), uint16_t(y0 + 50 * k),
                        uint16_t(1000 * k), 0, 0});
    pens.push_back({PEN_IN_RANGE, uint16_t(x0 + 500), uint16_t(y0 + 250), 0, 0, 0});
    return pens;
}

Bytes le16(Bytes b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return b;
}

// What the pipeline makes of a packet of the stroke: the Windows Ink report
// and the Wintab report (upright pen: azimuth 0, altitude 90).
Bytes penReport(const machine::Tablet::Pen& p) {
    Bytes b{REPORT_ID_PEN, p.status};
    b = le16(le16(le16(b, p.x), p.y), p.pressure);
    b.push_back(0);
    b.push_back(0);
    return b;
}
Bytes wintabReport(const machine::Tablet::Pen& p) {
    Bytes b{REPORT_ID_WINTAB, WINTAB_PEN_REPORT_CONSTANT, p.status};
    b = le16(le16(le16(b, p.x), p.y), p.pressure);
    b.push_back(0);
    b.push_back(90);
    return b;
}
// What the router forwards itself when its forwarding is on.
Bytes forwardedReport(const machine::Tablet::Pen& p) {
    return penReport(p);
}

class Worker : public cfgtest::LoggedTest {
  public: // the case table of a test reaches the helpers
    void SetUp() override {
        LoggedTest::SetUp();
        tablet = pc.plugTablet(machine::TabletModel::TiltDigitizer);
        touch = pc.plugTouchScreen();
        fox = std::make_unique<testsupport::FoxThread>(
            [this](FXApp* app) { channel = new FXMessageChannel(app); }, [this](FXApp*) { delete channel; });
        fox_id = fox->id();
        service.messageChannel = channel;
        service.messageTarget = &messages;
        const DisplayInfo display{"\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 0};
        service.publishSelectedDisplay(&display);
        service.startWorker(kSettings);
        ASSERT_TRUE(messages.waitFor(ID_DIGITIZER_CONFIG_CHANGED));
        refresh();
        openWintabChannel();
        pc.hid().clearWindowsInput();
        pc.clearRouterWrites();
        logText();
    }
    void TearDown() override {
        // A test that failed half-way may still hold the worker or the FOX thread.
        pc.releaseRouterWrite();
        messages.release();
        workerfaults::failWaits(false);
        service.stopWorker();
        wintab.reset();
        fox.reset();
        for (const Message& m : messages.messages())
            EXPECT_EQ(m.thread, fox_id) << "message " << m.id << " not on the FOX thread";
        LoggedTest::TearDown();
    }

    void refresh() {
        const size_t before = messages.count(ID_DEVICE_STATE_CHANGED);
        service.postCommand(COMMAND_REFRESH_DEVICES);
        ASSERT_TRUE(messages.waitFor(ID_DEVICE_STATE_CHANGED, before + 1));
        pc.settle();
    }

    void openWintabChannel() {
        for (const auto& info : pc.hid().interfacesOf(tablet))
            if (info.usagePage == WINTAB_CHANNEL_USAGE_PAGE)
                pc.hid().open(info.path, machine::kHidAccessRead | machine::kHidAccessWrite,
                              machine::kHidShareRead, wintab);
        ASSERT_TRUE(wintab);
    }

    // The Wintab library's side: a command report on the Wintab channel.
    void writeWintab(Bytes head) {
        head.resize(VENDOR_REPORT_LENGTH, 0);
        std::atomic<bool> done{false};
        wintab->startWrite(head.data(), head.size(), [&](NTSTATUS status, size_t) {
            EXPECT_EQ(status, STATUS_SUCCESS);
            done = true;
        });
        ASSERT_TRUE(eventually([&] { return done.load(); }));
    }
    // The Wintab reports the channel holds now.
    std::vector<Bytes> readWintab() {
        std::vector<Bytes> out;
        for (;;) {
            Bytes buffer(sizeof(WintabPenReport));
            std::atomic<bool> completed{false};
            NTSTATUS result = STATUS_PENDING;
            const machine::HidRequest request =
                wintab->startRead(buffer.data(), buffer.size(), [&](NTSTATUS status, size_t) {
                    result = status;
                    completed = true;
                });
            if (!completed) {
                wintab->cancel(request);
                eventually([&] { return completed.load(); });
                // A report may have completed the read before the cancel took.
                if (NT_SUCCESS(result))
                    out.push_back(buffer);
                return out;
            }
            if (!NT_SUCCESS(result))
                return out;
            out.push_back(buffer);
        }
    }
    std::vector<Bytes> windowsReports(const char* collection = "pen") {
        std::vector<Bytes> out;
        for (const auto& in : pc.hid().windowsInput())
            if (in.collection == collection)
                out.push_back(in.report);
        return out;
    }

    // Plays each packet as soon as the tablet has a read pending, then waits
    // until the worker has sent `expected` Wintab reports in all.
    void play(const std::vector<machine::Tablet::Pen>& pens) {
        for (const auto& p : pens) {
            ASSERT_TRUE(eventually([&] { return pc.tablet(tabletIndex).pendingReads() > 0; }));
            ASSERT_TRUE(pc.tablet(tabletIndex).playPen(p));
        }
    }
    void playAndWait(const std::vector<machine::Tablet::Pen>& pens, std::vector<Bytes>& wintabSeen) {
        play(pens);
        const size_t want = wintabSeen.size() + pens.size();
        ASSERT_TRUE(eventually([&] {
            for (auto& r : readWintab())
                wintabSeen.push_back(r);
            return wintabSeen.size() >= want;
        })) << "Wintab reports: "
            << wintabSeen.size() << " of " << want;
        pc.settle();
    }

    // Everything the log wrote so far.
    std::string logText() {
        logged += log();
        return logged;
    }
    bool logShows(const std::string& text) {
        return eventually([&] { return logText().find(text) != std::string::npos; });
    }

    // Moves the machine clock to the end of the worker's wait in progress and
    // returns once the worker has handled that time-out and waits again.
    void stepToTheWorkersTimeout() {
        workerfaults::TimedWait wait{};
        ASSERT_TRUE(eventually([&] { return workerfaults::currentWait(wait); }));
        ASSERT_EQ(wait.timeoutMs, 50u);
        machine::Clock& clock = machine::Clock::instance();
        const uint64_t now = clock.nowMs();
        clock.advance(wait.deadline > now ? wait.deadline - now : 0);
        workerfaults::TimedWait next{};
        ASSERT_TRUE(
            eventually([&] { return workerfaults::currentWait(next) && next.number != wait.number; }));
    }

    HidDevice* digitizer() {
        EnterCriticalSection(&service.lock);
        HidDevice* d = service.digitizerDevice;
        LeaveCriticalSection(&service.lock);
        return d;
    }
    size_t touchRequests(const std::string& request) {
        const auto all = pc.touchScreen().requests();
        return std::count(all.begin(), all.end(), request);
    }

    cfgtest::TestMachine pc;
    int tablet = 0;
    int touch = 0;
    size_t tabletIndex = 0;
    MessageLog messages;
    std::unique_ptr<testsupport::FoxThread> fox;
    std::thread::id fox_id;
    FXMessageChannel* channel = nullptr;
    std::unique_ptr<machine::HidHandle> wintab;
    std::string logged;
    DeviceService service;
};

std::vector<Bytes> expected(const std::vector<machine::Tablet::Pen>& pens,
                            Bytes (*make)(const machine::Tablet::Pen&)) {
    std::vector<Bytes> out;
    for (const auto& p : pens)
        out.push_back(make(p));
    return out;
}

TEST_F(Worker, StrokeReachesWindowsAndTheWintabChannelExactly) {
    service.postCommand(COMMAND_SET_MAPPED, FXString(), 1);
    const auto pens = stroke();
    std::vector<Bytes> seen;
    playAndWait(pens, seen);
    EXPECT_EQ(seen, expected(pens, wintabReport));
    ASSERT_TRUE(eventually([&] { return windowsReports().size() >= pens.size(); }));
    EXPECT_EQ(windowsReports(), expected(pens, penReport));
    EXPECT_TRUE(windowsReports("pointer").empty());
    EXPECT_EQ(pc.hid().droppedReports(), 0u);
    // The pressure values reached the window; the last one is the lift's.
    ASSERT_TRUE(eventually([&] {
        auto all = messages.messages();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->id == ID_PRESSURE_VALUE)
                return it->data == Bytes{0, 0, 0, 0};
        return false;
    }));
}

// A pressure value stands for a state: while the FOX thread is busy, a
// burst of them through the window's message channel leaves one waiting, the
// latest, and the window gets that one when it is free again.
TEST_F(Worker, PressureValuesCoalesceWhileTheFoxThreadIsBusy) {
    service.windowMapped = 1;
    messages.holdAt(ID_PRESSURE_VALUE);
    std::vector<Bytes> seen;
    playAndWait({{PEN_IN_RANGE | PEN_TIP, 1000, 2000, 500, 0, 0}}, seen);
    ASSERT_TRUE(messages.waitHeld());
    std::vector<machine::Tablet::Pen> burst;
    for (uint16_t k = 1; k <= 20; ++k)
        burst.push_back(
            {PEN_IN_RANGE | PEN_TIP, uint16_t(1000 + 10 * k), 2000, uint16_t(500 + 100 * k), 0, 0});
    // The worker has handled every packet of the burst once its Wintab
    // report is out, and posts its pressure before that report.
    playAndWait(burst, seen);
    EXPECT_EQ(channel->pending(), 1);
    messages.release();
    ASSERT_TRUE(
        eventually([&] { return channel->pending() == 0 && messages.count(ID_PRESSURE_VALUE) >= 2; }));
    std::vector<int32_t> pressures;
    for (const Message& m : messages.messages()) {
        if (m.id == ID_PRESSURE_VALUE) {
            int32_t value = 0;
            std::memcpy(&value, m.data.data(), sizeof value);
            pressures.push_back(value);
        }
    }
    EXPECT_EQ(pressures, (std::vector<int32_t>{500, 2500}));
}

// The display a packet uses is the worker's own copy: the FOX thread may
// publish another display and free its list while the worker is in the
// middle of a packet (held here in the write of the packet's Wintab report).
// The packet ends on the display it began with; a worker that used the
// published record itself would read it after the publication freed it.
TEST_F(Worker, DisplayReplacedWhileThePacketIsUnderWay) {
    machine::Desktop::instance().reset(); // one 1920x1080 display at (0, 0)
    service.postCommand(COMMAND_APPLY_CONFIG,
                        "<Settings><PressureDamping>5</PressureDamping>"
                        "<PressureDampingMaxValue>10</PressureDampingMaxValue></Settings>");
    ASSERT_TRUE(messages.waitFor(ID_DIGITIZER_CONFIG_CHANGED, 2));
    {
        std::vector<DisplayInfo> list = {{"\\\\.\\DISPLAY1", 0, 0, 960, 1080, true, 0}};
        service.publishSelectedDisplay(&list[0]);
    }
    pc.holdRouterWrite(
        [](const Bytes& frame) { return frame[1] == CMD_INJECT_REPORT && frame[3] == REPORT_ID_WINTAB; });
    const machine::Tablet::Pen centre{PEN_IN_RANGE | PEN_TIP, 8960, 5120, 4000, 0, 0};
    play({centre});
    ASSERT_TRUE(pc.waitRouterWriteHeld());
    {
        std::vector<DisplayInfo> list = {{"\\\\.\\DISPLAY2", 960, 0, 1920, 1080, false, 0}};
        service.publishSelectedDisplay(&list[0]);
    }
    pc.releaseRouterWrite();
    ASSERT_TRUE(eventually([&] { return windowsReports("pointer").size() >= 1; }));
    play({centre});
    ASSERT_TRUE(eventually([&] { return windowsReports("pointer").size() >= 2; }));
    // The centre of the tablet on the left half of the screen, then on the right.
    std::vector<std::pair<int, int>> pointer;
    for (const Bytes& report : windowsReports("pointer")) {
        ASSERT_EQ(report.size(), sizeof(AbsoluteMouseReport));
        EXPECT_EQ(report[1], MOUSE_BUTTON_LEFT);
        pointer.emplace_back(report[2] | report[3] << 8, report[4] | report[5] << 8);
    }
    EXPECT_EQ(pointer, (std::vector<std::pair<int, int>>{{2048, 4096}, {6144, 4096}}));
}

TEST_F(Worker, ExclusiveModeOnTheWintabChannelSuppressesTheWindowsReports) {
    writeWintab({REPORT_ID_WINTAB, CMD_RELAY_NOTIFICATION, 2, NOTIFY_SET_EXCLUSIVE, 1});
    ASSERT_TRUE(logShows("set-exclutive true"));
    std::vector<Bytes> seen;
    const auto first = stroke(1000, 2000);
    playAndWait(first, seen);
    EXPECT_EQ(seen, expected(first, wintabReport));
    EXPECT_TRUE(windowsReports().empty());

    writeWintab({REPORT_ID_WINTAB, CMD_RELAY_NOTIFICATION, 2, NOTIFY_SET_EXCLUSIVE, 0});
    ASSERT_TRUE(logShows("set-exclutive false"));
    const auto second = stroke(3000, 4000);
    playAndWait(second, seen);
    ASSERT_TRUE(eventually([&] { return windowsReports().size() >= second.size(); }));
    EXPECT_EQ(windowsReports(), expected(second, penReport));
}

TEST_F(Worker, PenPriorityIsTakenAtTheFirstPacketAndGivenBack200To250msAfterTheLast) {
    ASSERT_EQ(touchRequests("set 0B 07"), 0u);
    std::vector<Bytes> seen;
    playAndWait(stroke(), seen);
    EXPECT_EQ(touchRequests("set 0B 07"), 1u);
    const size_t releasesBefore = touchRequests("set 0B 03");
    machine::Clock& clock = machine::Clock::instance();
    const uint64_t last = clock.nowMs(); // machine time stood still during the stroke
    uint64_t releasedAfter = 0;
    while (clock.nowMs() - last < 400) {
        ASSERT_NO_FATAL_FAILURE(stepToTheWorkersTimeout());
        if (releasedAfter == 0 && touchRequests("set 0B 03") > releasesBefore)
            releasedAfter = clock.nowMs() - last;
    }
    EXPECT_GE(releasedAfter, 200u);
    EXPECT_LE(releasedAfter, 250u);
    EXPECT_EQ(touchRequests("set 0B 03"), releasesBefore + 1) << "given back once";
    EXPECT_EQ(touchRequests("set 0B 07"), 1u);
}

TEST_F(Worker, UnpluggedTabletMidStrokeIsReportedAndARefreshOpensItAgain) {
    const auto pens = stroke();
    const std::vector<machine::Tablet::Pen> half(pens.begin(), pens.begin() + 3);
    std::vector<Bytes> seen;
    playAndWait(half, seen);
    const size_t changes = messages.count(ID_DEVICE_STATE_CHANGED);
    pc.unplug(tablet);
    ASSERT_TRUE(messages.waitFor(ID_DEVICE_STATE_CHANGED, changes + 1));
    EXPECT_EQ(digitizer(), nullptr);
    EXPECT_THAT(logText(), HasSubstr("read digitizer device failed"));

    wintab.reset();
    tablet = pc.plugTablet(machine::TabletModel::TiltDigitizer, "YV000002");
    tabletIndex = 1;
    refresh();
    ASSERT_NE(digitizer(), nullptr);
    const auto writes = pc.routerWrites();
    EXPECT_NE(
        std::find(writes.begin(), writes.end(), cfgtest::commandFrame({0xEE, CMD_ENABLE_PEN_REPORT, 0})),
        writes.end());
    EXPECT_NE(
        std::find(writes.begin(), writes.end(), cfgtest::commandFrame({0xEE, CMD_SET_TABLET_MODE, 1, 1})),
        writes.end());
    openWintabChannel();
    pc.hid().clearWindowsInput();
    seen.clear();
    playAndWait(pens, seen);
    EXPECT_EQ(seen, expected(pens, wintabReport));
}

TEST_F(Worker, UnpluggedTouchScreenIsReportedAndThePenGoesOn) {
    const size_t changes = messages.count(ID_DEVICE_STATE_CHANGED);
    pc.unplug(touch);
    ASSERT_TRUE(messages.waitFor(ID_DEVICE_STATE_CHANGED, changes + 1));
    EXPECT_THAT(logText(), HasSubstr("read touchscreen device failed"));
    EnterCriticalSection(&service.lock);
    EXPECT_EQ(service.touchDevice, nullptr);
    EXPECT_EQ(service.touchModel, nullptr);
    LeaveCriticalSection(&service.lock);
    std::vector<Bytes> seen;
    const auto pens = stroke();
    playAndWait(pens, seen);
    EXPECT_EQ(seen, expected(pens, wintabReport));
}

TEST_F(Worker, StoppingTurnsTheRoutersForwardingBackOnBeforeTheDevicesClose) {
    service.stopWorker();
    EXPECT_EQ(digitizer(), nullptr);
    const auto writes = pc.routerWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), cfgtest::commandFrame({0xEE, CMD_ENABLE_PEN_REPORT, 1}));
    EXPECT_THAT(logText(), HasSubstr("pen report enabled"));
    // The router forwards the tablet's packets to Windows itself again.
    const machine::Tablet::Pen pen{PEN_IN_RANGE | PEN_TIP, 500, 600, 700, 0, 0};
    play({pen});
    ASSERT_TRUE(eventually([&] { return !windowsReports().empty(); }));
    EXPECT_EQ(windowsReports().front(), forwardedReport(pen));
}

// A read that fails while the tablet is still there: the router forwards
// the tablet's packets itself again, so the pen keeps working.
TEST_F(Worker, FailedReadTurnsTheRoutersForwardingBackOnBeforeClosing) {
    HidDevice* d = digitizer();
    ASSERT_NE(d, nullptr);
    const size_t changes = messages.count(ID_DEVICE_STATE_CHANGED);
    // The worker may not have started its first read yet.
    ASSERT_TRUE(eventually([&] { return CancelIoEx(d->handle, &d->overlapped) != FALSE; }));
    ASSERT_TRUE(messages.waitFor(ID_DEVICE_STATE_CHANGED, changes + 1));
    EXPECT_EQ(digitizer(), nullptr);
    const auto writes = pc.routerWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), cfgtest::commandFrame({0xEE, CMD_ENABLE_PEN_REPORT, 1}));
    const machine::Tablet::Pen pen{PEN_IN_RANGE | PEN_TIP, 800, 900, 1000, 0, 0};
    play({pen});
    ASSERT_TRUE(eventually([&] { return !windowsReports().empty(); }));
    EXPECT_EQ(windowsReports().front(), forwardedReport(pen));
}

// A read the system refuses at once is a failed read, not one that never
// completes: the digitizer is closed and reported, and a refresh opens it.
TEST_F(Worker, ReadThatFailsAtOnceClosesTheDigitizer) {
    HidDevice* d = digitizer();
    const size_t changes = messages.count(ID_DEVICE_STATE_CHANGED);
    ASSERT_NE(d, nullptr);
    // Only the digitizer's: the touch screen's read may start again meanwhile.
    workerfaults::failNextRead(ERROR_INVALID_FUNCTION, d->handle);
    // The pending read completes; the next one fails at once.
    play({{PEN_IN_RANGE, 100, 100, 0, 0, 0}});
    ASSERT_TRUE(messages.waitFor(ID_DEVICE_STATE_CHANGED, changes + 1));
    EXPECT_EQ(digitizer(), nullptr);
    EXPECT_THAT(logText(), HasSubstr("read digitizer device failed"));
    refresh();
    ASSERT_NE(digitizer(), nullptr);
    readWintab(); // the packet that completed the last good read
    std::vector<Bytes> seen;
    const auto pens = stroke();
    playAndWait(pens, seen);
    EXPECT_EQ(seen, expected(pens, wintabReport));
}

TEST_F(Worker, DigitizerOpenedAgainStartsOutsideExclusiveMode) {
    writeWintab({REPORT_ID_WINTAB, CMD_RELAY_NOTIFICATION, 2, NOTIFY_SET_EXCLUSIVE, 1});
    ASSERT_TRUE(logShows("set-exclutive true"));
    const size_t changes = messages.count(ID_DEVICE_STATE_CHANGED);
    wintab.reset();
    pc.unplug(tablet);
    ASSERT_TRUE(messages.waitFor(ID_DEVICE_STATE_CHANGED, changes + 1));
    tablet = pc.plugTablet(machine::TabletModel::TiltDigitizer, "YV000002");
    tabletIndex = 1;
    refresh();
    pc.hid().clearWindowsInput();
    openWintabChannel();
    std::vector<Bytes> seen;
    const auto pens = stroke();
    playAndWait(pens, seen);
    ASSERT_TRUE(eventually([&] { return windowsReports().size() >= pens.size(); }));
    EXPECT_EQ(windowsReports(), expected(pens, penReport));
}

// Malformed control-channel frames are logged and dropped; the next read is
// started as usual.
TEST_F(Worker, MalformedFramesAreLoggedAndDropped) {
    struct Case {
        const char* name;
        std::function<void(Worker&)> make;
        const char* logLine;
    };
    auto editFrame = [](std::function<void(uint8_t * frame, DWORD & bytes)> edit) {
        return [edit](Worker& t) {
            HidDevice* d = t.digitizer();
            workerfaults::editNextResult(&d->overlapped,
                                         [d, edit](DWORD& bytes) { edit(d->readBuffer, bytes); });
            t.play({{PEN_IN_RANGE, 100, 100, 0, 0, 0}});
        };
    };
    const Case cases[] = {
        {"set-exclusive of 3 bytes",
         [](Worker& t) {
             t.writeWintab({REPORT_ID_WINTAB, CMD_RELAY_NOTIFICATION, 3, NOTIFY_SET_EXCLUSIVE, 1, 0});
         },
         "invalid set-exclusive length(3), expected(2)"},
        {"unknown notify code",
         [](Worker& t) {
             t.writeWintab({REPORT_ID_WINTAB, CMD_RELAY_NOTIFICATION, 2, 5, 1});
         },
         "unknown notifyCode(0x05), length(2)"},
        {"pen packet of 9 bytes",
         [](Worker& t) {
             ASSERT_TRUE(eventually([&] { return t.pc.tablet(0).pendingReads() > 0; }));
             t.pc.tablet(0).playRaw({0x01, 0x11, 0, 0, 0, 0, 0, 0, 0});
         },
         "invalid digitizer report ID(0x01) length(9)"},
        {"frame of 16 bytes", editFrame([](uint8_t*, DWORD& bytes) { bytes = 16; }),
         "invalid report ID(0xee) length(16)"},
        {"frame of another report ID", editFrame([](uint8_t* frame, DWORD&) { frame[0] = 0xEF; }),
         "invalid report ID(0xef) length(17)"},
        {"unknown input type", editFrame([](uint8_t* frame, DWORD&) { frame[1] = 3; }),
         "invalid inputType(0x03) inputLength(10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(*this);
        EXPECT_TRUE(logShows(c.logLine));
        EXPECT_EQ(service.exclusiveMode.load(), 0);
    }
    std::vector<Bytes> seen;
    const auto pens = stroke();
    playAndWait(pens, seen);
    EXPECT_EQ(seen, expected(pens, wintabReport));
    EXPECT_NE(digitizer(), nullptr);
}

TEST_F(Worker, UnknownCommandIsLoggedAndAnsweredWithNothing) {
    const size_t before = messages.messages().size();
    service.postCommand(7);
    EXPECT_TRUE(logShows("unknown command type(7)"));
    service.postCommand(COMMAND_APPLY_CONFIG, kSettings);
    ASSERT_TRUE(messages.waitFor(ID_DIGITIZER_CONFIG_CHANGED, 2));
    EXPECT_EQ(messages.messages().size(), before + 1);
}

TEST_F(Worker, AppliedConfigIsACopyPublishedBeforeItsMessage) {
    auto first = service.appliedConfig();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->touchFlags, 7);
    service.postCommand(COMMAND_APPLY_CONFIG, "<Settings><TouchFlags>1</TouchFlags></Settings>");
    ASSERT_TRUE(messages.waitFor(ID_DIGITIZER_CONFIG_CHANGED, 2));
    EXPECT_EQ(service.appliedConfig()->touchFlags, 1);
    EXPECT_EQ(first->touchFlags, 7) << "an earlier copy stays as it was";
}

// The settings file's save is the road by which every change reaches the
// running worker.
TEST_F(Worker, EverySaveOfTheSettingsIsAppliedByTheWorker) {
    service.settingsDocument = std::make_unique<tinyxml2::XMLDocument>();
    ASSERT_EQ(service.settingsDocument->Parse(
                  "<Settings><TabletRotation>2</TabletRotation><TouchFlags>3</TouchFlags></Settings>"),
              tinyxml2::XML_SUCCESS);
    service.saveConfig();
    ASSERT_TRUE(messages.waitFor(ID_DIGITIZER_CONFIG_CHANGED, 2));
    EXPECT_EQ(service.appliedConfig()->tabletRotation, 2);
    EXPECT_EQ(service.appliedConfig()->touchFlags, 3);
}

// The FOX thread reads its copy while the worker applies the next settings.
TEST_F(Worker, AppliedConfigIsReadWhileTheWorkerApplies) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            auto config = service.appliedConfig();
            ASSERT_TRUE(config);
            EXPECT_TRUE(config->touchFlags == 7 || config->touchFlags == 1) << int(config->touchFlags);
        }
    });
    for (int i = 0; i < 50; ++i)
        service.postCommand(COMMAND_APPLY_CONFIG,
                            i % 2 ? kSettings : "<Settings><TouchFlags>1</TouchFlags></Settings>");
    EXPECT_TRUE(messages.waitFor(ID_DIGITIZER_CONFIG_CHANGED, 51));
    stop = true;
    reader.join();
}

// A wait that fails is logged at most once a second, and the loop pauses
// before it waits again instead of spinning.
TEST_F(Worker, FailedWaitIsLoggedOnceASecondAndTheLoopPauses) {
    machine::Clock& clock = machine::Clock::instance();
    workerfaults::TimedWait wait{};
    ASSERT_TRUE(eventually([&] { return workerfaults::currentWait(wait); }));
    workerfaults::failWaits(true);
    const long callsAtStart = wait.number;
    clock.advance(wait.deadline - clock.nowMs()); // ends the wait in progress; the next one fails
    ASSERT_TRUE(eventually([&] { return workerfaults::waitCalls() > callsAtStart; }));
    // Machine time stands still now: the worker's pause does not end.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(workerfaults::waitCalls() - callsAtStart, 1);
    // Three seconds of machine time, moved on in 10 ms steps, each step
    // given to the worker until it has failed its next wait.
    const uint64_t start = clock.nowMs();
    while (clock.nowMs() - start < 3000) {
        const long calls = workerfaults::waitCalls();
        do {
            clock.advance(10);
        } while (!eventuallyWithin(std::chrono::milliseconds(20),
                                   [&] { return workerfaults::waitCalls() > calls; }));
    }
    const std::string text = logText();
    size_t lines = 0;
    for (size_t at = text.find("invalid workingthread wait result(0xffffffff)"); at != std::string::npos;
         at = text.find("invalid workingthread wait result", at + 1))
        ++lines;
    EXPECT_GE(lines, 3u);
    EXPECT_LE(lines, 4u);
    workerfaults::failWaits(false);
    // The pause ends and the loop waits again; a command is served again.
    workerfaults::TimedWait again{};
    do {
        clock.advance(10);
    } while (
        !eventuallyWithin(std::chrono::milliseconds(20), [&] { return workerfaults::currentWait(again); }));
    service.postCommand(COMMAND_APPLY_CONFIG, kSettings);
    EXPECT_TRUE(messages.waitFor(ID_DIGITIZER_CONFIG_CHANGED, 2));
}

} // namespace

namespace {

// Without a device the worker waits on its idle events: it still wakes at
// every 50 ms of machine time and at every post.
TEST(WorkerWithoutDevices, WakesEvery50msAndOnEveryPost) {
    cfgtest::TestMachine pc;
    DeviceService service;
    const long atStart = workerfaults::waitCalls();
    service.startWorker("<Settings/>");
    // The first wait ends with the apply; the second is the idle one.
    workerfaults::TimedWait wait{};
    ASSERT_TRUE(eventually([&] { return workerfaults::currentWait(wait) && wait.number == atStart + 2; }));
    machine::Clock& clock = machine::Clock::instance();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(eventually([&] { return workerfaults::currentWait(wait); }));
        EXPECT_EQ(wait.timeoutMs, 50u);
        // Short of the time-out: the worker goes on waiting.
        clock.advance(wait.deadline - clock.nowMs() - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        workerfaults::TimedWait still{};
        EXPECT_TRUE(workerfaults::currentWait(still) && still.number == wait.number);
        clock.advance(1);
        ASSERT_TRUE(eventually([&] {
            workerfaults::TimedWait next{};
            return workerfaults::currentWait(next) && next.number == wait.number + 1;
        }));
    }
    ASSERT_TRUE(workerfaults::currentWait(wait));
    service.postCommand(COMMAND_SET_MAPPED, FXString(), 1);
    ASSERT_TRUE(eventually([&] { return service.windowMapped.load() == 1; }));
    EXPECT_TRUE(eventually([&] {
        workerfaults::TimedWait next{};
        return workerfaults::currentWait(next) && next.number == wait.number + 1;
    }));
    service.stopWorker();
}

} // namespace
