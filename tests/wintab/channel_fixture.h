// Contexts holding the tablet's Wintab channel on the simulated PC: the
// router in the tablet's stack, the library's sources linked in, reports
// injected into the Wintab channel through the router's control channel, and
// every report written down the router's stack recorded.
#pragma once

#include "wintab_fixture.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "test_machine.h"

namespace wintab_test {

using Bytes = std::vector<uint8_t>;

// A 17-byte command report: the given head, then zeros.
inline Bytes frame(std::initializer_list<uint8_t> head) {
    return cfgtest::commandFrame(head);
}

class ChannelTest : public WintabTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Queues one Wintab report (11 bytes) on the Wintab channel, as the
    // configuration tool does, through the control channel.
    void inject(const Bytes& report);
    // What the library wrote on the Wintab channel (reports starting 0xEF).
    std::vector<Bytes> wintabWrites() const;
    // Waits until the library has written `count` reports on the channel.
    bool waitWrites(size_t count);
    // Collects the window's messages until one of `message` has come.
    bool waitMessage(MessageWindow& window, UINT message, std::vector<MSG>& into);
    // Whether the context holds the channel now.
    bool holds(HCTX h);
    // The path of the tablet's collection with this usage page.
    std::string channelPath(uint16_t usagePage);
    // Debugger output since the last call (the library's log).
    std::string takeLog();
    // Waits until the log since the last takeLog() holds `text`.
    bool waitLog(const std::string& text);
    // Opens a system context with messages and waits until it holds the channel.
    HCTX openHolding(MessageWindow& window, LOGCONTEXTW lc);
    // Lets the worker of `h` time out again and again until `done` holds:
    // each step moves the machine clock by the worker's time-out, and comes
    // only once the worker has ended its last wake-up (its context's lock is
    // free), so that no wait inside a wake-up sees the clock move far.
    bool stepWorkerTimeOuts(HCTX h, const std::function<bool()>& done);

    std::unique_ptr<cfgtest::TestMachine> pc_;
    int tablet_ = 0;
    std::unique_ptr<machine::HidHandle> control_;
    std::string log_;
};

} // namespace wintab_test
