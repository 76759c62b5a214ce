// The kernel stand-in's pause points, in code built with them
// (KMDF_PAUSE_POINTS): a thread stops just before or just after the chosen
// access, and only the access chosen.
#include <gtest/gtest.h>

#include <wdf.h>

#include <kmdf/runtime.h>

#include <thread>

namespace {

using When = kmdf::PausePoint::When;

struct Target {
    LONG value = 10;
    UCHAR byte = 10;
};

LONG peek(const Target& t, bool byte) {
    return byte ? LONG(__atomic_load_n(&t.byte, __ATOMIC_SEQ_CST))
                : __atomic_load_n(&t.value, __ATOMIC_SEQ_CST);
}

void poke(Target& t, bool byte, LONG v) {
    if (byte)
        __atomic_store_n(&t.byte, UCHAR(v), __ATOMIC_SEQ_CST);
    else
        __atomic_store_n(&t.value, v, __ATOMIC_SEQ_CST);
}

// Each ordered access of wdm.h, stopped before and after it is made. While
// the thread is stopped the test looks at the field (a write is not made yet,
// or made) and, for a read, changes it (seen by a read not made yet, not by
// one made).
TEST(PausePoints, AThreadStopsJustBeforeOrJustAfterTheAccess) {
    struct Row {
        const char* name;
        bool byte;               // the access is to the UCHAR
        bool reads;              // the access reads the field without changing it
        LONG (*access)(Target&); // the value read, or the value before the write
        LONG written;            // what a write leaves
    };
    const Row rows[] = {
        {"ReadAcquire", false, true, [](Target& t) { return ReadAcquire(&t.value); }, 0},
        {"ReadNoFence", false, true, [](Target& t) { return ReadNoFence(&t.value); }, 0},
        {"ReadUCharNoFence", true, true, [](Target& t) { return LONG(ReadUCharNoFence(&t.byte)); }, 0},
        {"WriteRelease", false, false,
         [](Target& t) {
             WriteRelease(&t.value, 11);
             return LONG(10);
         },
         11},
        {"WriteNoFence", false, false,
         [](Target& t) {
             WriteNoFence(&t.value, 11);
             return LONG(10);
         },
         11},
        {"WriteUCharNoFence", true, false,
         [](Target& t) {
             WriteUCharNoFence(&t.byte, 11);
             return LONG(10);
         },
         11},
        {"InterlockedExchange", false, false, [](Target& t) { return InterlockedExchange(&t.value, 11); },
         11},
        {"InterlockedCompareExchange", false, false,
         [](Target& t) { return InterlockedCompareExchange(&t.value, 11, 10); }, 11},
        {"InterlockedIncrement", false, false, [](Target& t) { return InterlockedIncrement(&t.value) - 1; },
         11},
        {"InterlockedDecrement", false, false, [](Target& t) { return InterlockedDecrement(&t.value) + 1; },
         9},
    };
    for (const Row& row : rows) {
        for (When when : {When::Before, When::After}) {
            SCOPED_TRACE(::testing::Message() << row.name << (when == When::Before ? " before" : " after"));
            Target t;
            const volatile void* address =
                row.byte ? static_cast<void*>(&t.byte) : static_cast<void*>(&t.value);
            LONG result = 0;
            kmdf::PausePoint pause(address, when);
            std::thread other([&] { result = row.access(t); });
            ASSERT_TRUE(pause.waitUntilReached());
            if (row.reads) {
                EXPECT_EQ(peek(t, row.byte), 10);
                poke(t, row.byte, 20);
            } else {
                EXPECT_EQ(peek(t, row.byte), when == When::Before ? 10 : row.written);
            }
            pause.release();
            other.join();
            if (row.reads)
                EXPECT_EQ(result, when == When::Before ? 20 : 10);
            else
                EXPECT_EQ(result, 10);
        }
    }
}

// The thread that made the point never stops at it, accesses of other
// addresses pass, and the skipped ones are counted: the thread stops at the
// access after them.
TEST(PausePoints, OnlyTheChosenAccessOfAnotherThreadStops) {
    Target t, elsewhere;
    kmdf::PausePoint pause(&t.value, When::After, /*skip=*/1);
    InterlockedIncrement(&t.value); // the maker's own: not stopped, not counted
    std::thread other([&] {
        InterlockedIncrement(&elsewhere.value);
        KeMemoryBarrier();
        for (int i = 0; i < 3; ++i)
            InterlockedIncrement(&t.value);
    });
    ASSERT_TRUE(pause.waitUntilReached());
    EXPECT_EQ(peek(elsewhere, false), 11);
    EXPECT_EQ(peek(t, false), 13) << "stopped after its second increment";
    pause.release();
    other.join();
    EXPECT_EQ(peek(t, false), 14);
}

// A point of no address stops at any access, a barrier too; a point of an
// address does not stop at a barrier. A disarmed point ends the wait for a
// thread, and stops none after.
TEST(PausePoints, ABarrierIsAnAccessOfNoAddressAndADisarmedPointStopsNone) {
    Target t;
    {
        kmdf::PausePoint pause(nullptr, When::Before);
        std::thread other([] { KeMemoryBarrier(); });
        EXPECT_TRUE(pause.waitUntilReached());
        pause.release();
        other.join();
    }
    {
        kmdf::PausePoint pause(nullptr, When::After);
        std::thread other([&] { InterlockedIncrement(&t.value); });
        EXPECT_TRUE(pause.waitUntilReached());
        EXPECT_EQ(peek(t, false), 11);
        pause.release();
        other.join();
    }
    {
        kmdf::PausePoint pause(&t.value, When::Before);
        std::thread other([&] {
            KeMemoryBarrier();
            pause.disarm();
        });
        EXPECT_FALSE(pause.waitUntilReached());
        other.join();
    }
    {
        kmdf::PausePoint pause(&t.value, When::Before);
        pause.disarm();
        EXPECT_FALSE(pause.waitUntilReached());
        std::thread other([&] { InterlockedIncrement(&t.value); });
        other.join();
        EXPECT_EQ(peek(t, false), 12);
    }
}

} // namespace
