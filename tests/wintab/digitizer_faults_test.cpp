// The Wintab channel when the system refuses a read before it starts: such a
// read never completes, so nothing would ever wake the worker for it.
#include "channel_fixture.h"

#include "worker_faults.h"

using namespace wintab_test;

namespace {

class ReadFaultTest : public ChannelTest {};

// The read started at open is refused: the channel is closed at once
// (exclusive mode off), and the next wake-up opens it again.
TEST_F(ReadFaultTest, ReadRefusedAtOpenClosesTheChannel) {
    MessageWindow window;
    LOGCONTEXTW lc = systemContext();
    HCTX h = open(lc, window.hwnd(), FALSE);
    ASSERT_NE(h, nullptr);
    workerfaults::failNextRead(ERROR_INVALID_HANDLE);
    ASSERT_TRUE(WTEnable(h, TRUE));
    ASSERT_TRUE(waitLog("start hid read failed, error(6)\n"));
    ASSERT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    EXPECT_FALSE(holds(h));
    ASSERT_FALSE(wintabWrites().empty());
    EXPECT_EQ(wintabWrites().back(), frame({0xEF, 0x09, 0x02, 0x01, 0x00}));

    const size_t before = wintabWrites().size();
    ASSERT_TRUE(WTEnable(h, TRUE));
    ASSERT_TRUE(waitWrites(before + 1));
    EXPECT_EQ(wintabWrites().back(), frame({0xEF, 0x09, 0x02, 0x01, 0x01}));
    EXPECT_TRUE(holds(h));
}

// The same for the read that follows a report: the report is handled, the
// next read is refused, and the channel is let go.
TEST_F(ReadFaultTest, NextReadRefusedClosesTheChannel) {
    MessageWindow window;
    HCTX h = openHolding(window, systemContext());
    ASSERT_NE(h, nullptr);
    takeLog();
    workerfaults::failNextRead(ERROR_DEVICE_NOT_CONNECTED);
    inject({0xEF, 0x01, 0x10, 0x00, 0x23, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00});
    std::vector<MSG> msgs;
    ASSERT_TRUE(waitMessage(window, WT_PACKET, msgs));
    ASSERT_TRUE(waitLog("digitizer Yarvo Device closed\n"));
    EXPECT_NE(log_.find("start hid read failed, error(1167)\n"), std::string::npos) << log_;
    EXPECT_FALSE(holds(h));
    EXPECT_EQ(wintabWrites().back(), frame({0xEF, 0x09, 0x02, 0x01, 0x00}));
}

} // namespace
