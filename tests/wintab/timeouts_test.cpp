// Time on the worker and in the HID layer: the worker's time-out, on which it
// polls the foreground window and decides again, and the bounded waits for a
// tablet that stops answering. The machine clock stands still until a test
// steps it.
#include "channel_fixture.h"

#include <padrelay.h>

#include <atomic>
#include <functional>
#include <thread>

#include <machine/clock.h>
#include <machine/debug_output.h>
#include <machine/io_completion.h>

using namespace wintab_test;

namespace {

const Bytes kExclusiveOn = frame({0xEF, 0x09, 0x02, 0x01, 0x01});
const Bytes kExclusiveOff = frame({0xEF, 0x09, 0x02, 0x01, 0x00});
const char* const kWriteLeftBehind =
    "hid write not completed after its cancel, its buffer and OVERLAPPED are left behind\n";

// Steps the machine clock, 50 ms at a time, until `done` holds; false when it
// did not within a few seconds of real time.
bool stepClockUntil(const std::function<bool()>& done) {
    return eventually(
        [&] {
            if (done())
                return true;
            machine::Clock::instance().advance(50);
            return false;
        },
        10000);
}

// A call that waits for the tablet, on a thread of its own. A call that never
// returns is joined once the test has made the tablet answer.
class Background {
  public:
    explicit Background(std::function<void()> call)
        : thread_([this, call] {
              call();
              done_ = true;
          }) {}
    ~Background() { thread_.join(); }
    bool done() const { return done_; }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class WorkerTimeOutTest : public ChannelTest {};

// A foreground change the hook did not report (the thread that installed it
// takes no messages here): the worker's time-out polls the foreground window,
// and the context takes the channel, or lets go of it.
TEST_F(WorkerTimeOutTest, TimeOutsCatchForegroundChangesTheHookMissed) {
    InterlockedExchange(&process_active, 0);
    MessageWindow window;
    HCTX h = open(systemContext(), window.hwnd(), TRUE);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(SetForegroundWindow(window.hwnd()));
    ASSERT_TRUE(stepWorkerTimeOuts(h, [&] { return holds(h); }));
    EXPECT_TRUE(waitLog("become active process\n"));
    EXPECT_EQ(wintabWrites().back(), kExclusiveOn);

    machine::Desktop::instance().setForeground(
        machine::Desktop::instance().createWindow(GetCurrentProcessId() + 1, 1));
    ASSERT_TRUE(stepWorkerTimeOuts(h, [&] { return !holds(h); }));
    EXPECT_TRUE(waitLog("become inactive process\n"));
    EXPECT_EQ(wintabWrites().back(), kExclusiveOff);
}

// The tablet unplugged and plugged in again: nothing else wakes the worker,
// and its time-outs keep trying to open the channel until the tablet is back.
TEST_F(WorkerTimeOutTest, TimeOutsRetryUntilTheTabletIsBack) {
    MessageWindow window;
    HCTX h = openHolding(window, systemContext());
    ASSERT_NE(h, nullptr);
    // A time-out decides again only while there is a foreground window.
    ASSERT_TRUE(SetForegroundWindow(window.hwnd()));
    pc_->unplug(tablet_);
    ASSERT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    takeLog();
    ASSERT_TRUE(stepWorkerTimeOuts(h, [&] {
        log_ += machine::takeDebugOutput();
        return log_.find("opening digitizer, lcStatus( OnTop )\n") != std::string::npos;
    }));
    EXPECT_FALSE(holds(h));

    tablet_ = pc_->plugTablet();
    ASSERT_TRUE(stepWorkerTimeOuts(h, [&] { return holds(h); }));
    EXPECT_EQ(wintabWrites().back(), kExclusiveOn);
}

class TabletStopsAnsweringTest : public ChannelTest {
  protected:
    machine::CompletionThread& completions_ = machine::CompletionThread::instance();
};

// A write the tablet does not answer is cancelled after the time-out and
// fails. When its cancel does not complete either, it is left behind and
// takes the tablet's late answer. The device's next write goes through.
TEST_F(TabletStopsAnsweringTest, WriteIsCancelledAfterTheTimeOut) {
    using Hold = machine::HidClass::RequestHold;
    const struct {
        const char* name;
        Hold hold;
        const char* line;
        size_t lateWrites; // what reaches the router once the tablet answers
    } cases[] = {
        {"the cancel completes", Hold::Held, "hid write timed out, error(995)\n", 0},
        {"the cancel does not complete", Hold::Stuck, kWriteLeftBehind, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wthid_device* device = wthid_open_device(channelPath(WINTAB_CHANNEL_USAGE_PAGE).c_str());
        ASSERT_NE(device, nullptr);
        takeLog();
        const size_t before = wintabWrites().size();
        pc_->hid().holdRequests(tablet_, c.hold);
        std::atomic<int> result{-2};
        bool returned = false;
        {
            Background write([&] { result = wthid_write_report(device, kExclusiveOn.data()); });
            const bool held = eventually([&] { return pc_->hid().heldRequests(tablet_) == 1; });
            EXPECT_TRUE(held);
            if (held) {
                machine::Clock::instance().advance(WTHID_IO_TIMEOUT_MS - 1);
                EXPECT_FALSE(eventually([&] { return write.done(); }, 20))
                    << "the write ended before its time-out";
                // The clock stops once the write is cancelled (a held request
                // leaves the class at its cancel), so the cancel's completion
                // comes within its bound however slowly the machine runs it.
                returned =
                    stepClockUntil([&] { return write.done() || pc_->hid().heldRequests(tablet_) == 0; }) &&
                    eventually([&] { return write.done(); });
            }
            pc_->hid().holdRequests(tablet_, Hold::None); // the tablet answers at last
        }
        ASSERT_TRUE(returned) << "the write waited for the tablet";
        EXPECT_EQ(result.load(), -1);
        EXPECT_TRUE(waitLog(c.line)) << log_;
        pc_->settle();
        EXPECT_EQ(wintabWrites().size(), before + c.lateWrites);

        EXPECT_EQ(wthid_write_report(device, kExclusiveOff.data()), 17);
        ASSERT_TRUE(waitWrites(before + c.lateWrites + 1));
        EXPECT_EQ(wintabWrites().back(), kExclusiveOff);
        wthid_close_device(device);
    }
}

// The drawing program closes its context while the tablet does not answer:
// WTClose returns once the exclusive-mode write has timed out, and the write
// left behind takes the tablet's late answer.
TEST_F(TabletStopsAnsweringTest, CloseReturnsWhenTheTabletDoesNotAnswer) {
    MessageWindow window;
    HCTX h = openHolding(window, systemContext());
    ASSERT_NE(h, nullptr);
    takeLog();
    pc_->hid().holdRequests(tablet_, machine::HidClass::RequestHold::Stuck);
    std::atomic<BOOL> closed{FALSE};
    bool returned = false;
    {
        Background close([&] { closed = WTClose(h); });
        // The clock moves until the exclusive-mode write is left behind: the
        // rest of the close (the read's cancel) needs no time.
        returned = stepClockUntil([&] {
                       log_ += machine::takeDebugOutput();
                       return close.done() || log_.find(kWriteLeftBehind) != std::string::npos;
                   }) &&
                   eventually([&] { return close.done(); });
        pc_->hid().holdRequests(tablet_, machine::HidClass::RequestHold::None);
    }
    ASSERT_TRUE(returned) << "WTClose waited for the tablet";
    EXPECT_TRUE(closed.load());
    EXPECT_TRUE(waitLog(kWriteLeftBehind));
    EXPECT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    std::vector<MSG> msgs;
    EXPECT_TRUE(waitMessage(window, WT_CTXCLOSE, msgs));
    ASSERT_TRUE(waitWrites(2));
    EXPECT_EQ(wintabWrites().back(), kExclusiveOff);
}

// Closing the channel while the cancelled read does not complete: the close
// goes on after the bound and leaves the read's buffer and OVERLAPPED behind
// for the late completion; the channel opens again.
TEST_F(TabletStopsAnsweringTest, CloseLeavesAReadThatDoesNotCompleteBehind) {
    MessageWindow window;
    HCTX h = openHolding(window, systemContext());
    ASSERT_NE(h, nullptr);
    takeLog();
    completions_.drain();
    completions_.hold(true);
    ASSERT_TRUE(WTEnable(h, FALSE));
    // The read's cancel waits on the held completion thread: the worker has
    // written exclusive mode off and waits for the read.
    ASSERT_TRUE(eventually([&] { return completions_.waiting() > 0; }));
    const bool closed = stepClockUntil([&] {
        log_ += machine::takeDebugOutput();
        return log_.find("digitizer Yarvo Device closed\n") != std::string::npos;
    });
    completions_.hold(false); // the late completion lands in what was left behind
    ASSERT_TRUE(closed) << "the close waited for the read";
    EXPECT_NE(
        log_.find("hid read not completed after its cancel, its buffer and OVERLAPPED are left behind\n"),
        std::string::npos)
        << log_;
    EXPECT_FALSE(holds(h));
    completions_.drain();

    const size_t before = wintabWrites().size();
    ASSERT_TRUE(WTEnable(h, TRUE));
    ASSERT_TRUE(waitWrites(before + 1));
    EXPECT_EQ(wintabWrites().back(), kExclusiveOn);
    EXPECT_TRUE(holds(h));
}

} // namespace
