// Calls on one context from several threads: a close racing the others.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstring>
#include <thread>
#include <vector>

#include "machine/desktop.h"
#include "support/display.h"
#include "wintab.h"

namespace {

struct Api {
    HMODULE module = nullptr;
    HCTX(WINAPI* open)(HWND, LPLOGCONTEXTW, BOOL) = nullptr;
    BOOL(WINAPI* close)(HCTX) = nullptr;
    BOOL(WINAPI* enable)(HCTX, BOOL) = nullptr;
    BOOL(WINAPI* overlap)(HCTX, BOOL) = nullptr;
    BOOL(WINAPI* get)(HCTX, LPLOGCONTEXTW) = nullptr;
    int(WINAPI* packetsGet)(HCTX, int, LPVOID) = nullptr;
    int(WINAPI* sizeGet)(HCTX) = nullptr;
    BOOL(WINAPI* sizeSet)(HCTX, int) = nullptr;
    BOOL(WINAPI* queueEx)(HCTX, UINT*, UINT*) = nullptr;
    UINT(WINAPI* info)(UINT, UINT, LPVOID) = nullptr;
    HMGR(WINAPI* mgrOpen)(HWND, UINT) = nullptr;
    BOOL(WINAPI* mgrClose)(HMGR) = nullptr;
    BOOL(WINAPI* mgrEnum)(HMGR, WTENUMPROC, LPARAM) = nullptr;

    template <typename Fn> void bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        ASSERT_NE(fn, nullptr) << name;
    }
    void load() {
        module = LoadLibraryA("wintab32.dll");
        ASSERT_NE(module, nullptr);
        bind(open, "WTOpenW");
        bind(close, "WTClose");
        bind(enable, "WTEnable");
        bind(overlap, "WTOverlap");
        bind(get, "WTGetW");
        bind(packetsGet, "WTPacketsGet");
        bind(sizeGet, "WTQueueSizeGet");
        bind(sizeSet, "WTQueueSizeSet");
        bind(queueEx, "WTQueuePacketsEx");
        bind(info, "WTInfoW");
        bind(mgrOpen, "WTMgrOpen");
        bind(mgrClose, "WTMgrClose");
        bind(mgrEnum, "WTMgrContextEnum");
    }
};

LOGCONTEXTW plainContext() {
    LOGCONTEXTW lc;
    std::memset(&lc, 0, sizeof(lc));
    lc.lcMsgBase = WT_DEFBASE;
    lc.lcPktData = PK_X | PK_Y;
    lc.lcInExtX = lc.lcInExtY = lc.lcOutExtX = lc.lcOutExtY = 32768;
    return lc;
}

// Callers on other threads keep using a handle while one thread closes it:
// each call either works on the open context or is refused; none touches
// freed memory (the sanitizer passes watch for that).
TEST(WintabThreads, CallsRacingACloseAreSafe) {
    Api api;
    api.load();
    for (int round = 0; round < 20; ++round) {
        LOGCONTEXTW lc = plainContext();
        HCTX h = api.open(nullptr, &lc, TRUE);
        ASSERT_NE(h, nullptr);
        std::atomic<bool> go{false};
        std::atomic<int> refused{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 3; ++t) {
            callers.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                BYTE buffer[64];
                LOGCONTEXTW back;
                UINT a, b;
                for (int i = 0; i < 200; ++i) {
                    bool ok = true;
                    switch ((i + t) % 6) {
                    case 0:
                        ok = api.enable(h, i & 1);
                        break;
                    case 1:
                        ok = api.overlap(h, i & 1);
                        break;
                    case 2:
                        ok = api.get(h, &back);
                        break;
                    case 3:
                        ok = api.sizeGet(h) == 128 || api.sizeGet(h) == 0;
                        api.packetsGet(h, 4, buffer);
                        break;
                    case 4:
                        ok = api.sizeSet(h, 128);
                        break;
                    case 5:
                        api.queueEx(h, &a, &b);
                        break;
                    }
                    if (!ok)
                        refused++;
                }
            });
        }
        go = true;
        std::this_thread::yield();
        EXPECT_TRUE(api.close(h));
        for (std::thread& t : callers)
            t.join();
        EXPECT_FALSE(api.close(h));
    }
    EXPECT_TRUE(FreeLibrary(api.module));
}

// The first Wintab calls of a process, made at once from several threads:
// one initialises, the others wait for it, all of them go on to open.
TEST(WintabThreads, FirstCallsFromSeveralThreads) {
    Api api;
    api.load();
    std::atomic<bool> go{false};
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            LOGCONTEXTW lc = plainContext();
            HCTX h = api.open(nullptr, &lc, TRUE);
            if (h != nullptr && api.close(h))
                opened++;
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(opened.load(), 4);
    EXPECT_TRUE(FreeLibrary(api.module));
}

// The enumeration function runs without the context list held: another
// thread opens and closes a context while the function waits for it.
struct EnumWait {
    Api* api;
    int calls = 0;
    std::thread other;
    bool otherThreadFinished = false;
};

BOOL CALLBACK waitForAnotherThread(HCTX, LPARAM param) {
    EnumWait* w = reinterpret_cast<EnumWait*>(param);
    if (w->calls++ > 0)
        return TRUE;
    std::promise<bool> result;
    std::future<bool> done = result.get_future();
    w->other = std::thread([api = w->api, result = std::move(result)]() mutable {
        LOGCONTEXTW lc = plainContext();
        HCTX h = api->open(nullptr, &lc, TRUE);
        result.set_value(h != nullptr && api->close(h));
    });
    // Were the list held, the open would wait until this function returns.
    w->otherThreadFinished =
        done.wait_for(std::chrono::seconds(10)) == std::future_status::ready && done.get();
    return TRUE;
}

TEST(WintabThreads, EnumerationFunctionRunsOutsideTheListLock) {
    Api api;
    api.load();
    LOGCONTEXTW lc = plainContext();
    HCTX a = api.open(nullptr, &lc, TRUE);
    HCTX b = api.open(nullptr, &lc, TRUE);
    HMGR m = api.mgrOpen(nullptr, WT_DEFBASE);
    ASSERT_NE(m, nullptr);
    EnumWait wait;
    wait.api = &api;
    EXPECT_TRUE(api.mgrEnum(m, waitForAnotherThread, reinterpret_cast<LPARAM>(&wait)));
    ASSERT_TRUE(wait.other.joinable());
    wait.other.join();
    EXPECT_TRUE(wait.otherThreadFinished);
    EXPECT_EQ(wait.calls, 2); // the context opened and closed meanwhile is not among them
    EXPECT_TRUE(api.mgrClose(m));
    EXPECT_TRUE(api.close(a));
    EXPECT_TRUE(api.close(b));
    EXPECT_TRUE(FreeLibrary(api.module));
}

// Queries of a default context while other threads refresh it for another
// desktop: every copy is the geometry of one refresh (the ThreadSanitizer
// pass also watches the records for unguarded access).
TEST(WintabThreads, DefaultContextCopiesAreNeverMixed) {
    Api api;
    api.load();
    const std::vector<machine::Display> one = {
        testsupport::display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
    const std::vector<machine::Display> two = {
        testsupport::display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true),
        testsupport::display("\\\\.\\DISPLAY2", 1920, 0, 4480, 1440)};
    std::atomic<int> readersLeft{3};
    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; readersLeft.load() > 0; ++i)
            machine::Desktop::instance().setDisplays(i % 2 == 0 ? two : one);
    });
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                LOGCONTEXTW lc;
                // One refresh writes the virtual screen's size to both.
                if (api.info(WTI_DEFSYSCTX, 0, &lc) != sizeof(lc) || lc.lcOutExtX != lc.lcSysExtX ||
                    lc.lcOutExtY != lc.lcSysExtY)
                    mixed++;
            }
            readersLeft--;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mixed.load(), 0);
    machine::Desktop::instance().reset();
    EXPECT_TRUE(FreeLibrary(api.module));
}

// Two queries of a default context on two threads, the second made after the
// first has returned, with nothing but the records' own lock to order the
// second refresh after the first copy (the turn is handed over with relaxed
// atomics, which order nothing). Without that lock on either side the
// ThreadSanitizer pass reports the race every time.
TEST(WintabThreads, DefaultContextQueriesAreOrderedByTheirLock) {
    Api api;
    api.load();
    LOGCONTEXTW first;
    ASSERT_EQ(api.info(WTI_DEFSYSCTX, 0, &first), sizeof(first)); // initialises on this thread
    std::atomic<int> turn{0};
    const auto query = [&](int mine) {
        while (turn.load(std::memory_order_relaxed) != mine)
            std::this_thread::yield();
        LOGCONTEXTW lc;
        EXPECT_EQ(api.info(WTI_DEFSYSCTX, 0, &lc), sizeof(lc));
        EXPECT_EQ(lc.lcOutExtX, first.lcOutExtX);
        turn.store(mine + 1, std::memory_order_relaxed);
        while (turn.load(std::memory_order_relaxed) != 2) // the first stays until the second is done
            std::this_thread::yield();
    };
    std::thread a(query, 0);
    std::thread b(query, 1);
    a.join();
    b.join();
    EXPECT_TRUE(FreeLibrary(api.module));
}

} // namespace
