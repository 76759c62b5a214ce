// The cost of event input descriptors.
//
// BM_SetAndReset: one SetEvent and one ResetEvent of a manual-reset event,
// without a descriptor (0) and with one (1), which each change writes or
// drains.
//
// BM_IdleNamedWatchCpu: the process's CPU time per second of real time while
// nothing changes, without (0) and with (1) a named event's descriptor open:
// what the thread that follows other processes costs at rest.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <standin/event_input.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_SetAndReset(benchmark::State& state) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (state.range(0) != 0 && standin::eventInputDescriptor(event) < 0)
        state.SkipWithError("no descriptor");
    for (auto _ : state) {
        SetEvent(event);
        ResetEvent(event);
    }
    CloseHandle(event);
}
BENCHMARK(BM_SetAndReset)->Arg(0)->Arg(1);

void BM_IdleNamedWatchCpu(benchmark::State& state) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "yarvo-bench-idle-watch");
    if (state.range(0) != 0 && standin::eventInputDescriptor(event) < 0)
        state.SkipWithError("no descriptor");
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_ms_per_s"] = wall > 0 ? 1000.0 * cpu / wall : 0;
    CloseHandle(event);
}
BENCHMARK(BM_IdleNamedWatchCpu)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
