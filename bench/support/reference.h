// What this machine itself costs, measured beside a benchmark in the same run
// so that a reader can judge its figures on a shared, noisy machine: the
// latency of a bare wake-up of one thread by another, and the CPU time of a
// thread that does nothing but wake up on a time-out.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace benchref {

inline uint64_t nowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

inline double nowUsExact() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// The value at fraction `p` (0.5 the median) of `values`, sorted in place; 0
// for none.
inline double percentile(std::vector<double>& values, double p) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

inline long futex(std::atomic<uint32_t>& word, int op, uint32_t value, const timespec* timeout = nullptr) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, timeout, nullptr, 0);
}

// Latencies in microseconds of `samples` wake-ups paced at 1 kHz: one thread
// stamps the time, bumps a futex word and wakes the other, which stamps its
// wake-up.
inline std::vector<double> bareWakeupsUs(int samples) {
    std::vector<double> sentAt(samples), latency(samples);
    std::atomic<uint32_t> word{0};
    std::thread waiter([&] {
        for (int i = 0; i < samples; ++i) {
            uint32_t seen;
            while ((seen = word.load(std::memory_order_acquire)) < static_cast<uint32_t>(i + 1))
                futex(word, FUTEX_WAIT_PRIVATE, seen);
            latency[i] = nowUsExact() - sentAt[i];
        }
    });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * (i + 1)));
        sentAt[i] = nowUsExact();
        word.store(static_cast<uint32_t>(i + 1), std::memory_order_release);
        futex(word, FUTEX_WAKE_PRIVATE, 1);
    }
    waiter.join();
    return latency;
}

inline double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The process's CPU milliseconds per second of real time while one thread
// of its own waits on a futex with a time-out of `periodMs`, over `ms`
// (every other thread of the process is expected to sleep meanwhile).
inline double bareTimedWaitCpuMsPerS(int periodMs, int ms) {
    std::atomic<uint32_t> stop{0};
    std::thread waiter([&] {
        const timespec timeout{periodMs / 1000, (periodMs % 1000) * 1000000L};
        while (stop.load() == 0)
            futex(stop, FUTEX_WAIT_PRIVATE, 0, &timeout);
    });
    // Measured as a benchmark measures the product: the main thread sleeps
    // through the window, once the waiter has started.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * periodMs));
    const double c0 = processCpuMs();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const double cpu = processCpuMs() - c0;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    stop.store(1);
    futex(stop, FUTEX_WAKE_PRIVATE, 1);
    waiter.join();
    return cpu / wall * 1000.0;
}

} // namespace benchref
