// What the Win32 stand-in's waits and locks cost.
//
// BM_WakeLatency: SetEvent on an auto-reset event to the return of a
// WaitForSingleObject parked on it in another thread, one wake each
// millisecond, with 0 or 6 other threads parked in waits on events of their
// own. Beside it, paced the same way in the same run, the reference: a bare
// wake of one thread by another on a futex. Counters in microseconds:
// median_us, p99_us (the stand-in), ref_median_us, ref_p99_us (the futex).
//
// BM_CriticalSectionUncontended: one EnterCriticalSection and one
// LeaveCriticalSection of a section no other thread wants.
//
// BM_CurrentThreadId: one GetCurrentThreadId.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Median and 99th percentile of samples in nanoseconds, in microseconds.
void report(benchmark::State& state, std::vector<int64_t> samples, const char* median, const char* p99) {
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters[median] = static_cast<double>(samples[samples.size() / 2]) / 1000.0;
    state.counters[p99] = static_cast<double>(samples[(samples.size() * 99) / 100]) / 1000.0;
}

// A thread that waits on the stand-in's event and records when each wait ends.
struct EventWaiter {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int64_t> wokeAt{0};
    std::atomic<uint32_t> rounds{0};
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        for (;;) {
            WaitForSingleObject(event, INFINITE);
            if (stop.load())
                return;
            wokeAt.store(nowNs());
            rounds.fetch_add(1);
        }
    }};
    ~EventWaiter() {
        stop = true;
        SetEvent(event);
        thread.join();
        CloseHandle(event);
    }
};

// The reference: a thread that waits on a futex word and records when each
// wait ends.
struct FutexWaiter {
    std::atomic<uint32_t> word{0};
    std::atomic<int64_t> wokeAt{0};
    std::atomic<uint32_t> rounds{0};
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        uint32_t seen = 0;
        for (;;) {
            while (word.load() == seen)
                futexWait(word, seen);
            seen = word.load();
            if (stop.load())
                return;
            wokeAt.store(nowNs());
            rounds.fetch_add(1);
        }
    }};
    void wake() {
        word.fetch_add(1);
        futexWake(word);
    }
    ~FutexWaiter() {
        stop = true;
        wake();
        thread.join();
    }
};

// Threads parked in stand-in waits on events that are never set while the
// benchmark runs.
struct ParkedThreads {
    explicit ParkedThreads(int count) {
        for (int i = 0; i < count; ++i) {
            events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
            HANDLE event = events.back();
            threads.emplace_back([event] { WaitForSingleObject(event, INFINITE); });
        }
    }
    ~ParkedThreads() {
        for (HANDLE event : events)
            SetEvent(event);
        for (auto& t : threads)
            t.join();
        for (HANDLE event : events)
            CloseHandle(event);
    }
    std::vector<HANDLE> events;
    std::vector<std::thread> threads;
};

// Waits (yielding) until `rounds` reaches `expected`.
void awaitRound(const std::atomic<uint32_t>& rounds, uint32_t expected) {
    while (rounds.load() < expected)
        std::this_thread::yield();
}

void BM_WakeLatency(benchmark::State& state) {
    ParkedThreads parked(static_cast<int>(state.range(0)));
    EventWaiter standin;
    FutexWaiter reference;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // every thread parked
    std::vector<int64_t> standinNs;
    std::vector<int64_t> referenceNs;
    constexpr auto kPace = std::chrono::microseconds(500); // each kind wakes once a millisecond
    auto next = Clock::now();
    uint32_t round = 0;
    for (auto _ : state) {
        ++round;
        next += kPace;
        std::this_thread::sleep_until(next);
        const int64_t setAt = nowNs();
        SetEvent(standin.event);
        awaitRound(standin.rounds, round);
        standinNs.push_back(standin.wokeAt.load() - setAt);

        next += kPace;
        std::this_thread::sleep_until(next);
        const int64_t wakeAt = nowNs();
        reference.wake();
        awaitRound(reference.rounds, round);
        referenceNs.push_back(reference.wokeAt.load() - wakeAt);
    }
    report(state, standinNs, "median_us", "p99_us");
    report(state, referenceNs, "ref_median_us", "ref_p99_us");
}
BENCHMARK(BM_WakeLatency)->ArgName("parked")->Arg(0)->Arg(6)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CriticalSectionUncontended(benchmark::State& state) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    for (auto _ : state) {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    }
    DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSectionUncontended);

void BM_CurrentThreadId(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(GetCurrentThreadId());
}
BENCHMARK(BM_CurrentThreadId);

} // namespace
