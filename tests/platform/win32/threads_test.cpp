// Waits across real threads: these run under ThreadSanitizer too.
#include "eventually.h"
#include "fake_hid_bus.h"

#include <windows.h>

#include <machine/clock.h>
#include <machine/folder.h>
#include <machine/processes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ThreadWaits, AutoResetEventWakesExactlyOneWaiter) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        });
    std::this_thread::sleep_for(20ms); // let them all wait
    SetEvent(event);
    ASSERT_TRUE(eventually([&] { return woken.load() == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(woken.load(), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // the wake took the signal
    SetEvent(event);
    SetEvent(event); // a set event stays set until a waiter takes it
    ASSERT_TRUE(eventually([&] { return woken.load() >= 2; }));
    SetEvent(event);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    CloseHandle(event);
}

class ManualClock : public ::testing::Test {
  protected:
    void SetUp() override { machine::Clock::instance().useManualTime(true); }
    void TearDown() override { machine::Clock::instance().useManualTime(false); }
};

TEST_F(ManualClock, TimeOutPassesWhenTheClockIsStepped) {
    HANDLE events[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr),
                        CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    std::atomic<DWORD> result{0xDEAD};
    std::thread waiter([&] { result = WaitForMultipleObjects(2, events, FALSE, 5000); });
    while (machine::Clock::instance().timedWaits() != 1)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(result.load(), 0xDEADu); // real time alone does not end it
    machine::Clock::instance().advance(4999);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(result.load(), 0xDEADu);
    machine::Clock::instance().advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));

    std::thread second([&] { result = WaitForMultipleObjects(2, events, FALSE, 5000); });
    std::this_thread::sleep_for(10ms);
    SetEvent(events[1]);
    second.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
    CloseHandle(events[0]);
    CloseHandle(events[1]);
}

TEST_F(ManualClock, SleepEndsWhenTheClockIsStepped) {
    std::atomic<bool> slept{false};
    std::thread sleeper([&] {
        Sleep(10000);
        slept = true;
    });
    // Step only once the sleep has read the clock, or it would start after the step.
    while (machine::Clock::instance().timedWaits() != 1)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(slept.load());
    machine::Clock::instance().advance(10000);
    sleeper.join();
    EXPECT_TRUE(slept.load());
}

// The test collections on a bus of the test's own, the machine's while it lives.
struct TestBus {
    TestBus() {
        addTestCollections(bus);
        machine::setHidBus(&bus);
    }
    ~TestBus() { machine::setHidBus(nullptr); }
    HANDLE openControl() {
        return CreateFileA(bus.collections[0].path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }
    FakeHidBus bus;
};

TEST(ThreadWaits, PendingReadCompletesWhenAReportArrivesFromAnotherThread) {
    TestBus test;
    FakeHidBus& bus = test.bus;
    HANDLE file = test.openControl();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    OVERLAPPED ov{};
    ov.hEvent = event;
    BYTE buffer[17] = {};
    ASSERT_FALSE(ReadFile(file, buffer, sizeof buffer, nullptr, &ov));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    std::thread device([&] {
        std::this_thread::sleep_for(10ms);
        std::vector<uint8_t> report(17, 0x5A);
        bus.deliver(0, report);
    });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    DWORD read = 0;
    EXPECT_TRUE(GetOverlappedResult(file, &ov, &read, FALSE));
    EXPECT_EQ(read, 17u);
    EXPECT_EQ(buffer[16], 0x5A);
    device.join();

    // Three threads write at once, each waiting for its own write.
    std::vector<std::thread> writers;
    std::atomic<int> ok{0};
    for (int i = 0; i < 3; ++i)
        writers.emplace_back([&, i] {
            BYTE report[17] = {0xEE, static_cast<BYTE>(i)};
            OVERLAPPED wov{};
            DWORD written = 0;
            if ((WriteFile(file, report, sizeof report, nullptr, &wov) ||
                 GetLastError() == ERROR_IO_PENDING) &&
                GetOverlappedResult(file, &wov, &written, TRUE) && written == 17)
                ++ok;
        });
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(ok.load(), 3);
    CloseHandle(event);
    CloseHandle(file);
}

DWORD WINAPI threadBody(LPVOID parameter) {
    return *static_cast<DWORD*>(parameter) + 1;
}

// Without an event, GetOverlappedResult waits on the file handle, which any
// I/O completing on the handle signals: a read's completion ends the wait
// for a write still pending, whose OVERLAPPED then reads as done with 0 bytes.
TEST(ThreadWaits, WaitWithoutAnEventEndsWhenAnyIoOfTheHandleCompletes) {
    TestBus test;
    FakeHidBus& bus = test.bus;
    HANDLE file = test.openControl();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    OVERLAPPED readOv{};
    readOv.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    BYTE buffer[17];
    ASSERT_FALSE(ReadFile(file, buffer, sizeof buffer, nullptr, &readOv));
    bus.holdRequests = true;
    OVERLAPPED writeOv{};
    BYTE report[17] = {0xEE, 0x02};
    ASSERT_FALSE(WriteFile(file, report, sizeof report, nullptr, &writeOv));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_EQ(bus.deliver(0, std::vector<uint8_t>(17, 0xEE)), 1);

    // Were the wait to be for the write itself, this lets it end anyway.
    std::mutex m;
    std::condition_variable cv;
    bool returned = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(2), [&] { return returned; });
        lock.unlock();
        bus.releaseRequests();
    });
    DWORD written = 99;
    const BOOL ok = GetOverlappedResult(file, &writeOv, &written, TRUE);
    const bool writeDone = HasOverlappedIoCompleted(&writeOv);
    {
        std::lock_guard<std::mutex> lock(m);
        returned = true;
    }
    cv.notify_all();
    guard.join();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(writeDone) << "the wait ended on the read's completion";
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(WaitForSingleObject(readOv.hEvent, 0), WAIT_OBJECT_0);
    CloseHandle(readOv.hEvent);
    CloseHandle(file);
}

TEST(ThreadWaits, ThreadHandleIsSignalledWithItsExitCode) {
    DWORD input = 41;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, threadBody, &input, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(thread);
}

// A thread-local object whose destructor takes a while, so that a handle
// signalled before the thread's thread-local objects are gone would be seen.
std::atomic<int> slowLocalsDestroyed{0};

struct SlowThreadLocal {
    ~SlowThreadLocal() {
        std::this_thread::sleep_for(20ms);
        ++slowLocalsDestroyed;
    }
};

DWORD WINAPI returnWithALocal(LPVOID) {
    thread_local SlowThreadLocal local;
    return 7;
}

DWORD WINAPI exitWithALocal(LPVOID) {
    thread_local SlowThreadLocal local;
    ExitThread(7);
    return 0; // not reached
}

// As on Windows, where a thread is signalled after its TLS callbacks and DLL
// detach notifications: once a wait on a thread's handle returns, the
// thread's thread-local objects are gone, whether it returned or called
// ExitThread, and its exit code is there.
TEST(ThreadWaits, ThreadHandleIsSignalledAfterItsThreadLocalObjectsAreGone) {
    for (LPTHREAD_START_ROUTINE body : {returnWithALocal, exitWithALocal}) {
        const int destroyed = slowLocalsDestroyed;
        HANDLE thread = CreateThread(nullptr, 0, body, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(slowLocalsDestroyed, destroyed + 1);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 7u);
        CloseHandle(thread);
    }
}

TEST(ThreadWaits, StartedProgramEndsAWaitOnItWhenItLeavesTheTable) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char line[] = "control.exe desk.cpl";
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    std::atomic<DWORD> result{WAIT_FAILED};
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        waiting = true;
        const HANDLE both[] = {pi.hProcess, pi.hThread};
        result = WaitForMultipleObjects(2, both, TRUE, 30000);
    });
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(result.load(), WAIT_FAILED) << "the program never ends by itself";
    machine::removeProcess(pi.dwProcessId);
    EXPECT_TRUE(eventually([&] { return result.load() != WAIT_FAILED; })) << "the wait goes on after the end";
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

TEST(ThreadWaits, CriticalSectionExcludes) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 4000);
    DeleteCriticalSection(&cs);
}

} // namespace

// A library's worker thread, created suspended, holds the last reference to
// its library and leaves through FreeLibraryAndExitThread: the library is
// detached only after the worker's own frames are gone, and the thread
// handle is signalled with the exit code.
TEST(ThreadWaits, WorkerFreesItsLibraryAsItExits) {
    struct WorkerStart {
        HMODULE self;
        HANDLE go;
        volatile LONG ran;
    };
    const std::string detachFile = machine::machineFolder() + "/worker-detach";
    std::remove(detachFile.c_str());
    setenv("YARVO_TEST_DETACH_FILE", detachFile.c_str(), 1);

    HMODULE library = LoadLibraryA(TEST_LIBRARY_PATH);
    ASSERT_NE(library, nullptr);
    auto startWorker = reinterpret_cast<HANDLE (*)(WorkerStart*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "testLibraryStartWorker")));
    ASSERT_NE(startWorker, nullptr);

    WorkerStart start{LoadLibraryA(TEST_LIBRARY_PATH), CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
    HANDLE worker = startWorker(&start);
    ASSERT_NE(worker, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(InterlockedCompareExchange(&start.ran, 0, 0), 0) << "a suspended thread must not run";
    EXPECT_EQ(ResumeThread(worker), 1u);

    EXPECT_TRUE(FreeLibrary(library)); // the worker's reference keeps it loaded
    std::FILE* early = std::fopen(detachFile.c_str(), "r");
    EXPECT_EQ(early, nullptr);
    if (early != nullptr)
        std::fclose(early);

    SetEvent(start.go);
    ASSERT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(InterlockedCompareExchange(&start.ran, 0, 0), 1);
    std::FILE* detached = std::fopen(detachFile.c_str(), "r");
    EXPECT_NE(detached, nullptr) << "the last reference was freed as the worker left";
    if (detached != nullptr)
        std::fclose(detached);

    CloseHandle(worker);
    CloseHandle(start.go);
    unsetenv("YARVO_TEST_DETACH_FILE");
    std::remove(detachFile.c_str());
}

namespace {

// A window on a thread of its own that answers WM_APP + n with n + 1 (and,
// for WM_APP + 100, first sends WM_APP + 1 to the window in lParam, as a
// window procedure that asks back would).
LRESULT CALLBACK answeringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP + 100)
        return SendMessageA(reinterpret_cast<HWND>(lParam), WM_APP + 1, 0, 0) * 10;
    if (message >= WM_APP && message < WM_APP + 100)
        return (message - WM_APP) + 1;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct WindowThread {
    WindowThread(const char* className) {
        std::thread([this, className] {
            window = CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            thread = GetCurrentThreadId();
            ready = true;
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0))
                DispatchMessageA(&msg);
            DestroyWindow(window);
            finished = true;
        }).detach();
        while (!ready)
            std::this_thread::yield();
    }
    ~WindowThread() {
        PostThreadMessageA(thread, WM_QUIT, 0, 0);
        while (!finished)
            std::this_thread::yield();
    }
    std::atomic<bool> ready{false};
    std::atomic<bool> finished{false};
    HWND window = nullptr;
    DWORD thread = 0;
};

} // namespace

// A message sent to another thread's window runs there, in that thread's
// message loop, and the sender waits for its result; while it waits, what is
// sent to the sender's own windows runs (two windows asking each other back
// do not deadlock).
TEST(ThreadMessages, SendMessageWaitsForTheWindowsThread) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = answeringProc;
    wc.lpszClassName = "ThreadMessagesAnswer";
    ASSERT_NE(RegisterClassA(&wc), 0);
    WindowThread a("ThreadMessagesAnswer");
    EXPECT_EQ(SendMessageA(a.window, WM_APP + 4, 0, 0), 5);

    // Each thread asks the other's window, which asks back.
    WindowThread b("ThreadMessagesAnswer");
    std::atomic<LRESULT> fromA{0}, fromB{0};
    std::thread t1(
        [&] { fromA = SendMessageA(a.window, WM_APP + 100, 0, reinterpret_cast<LPARAM>(b.window)); });
    std::thread t2(
        [&] { fromB = SendMessageA(b.window, WM_APP + 100, 0, reinterpret_cast<LPARAM>(a.window)); });
    t1.join();
    t2.join();
    EXPECT_EQ(fromA.load(), 20);
    EXPECT_EQ(fromB.load(), 20);
    UnregisterClassA("ThreadMessagesAnswer", nullptr);
}
