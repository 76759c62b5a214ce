/*
 * Supplies the ChannelTest fixture: a simulated PC with one 1920x1080 display and a tablet plugged
 * in, with its control channel opened for writing. Tests feed reports in with inject(), which
 * sends a framed inject command down the control channel and waits for its completion. They read
 * results back through the recorded router writes, the collected debugger log and the context's
 * lock. Every wait polls through eventually(), because completions and the library's worker run on
 * their own threads. TearDown closes the contexts first, then the control handle, then the
 * machine.
 */
#include "channel_fixture.h"

#include <padrelay.h>

#include <atomic>

#include <machine/clock.h>
#include <machine/debug_output.h>
#include <machine/io_completion.h>

namespace wintab_test {

void ChannelTest::SetUp() {
    WintabTest::SetUp();
    machine::CompletionThread::instance().setAsynchronous(true);
    machine::Desktop::instance().setDisplays({display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)});
    // The foreground hook's events of an earlier test's changes (the desktop's
    // reset among them) run now, not in the middle of this test.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    machine::startDebugOutputCapture();
    // Throws away output captured before this test, so takeLog() and waitLog() see only this
    // test's lines.
    machine::takeDebugOutput();
    pc_ = std::make_unique<cfgtest::TestMachine>();
    tablet_ = pc_->plugTablet();
    // An ASSERT in SetUp only returns from SetUp, so a failed open leaves control_ empty.
    ASSERT_EQ(pc_->hid().open(channelPath(CONTROL_CHANNEL_USAGE_PAGE), machine::kHidAccessWrite,
                              machine::kHidShareRead | machine::kHidShareWrite, control_),
              STATUS_SUCCESS);
    // The test's own process is in front.
    InterlockedExchange(&process_active, 1);
}

void ChannelTest::TearDown() {
    WintabTest::TearDown(); // the contexts let go of the channel first
    // The control handle came from pc_'s HID class, so it is dropped before the machine that made
    // it.
    control_.reset();
    pc_.reset();
    machine::stopDebugOutputCapture();
}

std::string ChannelTest::channelPath(uint16_t usagePage) {
    for (const auto& info : pc_->hid().interfacesOf(tablet_))
        if (info.usagePage == usagePage)
            return info.path;
    // A non-fatal failure with an empty path lets the caller's own open fail instead of aborting
    // here.
    ADD_FAILURE() << "no collection with usage page " << usagePage;
    return {};
}

void ChannelTest::inject(const Bytes& report) {
    ASSERT_EQ(report.size(), sizeof(WintabPenReport));
    // The frame is 17 bytes, and its head takes offsets 0 to 2. The 11-byte report fills offsets 3
    // to 13, and the rest stays zero.
    Bytes command = frame({REPORT_ID_CONTROL, CMD_INJECT_REPORT, static_cast<uint8_t>(report.size())});
    std::copy(report.begin(), report.end(), command.begin() + 3);
    // The write's callback runs on the completion thread, so both values are atomics.
    std::atomic<bool> done{false};
    std::atomic<NTSTATUS> status{STATUS_PENDING};
    control_->startWrite(command.data(), command.size(), [&](NTSTATUS s, size_t) {
        status = s;
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    ASSERT_EQ(status.load(), STATUS_SUCCESS);
}

std::vector<Bytes> ChannelTest::wintabWrites() const {
    std::vector<Bytes> out;
    for (const Bytes& b : pc_->routerWrites())
        if (!b.empty() && b[0] == REPORT_ID_WINTAB)
            out.push_back(b);
    return out;
}

bool ChannelTest::waitWrites(size_t count) {
    // count is the total since the test began, earlier writes included, not a number of new ones.
    return eventually([&] { return wintabWrites().size() >= count; });
}

bool ChannelTest::waitMessage(MessageWindow& window, UINT message, std::vector<MSG>& into) {
    return eventually([&] {
        // Messages are kept across polls, so those that came before the wanted one still reach the
        // caller.
        for (const MSG& m : window.drain())
            into.push_back(m);
        for (const MSG& m : into)
            if (m.message == message)
                return true;
        return false;
    });
}

bool ChannelTest::holds(HCTX h) {
    // A null result means the handle is not open. Taking the lock also waits for a wake-up under
    // way, so the answer is taken after it.
    wtctx* ctx = wtctx_lock(h);
    if (ctx == nullptr)
        return false;
    const bool held = ctx->device != nullptr;
    wtctx_unlock(ctx);
    return held;
}

std::string ChannelTest::takeLog() {
    log_ += machine::takeDebugOutput();
    std::string out;
    // The swap empties log_, so the next waitLog() searches only later output.
    out.swap(log_);
    return out;
}

bool ChannelTest::waitLog(const std::string& text) {
    return eventually([&] {
        // Output is added rather than replaced, so text that arrives across two polls is still
        // found.
        log_ += machine::takeDebugOutput();
        return log_.find(text) != std::string::npos;
    });
}

bool ChannelTest::stepWorkerTimeOuts(HCTX h, const std::function<bool()>& done) {
    return eventually([&] {
        wtctx* ctx = wtctx_lock(h); // waits for a wake-up under way to end
        if (ctx == nullptr)
            return false;
        wtctx_unlock(ctx);
        if (done())
            return true;
        // The clock moves only after done() has failed, so each poll that returns false is exactly
        // one worker time-out.
        machine::Clock::instance().advance(WTCTX_WAKE_MS);
        return false;
    });
}

HCTX ChannelTest::openHolding(MessageWindow& window, LOGCONTEXTW lc) {
    // The context is opened disabled, so the count of writes is taken before WTEnable starts the
    // worker, and the next write is the exclusive-mode one.
    HCTX h = open(lc, window.hwnd(), FALSE);
    if (h == nullptr)
        return nullptr;
    const size_t before = wintabWrites().size();
    WTEnable(h, TRUE);
    // Holding ends in the exclusive-mode write.
    if (!waitWrites(before + 1))
        return nullptr;
    // This discards WT_CTXOPEN and the like, so the caller's waitMessage starts empty.
    window.drain();
    return h;
}

} // namespace wintab_test
