// Which threads a signal wakes, and what it releases: each waitable object
// keeps its own waiters, a change of its state ends only the waits it
// satisfies (taking for each what it takes) and wakes only those threads.
// Mutexes abandoned by their owner's end; time-outs; a signal that comes as
// its waiter goes to sleep. Critical sections. These run under
// ThreadSanitizer too.
#include "eventually.h"
#include "fake_hid_bus.h"

#include <windows.h>

#include <standin/wait_counts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// A thread parked in WaitForMultipleObjects. It keeps the wait's result and
// how often the stand-in woke it during the wait.
class Waiter {
  public:
    explicit Waiter(std::vector<HANDLE> handles, bool all = false, DWORD timeoutMs = INFINITE)
        : handles_(std::move(handles)), thread_([this, all, timeoutMs] {
              const uint64_t before = standin::wakeupsOfThisThread();
              const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles_.size()),
                                                          handles_.data(), all, timeoutMs);
              wakeups_ = standin::wakeupsOfThisThread() - before;
              result_ = result;
          }) {}
    ~Waiter() {
        if (thread_.joinable())
            thread_.join();
    }
    bool done() const { return result_.load() != kWaiting; }
    DWORD result() {
        join();
        return result_.load();
    }
    uint64_t wakeups() {
        join();
        return wakeups_.load();
    }

  private:
    void join() {
        if (thread_.joinable())
            thread_.join();
    }
    static constexpr DWORD kWaiting = 0xFFFFFFF0u;
    std::vector<HANDLE> handles_;
    std::atomic<DWORD> result_{kWaiting};
    std::atomic<uint64_t> wakeups_{0};
    std::thread thread_; // last: starts once the rest is set up
};

// True once `count` waits are parked on the object behind `handle`.
bool parked(HANDLE handle, size_t count) {
    return eventually([&] { return standin::waitersOn(handle) == count; });
}

void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

int finished(std::vector<std::unique_ptr<Waiter>>& waiters) {
    int count = 0;
    for (auto& waiter : waiters)
        count += waiter->done() ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------- one object's signal

// The HID collection of the test bus, opened for overlapped I/O, with a read
// that the test starts and completes.
struct PendingRead {
    PendingRead() {
        addTestCollections(bus);
        machine::setHidBus(&bus);
        file = CreateFileA(bus.collections[0].path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }
    ~PendingRead() {
        CloseHandle(file);
        machine::setHidBus(nullptr);
    }
    // Starts the read; its completion signals `event`, if given, and the file.
    void start(HANDLE event) {
        ov.hEvent = event;
        ReadFile(file, buffer, sizeof buffer, nullptr, &ov);
    }
    void complete() { bus.deliver(0, std::vector<uint8_t>(sizeof buffer, 0x5A)); }
    FakeHidBus bus;
    HANDLE file = INVALID_HANDLE_VALUE;
    OVERLAPPED ov{};
    BYTE buffer[17] = {};
};

DWORD WINAPI waitForGo(LPVOID go) {
    return WaitForSingleObject(static_cast<HANDLE>(go), INFINITE);
}

// An object A and the change of state that ends a wait on it.
struct SignalCase {
    const char* name;
    std::function<HANDLE(PendingRead& io, HANDLE& extra)> make;
    std::function<void(PendingRead& io, HANDLE a, HANDLE extra)> signal;
};

const SignalCase kSignals[] = {
    {"AutoResetEventSet", [](PendingRead&, HANDLE&) { return CreateEventA(nullptr, FALSE, FALSE, nullptr); },
     [](PendingRead&, HANDLE a, HANDLE) { SetEvent(a); }},
    {"ManualResetEventSet", [](PendingRead&, HANDLE&) { return CreateEventA(nullptr, TRUE, FALSE, nullptr); },
     [](PendingRead&, HANDLE a, HANDLE) { SetEvent(a); }},
    {"SemaphoreReleased", [](PendingRead&, HANDLE&) { return CreateSemaphoreA(nullptr, 0, 5, nullptr); },
     [](PendingRead&, HANDLE a, HANDLE) { ReleaseSemaphore(a, 1, nullptr); }},
    {"MutexReleased", [](PendingRead&, HANDLE&) { return CreateMutexA(nullptr, TRUE, nullptr); },
     [](PendingRead&, HANDLE a, HANDLE) { ReleaseMutex(a); }},
    {"ThreadEnded",
     [](PendingRead&, HANDLE& go) {
         go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
         return CreateThread(nullptr, 0, waitForGo, go, 0, nullptr);
     },
     [](PendingRead&, HANDLE, HANDLE go) { SetEvent(go); }},
    {"ReadCompletedSignallingItsEvent",
     [](PendingRead& io, HANDLE&) {
         HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
         io.start(event);
         return event;
     },
     [](PendingRead& io, HANDLE, HANDLE) { io.complete(); }},
    {"ReadCompletedSignallingTheFile",
     [](PendingRead& io, HANDLE&) {
         io.start(nullptr);
         return io.file;
     },
     [](PendingRead& io, HANDLE, HANDLE) { io.complete(); }},
};

class OneObjectsSignal : public ::testing::TestWithParam<SignalCase> {};

// Each signal ends the wait on its object A, whose thread it wakes once; a
// thread waiting on B all along is woken once, by B's own signal. Three
// rounds, so that a wake-up for nothing shows even when it comes so close to
// another that the thread has not slept in between (the two count as one).
TEST_P(OneObjectsSignal, WakesOnlyTheThreadWaitingOnThatObject) {
    const SignalCase& c = GetParam();
    PendingRead io;
    ASSERT_NE(io.file, INVALID_HANDLE_VALUE);
    HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Waiter onB({b});
    EXPECT_TRUE(parked(b, 1));
    for (int round = 0; round < 3; ++round) {
        HANDLE extra = nullptr;
        HANDLE a = c.make(io, extra);
        EXPECT_NE(a, nullptr);
        Waiter onA({a});
        EXPECT_TRUE(parked(a, 1));
        c.signal(io, a, extra);
        EXPECT_EQ(onA.result(), WAIT_OBJECT_0);
        EXPECT_EQ(onA.wakeups(), 1u);
        if (a != io.file)
            CloseHandle(a);
        if (extra != nullptr)
            CloseHandle(extra);
    }
    EXPECT_EQ(standin::waitersOn(b), 1u);
    SetEvent(b);
    EXPECT_EQ(onB.result(), WAIT_OBJECT_0);
    EXPECT_EQ(onB.wakeups(), 1u) << "the signals of another object woke the thread";
    CloseHandle(b);
}

INSTANTIATE_TEST_SUITE_P(Signals, OneObjectsSignal, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// A read on a synchronous handle waits inside ReadFile for its own
// completion; that completion wakes no thread waiting on anything else.
TEST(IoWaits, SynchronousReadsCompletionWakesNoOtherThread) {
    FakeHidBus bus;
    addTestCollections(bus);
    machine::setHidBus(&bus);
    HANDLE file = CreateFileA(bus.collections[0].path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Waiter onB({b});
    EXPECT_TRUE(parked(b, 1));
    for (int round = 0; round < 3; ++round) {
        std::atomic<DWORD> read{0};
        std::thread reader([&] {
            BYTE buffer[17];
            DWORD n = 0;
            if (ReadFile(file, buffer, sizeof buffer, &n, nullptr))
                read = n;
        });
        EXPECT_TRUE(eventually([&] { return bus.deliver(0, std::vector<uint8_t>(17, 0x11)) == 1; }));
        reader.join();
        EXPECT_EQ(read.load(), 17u);
    }
    SetEvent(b);
    EXPECT_EQ(onB.wakeups(), 1u);
    CloseHandle(b);
    CloseHandle(file);
    machine::setHidBus(nullptr);
}

// ---------------------------------------------------------------- what a signal releases

// Each SetEvent of an auto-reset event with parked waiters releases exactly
// one of them, which takes the signal: the event is not left set, and the
// others stay parked, never woken.
TEST(SignalReleases, AutoResetEventReleasesOneWaiterPerSet) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.push_back(std::make_unique<Waiter>(std::vector<HANDLE>{event}));
    EXPECT_TRUE(parked(event, 4));
    for (int released = 1; released <= 4; ++released) {
        SetEvent(event);
        EXPECT_EQ(standin::waitersOn(event), static_cast<size_t>(4 - released));
        EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the signal was left set";
        EXPECT_TRUE(eventually([&] { return finished(waiters) == released; }));
    }
    for (auto& waiter : waiters) {
        EXPECT_EQ(waiter->result(), WAIT_OBJECT_0);
        EXPECT_EQ(waiter->wakeups(), 1u);
    }
    CloseHandle(event);
}

// A manual-reset event releases every waiter and stays set.
TEST(SignalReleases, ManualResetEventReleasesEveryWaiter) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.push_back(std::make_unique<Waiter>(std::vector<HANDLE>{event}));
    EXPECT_TRUE(parked(event, 4));
    SetEvent(event);
    EXPECT_EQ(standin::waitersOn(event), 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    for (auto& waiter : waiters) {
        EXPECT_EQ(waiter->result(), WAIT_OBJECT_0);
        EXPECT_EQ(waiter->wakeups(), 1u);
    }
    CloseHandle(event);
}

// A semaphore released by 2 with 4 waiters releases 2, whose waits take both
// counts; the other 2 stay parked until the next release.
TEST(SignalReleases, SemaphoreReleasesAsManyWaitersAsItsCountGrows) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 10, nullptr);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.push_back(std::make_unique<Waiter>(std::vector<HANDLE>{semaphore}));
    EXPECT_TRUE(parked(semaphore, 4));
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(standin::waitersOn(semaphore), 2u);
    EXPECT_TRUE(eventually([&] { return finished(waiters) == 2; }));
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "a count was left";

    EXPECT_TRUE(ReleaseSemaphore(semaphore, 3, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(standin::waitersOn(semaphore), 0u);
    for (auto& waiter : waiters) {
        EXPECT_EQ(waiter->result(), WAIT_OBJECT_0);
        EXPECT_EQ(waiter->wakeups(), 1u);
    }
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0) << "the one count nobody waited for";
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(semaphore);
}

// A released mutex passes to its first waiter, which owns it from then on.
TEST(SignalReleases, ReleasedMutexPassesToOneWaiter) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> owners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0)
                return;
            ++owners;
            WaitForSingleObject(done, INFINITE);
            ReleaseMutex(mutex);
        });
    EXPECT_TRUE(parked(mutex, 3));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(standin::waitersOn(mutex), 2u);
    EXPECT_TRUE(eventually([&] { return owners.load() == 1; }));
    EXPECT_FALSE(ReleaseMutex(mutex)) << "the mutex now belongs to the waiter";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    SetEvent(done); // each owner lets the next one in
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(owners.load(), 3);
    CloseHandle(done);
    CloseHandle(mutex);
}

// A wait on all objects takes them all at once, when all are signalled, or
// nothing: while one is missing, the others stay for other waiters.
TEST(SignalReleases, WaitForAllTakesEveryObjectAtOnceOrNone) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 5, nullptr);
    Waiter both({event, semaphore}, true, 30000); // times out only when the test fails
    EXPECT_TRUE(parked(event, 1));
    EXPECT_TRUE(parked(semaphore, 1));

    // The event alone: the wait takes nothing and sleeps on; a waiter on the
    // event alone then gets it.
    SetEvent(event);
    EXPECT_EQ(standin::waitersOn(event), 1u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The semaphore alone: likewise.
    ReleaseSemaphore(semaphore, 1, nullptr);
    EXPECT_EQ(standin::waitersOn(semaphore), 1u);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(both.done());

    // Both: the wait takes both.
    SetEvent(event);
    ReleaseSemaphore(semaphore, 1, nullptr);
    EXPECT_EQ(both.result(), WAIT_OBJECT_0);
    EXPECT_EQ(both.wakeups(), 1u) << "woken before all its objects were signalled";
    EXPECT_EQ(standin::waitersOn(event), 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(event);
    CloseHandle(semaphore);
}

// A wait on any of several objects ends on the one signalled, takes only
// that one, and is gone from the others' lists.
TEST(SignalReleases, WaitForAnyTakesOnlyTheObjectThatEndedIt) {
    HANDLE first = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE second = CreateSemaphoreA(nullptr, 0, 5, nullptr);
    Waiter either({first, second});
    EXPECT_TRUE(parked(first, 1));
    ReleaseSemaphore(second, 1, nullptr);
    EXPECT_EQ(either.result(), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(standin::waitersOn(first), 0u);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0) << "the ended wait took the event too";
    EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(first);
    CloseHandle(second);
}

TEST(SignalReleases, WaitForAllRefusesTheSameObjectTwice) {
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    const HANDLE twice[] = {event, event};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}

// ---------------------------------------------------------------- abandoned mutexes

// How the thread that owns a mutex ends.
enum class OwnerEnd { StdThreadReturns, CreateThreadReturns, CreateThreadExits };

// A thread that takes each of `mutexes` twice, then, once told to, ends as
// `how` says without releasing them.
class MutexOwner {
  public:
    MutexOwner(OwnerEnd how, std::vector<HANDLE> mutexes)
        : how_(how), mutexes_(std::move(mutexes)), go_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        if (how_ == OwnerEnd::StdThreadReturns)
            thread_ = std::thread([this] { body(this); });
        else
            handle_ = CreateThread(nullptr, 0, body, this, 0, nullptr);
    }
    ~MutexOwner() { CloseHandle(go_); }
    // The thread's handle, when CreateThread made it.
    HANDLE handle() const { return handle_; }
    bool owns() const {
        return eventually([&] { return owns_.load(); });
    }
    // Lets the thread end and waits until it has (for a thread of
    // CreateThread, until its handle is signalled).
    void end() {
        SetEvent(go_);
        if (how_ == OwnerEnd::StdThreadReturns) {
            thread_.join();
        } else {
            EXPECT_EQ(WaitForSingleObject(handle_, INFINITE), WAIT_OBJECT_0);
            CloseHandle(handle_);
        }
    }

  private:
    static DWORD WINAPI body(LPVOID self) {
        auto* owner = static_cast<MutexOwner*>(self);
        for (HANDLE mutex : owner->mutexes_)
            for (int twice = 0; twice < 2; ++twice)
                if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0)
                    return 1;
        owner->owns_ = true;
        WaitForSingleObject(owner->go_, INFINITE);
        if (owner->how_ == OwnerEnd::CreateThreadExits)
            ExitThread(0);
        return 0;
    }
    const OwnerEnd how_;
    const std::vector<HANDLE> mutexes_;
    const HANDLE go_;
    std::atomic<bool> owns_{false};
    std::thread thread_;
    HANDLE handle_ = nullptr;
};

// A thread of its own that waits on `handles`, among them `mutex`, and then
// releases the mutex, which it can only if the wait made it the owner. A
// wait that never ends fails the test, which leaves the thread to it.
class MutexTaker {
  public:
    static constexpr DWORD kWaiting = 0xFFFFFFF0u;
    MutexTaker(std::vector<HANDLE> handles, HANDLE mutex, bool all, DWORD timeoutMs)
        : state_(std::make_shared<State>()) {
        std::thread([state = state_, handles = std::move(handles), mutex, all, timeoutMs] {
            const DWORD result =
                WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), all, timeoutMs);
            state->released = ReleaseMutex(mutex) != FALSE;
            state->result = result;
        }).detach();
    }
    // The wait's result, once the thread has released the mutex.
    DWORD result() const {
        EXPECT_TRUE(eventually([&] { return state_->result.load() != kWaiting; })) << "the wait did not end";
        return state_->result.load();
    }
    bool released() const { return result() != kWaiting && state_->released.load(); }

  private:
    struct State {
        std::atomic<DWORD> result{kWaiting};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> state_;
};

// A wait on the mutex alone, on any of an event never set and the mutex, or
// on all of a set event and the mutex: what it returns once the mutex is
// abandoned.
struct AbandonedWaitShape {
    const char* name;
    bool withEvent;
    bool all;
    DWORD result;
};

const AbandonedWaitShape kAbandonedShapes[] = {
    {"Alone", false, false, WAIT_ABANDONED},
    {"AnyOfEventAndMutex", true, false, WAIT_ABANDONED_0 + 1},
    {"AllOfEventAndMutex", true, true, WAIT_ABANDONED_0},
};

using AbandonedCase = std::tuple<OwnerEnd, AbandonedWaitShape, bool /* waiting already */>;

class AbandonedMutex : public ::testing::TestWithParam<AbandonedCase> {};

// The owner of two mutexes, each taken twice, ends. A wait on one of them,
// whether it waited already (for ever) or comes after the owner has ended
// (without waiting at all), on a thread that the ended one's storage may
// serve again, ends at once, is told the mutex was abandoned, and owns the
// mutex; taken and released, it is an ordinary free mutex again. The other
// mutex is abandoned too, its whole recursion with it. For a thread of
// CreateThread, all this holds once a wait on its handle has ended.
TEST_P(AbandonedMutex, NextWaitOwnsItAndIsTold) {
    const auto [end, shape, waitingAlready] = GetParam();
    HANDLE first = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE second = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE event = CreateEventA(nullptr, shape.all, shape.all, nullptr);
    std::vector<HANDLE> handles{second};
    if (shape.withEvent)
        handles.insert(handles.begin(), event);
    MutexOwner owner(end, {first, second});
    ASSERT_TRUE(owner.owns());
    std::unique_ptr<MutexTaker> taker;
    if (waitingAlready) {
        taker = std::make_unique<MutexTaker>(handles, second, shape.all, INFINITE);
        EXPECT_TRUE(parked(second, 1));
    }
    owner.end();
    if (!waitingAlready)
        taker = std::make_unique<MutexTaker>(handles, second, shape.all, 0);
    EXPECT_EQ(taker->result(), shape.result);
    EXPECT_TRUE(taker->released()) << "the wait did not make its thread the owner";
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "still abandoned once taken";
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_FALSE(ReleaseMutex(first)) << "the ended owner's recursion was kept";
    CloseHandle(event);
    CloseHandle(second);
    CloseHandle(first);
}

void PrintTo(OwnerEnd end, std::ostream* os) {
    static const char* const kEnds[] = {"StdThreadReturns", "CreateThreadReturns", "CreateThreadExits"};
    *os << kEnds[static_cast<int>(end)];
}

void PrintTo(const AbandonedWaitShape& shape, std::ostream* os) {
    *os << shape.name;
}

std::string abandonedCaseName(const ::testing::TestParamInfo<AbandonedCase>& info) {
    return ::testing::PrintToString(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name +
           (std::get<2>(info.param) ? "_WaitingAlready" : "_WaitingAfter");
}

INSTANTIATE_TEST_SUITE_P(Ends, AbandonedMutex,
                         ::testing::Combine(::testing::Values(OwnerEnd::StdThreadReturns,
                                                              OwnerEnd::CreateThreadReturns,
                                                              OwnerEnd::CreateThreadExits),
                                            ::testing::ValuesIn(kAbandonedShapes), ::testing::Bool()),
                         abandonedCaseName);

// An abandoned mutex passes to one waiter, which alone is told; the next
// waiter gets it from that one's release, as an ordinary mutex.
TEST(AbandonedMutexes, PassToOneWaiterWhichAloneIsTold) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    MutexOwner owner(OwnerEnd::StdThreadReturns, {mutex});
    ASSERT_TRUE(owner.owns());
    MutexTaker one({mutex}, mutex, false, INFINITE);
    MutexTaker other({mutex}, mutex, false, INFINITE);
    EXPECT_TRUE(parked(mutex, 2));
    owner.end();
    std::vector<DWORD> results{one.result(), other.result()};
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<DWORD>{WAIT_OBJECT_0, WAIT_ABANDONED}));
    EXPECT_TRUE(one.released());
    EXPECT_TRUE(other.released());
    CloseHandle(mutex);
}

// A thread's mutexes are abandoned before its handle is signalled: a wait on
// any of a mutex and the handle of the thread that owns it ends with the
// mutex, the thread's end not yet seen.
TEST(AbandonedMutexes, GoBeforeTheirOwnersHandleIsSignalled) {
    for (OwnerEnd end : {OwnerEnd::CreateThreadReturns, OwnerEnd::CreateThreadExits}) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
        MutexOwner owner(end, {mutex});
        ASSERT_TRUE(owner.owns());
        MutexTaker taker({mutex, owner.handle()}, mutex, false, INFINITE);
        EXPECT_TRUE(parked(mutex, 1));
        owner.end();
        EXPECT_EQ(taker.result(), WAIT_ABANDONED_0);
        EXPECT_TRUE(taker.released());
        CloseHandle(mutex);
    }
}

// ---------------------------------------------------------------- time-outs

// Timed waits that nothing ends, on one object, on any of 64 and on all of
// 64 (one of them set), on several threads at once while another thread
// keeps the objects' state lock busy: each lasts at least its time-out, from
// before the call to after its return, never a part of a millisecond less.
TEST(TimeOuts, TimedWaitNeverEndsBeforeItsTimeOut) {
    std::vector<HANDLE> never;
    for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i)
        never.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE set = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    struct Shape {
        std::vector<HANDLE> handles;
        bool all;
    };
    std::vector<HANDLE> setAndNever{set};
    setAndNever.insert(setAndNever.end(), never.begin(), never.end() - 1);
    const Shape shapes[] = {{{never[0]}, false}, {never, false}, {setAndNever, true}};
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load())
            SetEvent(set); // looks at every wait on all that includes it
    });
    struct Early {
        DWORD ms;
        int64_t tookUs;
    };
    std::mutex earlyLock;
    std::vector<Early> early;
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 8; ++t)
        waiters.emplace_back([&] {
            for (int round = 0; round < 10; ++round)
                for (DWORD ms : {1u, 2u, 5u, 10u})
                    for (const Shape& shape : shapes) {
                        const auto start = std::chrono::steady_clock::now();
                        const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(shape.handles.size()),
                                                                    shape.handles.data(), shape.all, ms);
                        const auto took = std::chrono::steady_clock::now() - start;
                        if (result != WAIT_TIMEOUT)
                            ++ended;
                        if (took < std::chrono::milliseconds(ms)) {
                            std::lock_guard<std::mutex> guard(earlyLock);
                            early.push_back(
                                {ms, std::chrono::duration_cast<std::chrono::microseconds>(took).count()});
                        }
                    }
        });
    for (auto& t : waiters)
        t.join();
    stop = true;
    busy.join();
    EXPECT_EQ(ended.load(), 0);
    if (!early.empty())
        ADD_FAILURE() << early.size() << " waits ended early, the first a wait of " << early[0].ms
                      << " ms after " << early[0].tookUs << " us";
    for (HANDLE h : never)
        CloseHandle(h);
    CloseHandle(set);
}

// The objects of a wait that timed out and what it leaves on them.
struct TimedOutCase {
    const char* name;
    bool two; // a second object: a semaphore never released, or (all) an event set
    bool all;
};

class TimedOutWait : public ::testing::TestWithParam<TimedOutCase> {};

// A wait that times out takes its wait blocks off its objects: none is
// linked after it, the next waiter is the only one, and a signal reaches
// that waiter; a set object of a wait on all is left as it was.
TEST_P(TimedOutWait, LeavesNoWaiterOnItsObjects) {
    const TimedOutCase& c = GetParam();
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE other =
        c.all ? CreateEventA(nullptr, TRUE, TRUE, nullptr) : CreateSemaphoreA(nullptr, 0, 1, nullptr);
    std::vector<HANDLE> handles{event};
    if (c.two)
        handles.push_back(other);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), c.all, 2),
              static_cast<DWORD>(WAIT_TIMEOUT));
    for (HANDLE h : handles)
        ASSERT_EQ(standin::waitersOn(h), 0u) << "the timed-out wait is still linked";
    Waiter next({event});
    EXPECT_TRUE(parked(event, 1));
    SetEvent(event);
    EXPECT_EQ(next.result(), WAIT_OBJECT_0);
    EXPECT_EQ(next.wakeups(), 1u);
    if (c.all) {
        EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0) << "the timed-out wait took the set event";
    }
    CloseHandle(other);
    CloseHandle(event);
}

const TimedOutCase kTimedOut[] = {
    {"One", false, false},
    {"AnyOfTwo", true, false},
    {"AllOfTwoOneSet", true, true},
};

INSTANTIATE_TEST_SUITE_P(Waits, TimedOutWait, ::testing::ValuesIn(kTimedOut),
                         [](const ::testing::TestParamInfo<TimedOutCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- a signal as its waiter goes to sleep

// The signal that comes the moment a waiter has linked its wait, before the
// thread sleeps, wakes it: the waiter readies its wake-up before it lets the
// signaller in, never after, which would wipe the wake-up out and leave the
// thread asleep until its time-out though its wait has ended. Round after
// round, the signaller sets the event as soon as it sees the waiter linked;
// the wait must end by that wake-up. A round whose wait times out first
// (a very busy machine) proves nothing and is not counted.
TEST(SignalAsTheWaiterSleeps, WakesTheWaiter) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    constexpr int kRounds = 20000;
    // The rounds are handed over through a condition variable: both threads
    // sleep between rounds, so that on a busy machine a round costs two
    // wake-ups, not turns of the scheduler spent yielding.
    std::mutex handover;
    std::condition_variable turned;
    std::atomic<int> round{0};    // the round the waiter may start
    std::atomic<int> finished{0}; // the rounds the waiter has finished
    std::atomic<DWORD> result{0};
    std::atomic<uint64_t> wakeups{0};
    std::thread waiter([&] {
        for (int r = 1; r <= kRounds; ++r) {
            {
                std::unique_lock<std::mutex> lock(handover);
                turned.wait(lock, [&] { return round.load() >= r; });
            }
            if (round.load() > kRounds)
                return;
            const uint64_t before = standin::wakeupsOfThisThread();
            result = WaitForSingleObject(event, 100);
            wakeups = standin::wakeupsOfThisThread() - before;
            {
                std::lock_guard<std::mutex> lock(handover);
                finished = r;
            }
            turned.notify_all();
        }
    });
    auto startRound = [&](int r) {
        {
            std::lock_guard<std::mutex> lock(handover);
            round = r;
        }
        turned.notify_all();
    };
    int lost = 0, counted = 0;
    for (int r = 1; r <= kRounds && lost == 0; ++r) {
        startRound(r);
        bool linked = false;
        while (!linked && finished.load() < r)
            linked = standin::waitersOn(event) == 1;
        if (linked)
            SetEvent(event);
        {
            std::unique_lock<std::mutex> lock(handover);
            turned.wait(lock, [&] { return finished.load() >= r; });
        }
        if (result.load() == WAIT_TIMEOUT) {
            ResetEvent(event); // a signal that came too late
            continue;
        }
        ++counted;
        if (wakeups.load() != 1)
            ++lost;
    }
    startRound(kRounds + 1);
    waiter.join();
    EXPECT_EQ(lost, 0) << "a wait ended by a signal was not woken by it, after " << counted << " rounds";
    EXPECT_GT(counted, 0);
    CloseHandle(event);
}

// ---------------------------------------------------------------- message queues

// A message posted to one thread wakes that thread only.
TEST(QueueWaits, PostWakesOnlyTheReceivingThread) {
    struct Receiver {
        std::atomic<DWORD> id{0};
        std::atomic<int> messages{0};
        std::atomic<uint64_t> wakeups{0};
        std::thread thread{[this] {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue
            const uint64_t before = standin::wakeupsOfThisThread();
            id = GetCurrentThreadId();
            while (GetMessageA(&msg, nullptr, 0, 0))
                ++messages;
            wakeups = standin::wakeupsOfThisThread() - before;
        }};
    };
    Receiver busy, idle;
    ASSERT_TRUE(eventually([&] {
        return busy.id.load() != 0 && idle.id.load() != 0 && standin::waitsOnMessageQueue(busy.id) &&
               standin::waitsOnMessageQueue(idle.id);
    }));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PostThreadMessageA(busy.id, WM_APP, 0, 0));
        // Both asleep again: a wake-up of the idle one would have been seen.
        ASSERT_TRUE(eventually([&] {
            return busy.messages.load() == i + 1 && standin::waitsOnMessageQueue(busy.id) &&
                   standin::waitsOnMessageQueue(idle.id);
        }));
    }
    ASSERT_TRUE(PostThreadMessageA(idle.id, WM_QUIT, 0, 0));
    ASSERT_TRUE(PostThreadMessageA(busy.id, WM_QUIT, 0, 0));
    idle.thread.join();
    busy.thread.join();
    EXPECT_EQ(idle.wakeups.load(), 1u) << "woken by messages for another thread";
    EXPECT_EQ(busy.messages.load(), 3);
}

// ---------------------------------------------------------------- critical sections

// Held by the calling thread: the section shows it as Windows does.
TEST(CriticalSections, OwnerEntersAgainAndOthersCannot) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EXPECT_EQ(cs.LockCount, -1);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EnterCriticalSection(&cs);
    EXPECT_EQ(cs.RecursionCount, 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cs.OwningThread), static_cast<uintptr_t>(GetCurrentThreadId()));
    BOOL other = TRUE;
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other) << "entered three times, left twice: still owned";
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.LockCount, -1);
    EXPECT_EQ(cs.OwningThread, nullptr);
    std::thread([&] {
        other = TryEnterCriticalSection(&cs);
        if (other)
            LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(other);
    DeleteCriticalSection(&cs);
}

// A thread that finds the section owned waits until the owner has left it
// all the way.
TEST(CriticalSections, ContenderEntersOnlyOnceTheOwnerHasLeft) {
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, 0);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    std::atomic<bool> entered{false};
    std::thread contender([&] {
        EnterCriticalSection(&cs);
        entered = true;
        LeaveCriticalSection(&cs);
    });
    // The contender marks the section as waited for before it sleeps.
    ASSERT_TRUE(eventually([&] { return __atomic_load_n(&cs.LockCount, __ATOMIC_RELAXED) == 1; }));
    LeaveCriticalSection(&cs);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cs.OwningThread), static_cast<uintptr_t>(GetCurrentThreadId()));
    EXPECT_EQ(__atomic_load_n(&cs.LockCount, __ATOMIC_RELAXED), 1);
    EXPECT_FALSE(entered.load());
    LeaveCriticalSection(&cs);
    contender.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(cs.LockCount, -1);
    DeleteCriticalSection(&cs);
}

// Threads that contend all the time, entering twice each time: none ever
// sees another inside, whether they sleep at once or spin first.
class CriticalSectionSpin : public ::testing::TestWithParam<DWORD> {};

TEST_P(CriticalSectionSpin, ContendersExcludeEachOther) {
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, GetParam());
    int inside = 0;
    int counter = 0;
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                if (++inside != 1)
                    overlap = true;
                ++counter;
                --inside;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(cs.LockCount, -1);
    DeleteCriticalSection(&cs);
}

// The thread that enters a section the moment another leaves it is its owner
// until it leaves: the one leaving clears the owner before it frees the
// section, never after, so it cannot clear the new owner's. Each thread, just
// before it leaves, finds itself the owner, once in, and may enter again
// (a cleared owner would make it a stranger to its own section).
TEST_P(CriticalSectionSpin, EnteringThreadOwnsTheSectionUntilItLeaves) {
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, GetParam());
    std::atomic<int> strangers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            const auto self = static_cast<uintptr_t>(GetCurrentThreadId());
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                // A moment inside, for a late write of the one who left.
                for (int spin = 0; spin < 20; ++spin)
                    spinPause();
                const auto owner =
                    reinterpret_cast<uintptr_t>(__atomic_load_n(&cs.OwningThread, __ATOMIC_RELAXED));
                if (owner != self || cs.RecursionCount != 1)
                    ++strangers;
                if (TryEnterCriticalSection(&cs))
                    LeaveCriticalSection(&cs);
                else
                    ++strangers;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(strangers.load(), 0);
    EXPECT_EQ(cs.LockCount, -1);
    DeleteCriticalSection(&cs);
}

INSTANTIATE_TEST_SUITE_P(SpinCounts, CriticalSectionSpin, ::testing::Values(0u, 4000u));

} // namespace
