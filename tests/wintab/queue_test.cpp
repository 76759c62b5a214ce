// Packet queues: taking, peeking, serial ranges, the packet layout and the
// queue size.
#include "wintab_fixture.h"

#include <climits>
#include <cstring>

using namespace wintab_test;

namespace {

// Packets carry only the serial number, so each queued packet reads back as one DWORD equal to the
// serial fill gave it.
class QueueTest : public WintabTest {
  protected:
    HCTX h = nullptr;
    void SetUp() override {
        WintabTest::SetUp();
        LOGCONTEXTW lc = systemContext();
        lc.lcPktData = PK_SERIAL_NUMBER;
        h = open(lc);
        ASSERT_NE(h, nullptr);
    }
    // Queues serials 1 to count in order; a failed ASSERT returns only from fill, not from the
    // test.
    void fill(DWORD count) {
        for (DWORD s = 1; s <= count; ++s)
            ASSERT_NE(queuePacket(h, s), nullptr);
    }
    // Peeks, which leaves the queue unchanged, then trims the vector to the number returned.
    std::vector<DWORD> queued() {
        std::vector<DWORD> serials(WTCTX_QUEUE_MAX);
        int n = WTPacketsPeek(h, (int)serials.size(), serials.data());
        serials.resize(n);
        return serials;
    }
};

// A count of 0 or below takes nothing. A null buffer still removes up to the count: with 5 queued
// and a count of 3, serials 1 to 3 are dropped and 4 and 5 remain.
TEST_F(QueueTest, PacketsGetTakesTheOldestUpToTheCount) {
    const struct {
        int queued;
        int max;
        bool buffer;
        int taken;
        std::vector<DWORD> left;
    } cases[] = {
        {3, 0, true, 0, {1, 2, 3}}, {3, -1, true, 0, {1, 2, 3}},
        {3, 5, true, 3, {}},        {5, 3, false, 3, {4, 5}}, // a null buffer discards
        {0, 4, true, 0, {}},
    };
    for (const auto& c : cases) {
        // Discarding up to WTCTX_QUEUE_MAX with a null buffer empties the queue before each case.
        WTPacketsGet(h, WTCTX_QUEUE_MAX, nullptr);
        fill(c.queued);
        DWORD out[8] = {0};
        EXPECT_EQ(WTPacketsGet(h, c.max, c.buffer ? out : nullptr), c.taken) << c.queued << " " << c.max;
        for (int i = 0; c.buffer && i < c.taken; ++i)
            EXPECT_EQ(out[i], (DWORD)i + 1);
        EXPECT_EQ(queued(), c.left) << c.queued << " " << c.max;
    }
}

// WTPacket removes only the packet with that serial. Asking again for 3, or for a serial never
// queued, fails and leaves the other four.
TEST_F(QueueTest, PacketTakesOnlyTheOneSerial) {
    fill(5);
    DWORD out = 0;
    EXPECT_TRUE(WTPacket(h, 3, &out));
    EXPECT_EQ(out, 3u);
    EXPECT_EQ(queued(), (std::vector<DWORD>{1, 2, 4, 5}));
    EXPECT_FALSE(WTPacket(h, 3, &out));
    EXPECT_FALSE(WTPacket(h, 99, nullptr));
    EXPECT_EQ(queued().size(), 4u);
}

// The serial range includes both ends: 3..5 returns 3, 4 and 5 and leaves 1, 2, 6 and 7. A count
// stops it early, a count of 0 returns nothing, and the count written out equals the return value.
TEST_F(QueueTest, DataGetRemovesExactlyThePacketsItReturns) {
    const struct {
        UINT begin, end;
        int max;
        std::vector<DWORD> got;
        std::vector<DWORD> left;
    } cases[] = {
        {3, 5, 10, {3, 4, 5}, {1, 2, 6, 7}},
        {3, 6, 2, {3, 4}, {1, 2, 5, 6, 7}},     // the count stops it; the rest stays
        {8, 20, 10, {}, {1, 2, 3, 4, 5, 6, 7}}, // nothing in range: nothing lost
        {1, 7, 0, {}, {1, 2, 3, 4, 5, 6, 7}},
        {0, 0xFFFFFFFFu, 10, {1, 2, 3, 4, 5, 6, 7}, {}},
    };
    for (const auto& c : cases) {
        WTPacketsGet(h, WTCTX_QUEUE_MAX, nullptr);
        fill(7);
        DWORD out[16] = {0};
        int count = -1;
        const int n = WTDataGet(h, c.begin, c.end, c.max, out, &count);
        EXPECT_EQ(n, (int)c.got.size()) << c.begin << ".." << c.end;
        EXPECT_EQ(count, n);
        EXPECT_EQ(std::vector<DWORD>(out, out + n), c.got);
        EXPECT_EQ(queued(), c.left) << c.begin << ".." << c.end;

        // Peeking the same range leaves everything queued.
        WTPacketsGet(h, WTCTX_QUEUE_MAX, nullptr);
        // The first part removed packets, so the queue is refilled to seven before peeking.
        fill(7);
        EXPECT_EQ(WTDataPeek(h, c.begin, c.end, c.max, out, nullptr), (int)c.got.size());
        EXPECT_EQ(queued().size(), 7u);
    }
}

// An empty queue gives FALSE and writes 0 to both. The default queue holds 128, so serial 129 is
// refused and 1 to 128 remain.
TEST_F(QueueTest, QueuePacketsExReportsOldestAndNewest) {
    UINT oldest = 9, newest = 9;
    EXPECT_FALSE(WTQueuePacketsEx(h, &oldest, &newest));
    EXPECT_EQ(oldest, 0u);
    EXPECT_EQ(newest, 0u);
    fill(128);
    EXPECT_EQ(queuePacket(h, 129), nullptr); // a full queue keeps its oldest
    EXPECT_TRUE(WTQueuePacketsEx(h, &oldest, &newest));
    EXPECT_EQ(oldest, 1u);
    EXPECT_EQ(newest, 128u);
}

// The queue grows to the size asked for and never shrinks: a size it already
// has, 0 included, succeeds unchanged. A negative size and one above the
// bound are refused and change nothing.
TEST_F(QueueTest, QueueSizeSetGrowsUpTo4096AndNeverShrinks) {
    // The cases run in order on one context, so each starts from the size the previous one left:
    // after 200 and then 4096, the size stays 4096, and a later 4097 is refused.
    const struct {
        int request;
        BOOL result;
        int size_after;
    } cases[] = {
        {128, TRUE, 128}, {0, TRUE, 128},     {64, TRUE, 128},          {1, TRUE, 128},
        {-1, FALSE, 128}, {4097, FALSE, 128}, {0x7FFFFFFF, FALSE, 128}, {INT_MIN, FALSE, 128},
        {200, TRUE, 200}, {4096, TRUE, 4096}, {4097, FALSE, 4096},      {0, TRUE, 4096},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WTQueueSizeSet(h, c.request), c.result) << c.request;
        EXPECT_EQ(WTQueueSizeGet(h), c.size_after) << c.request;
        EXPECT_EQ(ctxOf(h)->queue_size, (DWORD)c.size_after);
    }
}

// A grown queue holds that many packets: when full it keeps the oldest.
TEST_F(QueueTest, AGrownQueueHoldsItsSizeOfPackets) {
    ASSERT_TRUE(WTQueueSizeSet(h, 200));
    fill(200);
    EXPECT_EQ(queuePacket(h, 201), nullptr);
    UINT oldest = 0, newest = 0;
    ASSERT_TRUE(WTQueuePacketsEx(h, &oldest, &newest));
    EXPECT_EQ(oldest, 1u);
    EXPECT_EQ(newest, 200u);
    // Asking for 0 afterwards takes nothing away.
    EXPECT_TRUE(WTQueueSizeSet(h, 0));
    EXPECT_EQ(queued().size(), 200u);
}

// Fields appear in bit order with no gap: the context handle, then x and y as four bytes each, so
// the packet is sizeof(HCTX) + 8 bytes. memcpy reads them because the byte buffer gives no
// alignment for HCTX.
TEST(PacketLayout, FieldsFollowTheBitsInOrder) {
    // Not a fixture test, so the library is attached here.
    wintab_test::attachLibrary();
    LOGCONTEXTW lc = systemContext();
    lc.lcPktData = PK_CONTEXT | PK_X | PK_Y;
    HCTX h = WTOpenW(nullptr, &lc, TRUE);
    ASSERT_NE(h, nullptr);
    fullpkt* p = queuePacket(h, 1, 111, 222);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(wtctx_packet_size(ctxOf(h)), sizeof(HCTX) + 8);
    BYTE out[32];
    // The 0xCC fill shows whether anything was written past the packet.
    std::memset(out, 0xCC, sizeof(out));
    EXPECT_EQ(WTPacketsGet(h, 1, out), 1);
    HCTX in_packet;
    DWORD x, y;
    std::memcpy(&in_packet, out, sizeof(HCTX));
    std::memcpy(&x, out + sizeof(HCTX), 4);
    std::memcpy(&y, out + sizeof(HCTX) + 4, 4);
    EXPECT_EQ(in_packet, h);
    EXPECT_EQ(x, 111u);
    EXPECT_EQ(y, 222u);
    EXPECT_EQ(out[sizeof(HCTX) + 8], 0xCC); // nothing written beyond the packet
    EXPECT_TRUE(WTClose(h));
}

// With the bit set in lcPktMode, each pressure is the change since the last value read, starting
// from 0. So the first get gives 100. Peeking 150 gives 50 and moves the base, so getting that
// packet gives 0, and 120 then gives −30.
TEST(PacketLayout, RelativePressureIsTheChangeSinceTheLastRead) {
    wintab_test::attachLibrary();
    LOGCONTEXTW lc = systemContext();
    lc.lcPktData = PK_NORMAL_PRESSURE;
    lc.lcPktMode = PK_NORMAL_PRESSURE;
    HCTX h = WTOpenW(nullptr, &lc, TRUE);
    ASSERT_NE(h, nullptr);
    queuePacket(h, 1, 0, 0, 100);
    queuePacket(h, 2, 0, 0, 150);
    queuePacket(h, 3, 0, 0, 120);
    int32_t out[3];
    EXPECT_EQ(WTPacketsGet(h, 1, &out[0]), 1);
    EXPECT_EQ(WTPacketsPeek(h, 1, &out[1]), 1); // peeking moves the base too
    EXPECT_EQ(WTPacketsGet(h, 1, &out[1]), 1);
    EXPECT_EQ(WTPacketsGet(h, 1, &out[2]), 1);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], -30);
    EXPECT_TRUE(WTClose(h));
}

} // namespace
