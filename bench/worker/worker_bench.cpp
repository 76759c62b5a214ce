// The device worker's cost, end to end on the simulated PC in real time:
// the router in the tablet's stack (framework DPCs on threads), the HID
// class, the device service with its worker thread and the pen pipeline.
//
// BM_PacketLatency: the tablet plays 1000 pen packets a second; each
// packet's latency runs from the tablet's interrupt transfer to the Wintab
// report the pipeline injected reaching the Wintab channel's handle (the
// Windows pen report is written right after it). Counters: median and 99th
// percentile in microseconds, packets lost on the way to the Wintab channel
// and to Windows' pen collection.
//
// BM_IdleWorkerCpu: the process's CPU time per second of real time while the
// worker waits with both devices open and no packet arrives (every other
// thread of the machine sleeps then).
#include <benchmark/benchmark.h>

#include "deviceservice.h"
#include "hiddevices.h"

#include <padrelay.h>

#include <machine/clock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "test_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kSettings =
    "<Settings><TouchFlags>7</TouchFlags><WindowsInkEnabled>True</WindowsInkEnabled>"
    "<PressureDamping>50</PressureDamping>"
    "<PressureDampingMaxValue>100</PressureDampingMaxValue>"
    "<ExtendedPressureValue>8192</ExtendedPressureValue></Settings>";

// The device service without a main window: counts the worker's messages.
class CountingService : public DeviceService {
  public:
    ~CountingService() override { stopWorker(); }
    void postMessage(FXushort id, const void*, FXint) override {
        if (id == ID_DEVICE_STATE_CHANGED)
            deviceStateChanges++;
    }
    std::atomic<int> deviceStateChanges{0};
};

struct Rig {
    cfgtest::TestMachine pc;
    int tablet = 0;
    CountingService service;
    std::unique_ptr<machine::HidHandle> wintab;

    Rig() {
        machine::Clock::instance().useManualTime(false);
        tablet = pc.plugTablet(machine::TabletModel::TiltDigitizer);
        pc.plugTouchScreen();
        service.startWorker(kSettings);
        service.postCommand(COMMAND_REFRESH_DEVICES);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (service.deviceStateChanges == 0 || !digitizerOpen()) {
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "the worker opened no digitizer\n");
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pc.settle();
        for (const auto& info : pc.hid().interfacesOf(tablet))
            if (info.usagePage == WINTAB_CHANNEL_USAGE_PAGE)
                pc.hid().open(info.path, machine::kHidAccessRead | machine::kHidAccessWrite,
                              machine::kHidShareRead, wintab);
        pc.hid().clearWindowsInput();
        pc.clearRouterWrites();
    }
    ~Rig() {
        service.stopWorker();
        wintab.reset();
    }
    bool digitizerOpen() {
        EnterCriticalSection(&service.lock);
        const bool open = service.digitizerDevice != nullptr;
        LeaveCriticalSection(&service.lock);
        return open;
    }
};

// Keeps a read pending on the Wintab channel and stamps every report.
class WintabReader {
  public:
    explicit WintabReader(machine::HidHandle& handle) : handle_(handle), thread_([this] { loop(); }) {}
    ~WintabReader() {
        stop_ = true;
        while (!finished_) {
            machine::HidRequest request;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                request = request_;
            }
            if (request != 0)
                handle_.cancel(request);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
    }
    // Arrival time of the report with each x coordinate.
    std::vector<std::pair<uint16_t, Clock::time_point>> arrivals() {
        std::lock_guard<std::mutex> guard(mutex_);
        return arrivals_;
    }

  private:
    void loop() {
        uint8_t buffer[sizeof(WintabPenReport)];
        while (!stop_) {
            {
                std::lock_guard<std::mutex> guard(mutex_);
                done_ = false;
            }
            // A buffered report completes inside startRead.
            const machine::HidRequest request =
                handle_.startRead(buffer, sizeof buffer, [this, &buffer](NTSTATUS status, size_t) {
                    const auto now = Clock::now();
                    std::lock_guard<std::mutex> guard(mutex_);
                    if (NT_SUCCESS(status))
                        arrivals_.emplace_back(uint16_t(buffer[3] | buffer[4] << 8), now);
                    done_ = true;
                    cv_.notify_all();
                });
            std::unique_lock<std::mutex> lock(mutex_);
            request_ = done_ ? 0 : request;
            cv_.wait(lock, [this] { return done_; });
            request_ = 0;
        }
        finished_ = true;
    }
    machine::HidHandle& handle_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    machine::HidRequest request_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::vector<std::pair<uint16_t, Clock::time_point>> arrivals_;
    std::thread thread_;
};

void BM_PacketLatency(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const int packets = 1000 * seconds;
    for (auto _ : state) {
        Rig rig;
        std::vector<Clock::time_point> sent(packets);
        std::vector<bool> played(packets, false);
        {
            WintabReader reader(*rig.wintab);
            const auto start = Clock::now();
            for (int i = 0; i < packets; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
                machine::Tablet::Pen pen;
                pen.status = PEN_IN_RANGE | PEN_TIP;
                pen.x = static_cast<uint16_t>(i % TABLET_MAX_X);
                pen.y = 5000;
                pen.pressure = 4000;
                sent[i] = Clock::now();
                played[i] = rig.pc.tablet().playPen(pen);
                if (i % 500 == 499) {
                    rig.pc.clearRouterWrites(); // the machine's record of writes only grows
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the last packets settle
            rig.pc.settle();
            std::vector<double> latencies;
            std::vector<bool> seen(packets, false);
            for (const auto& [x, at] : reader.arrivals()) {
                if (x < packets && !seen[x]) {
                    seen[x] = true;
                    latencies.push_back(std::chrono::duration<double, std::micro>(at - sent[x]).count());
                }
            }
            std::sort(latencies.begin(), latencies.end());
            auto percentile = [&](double p) {
                return latencies.empty()
                           ? 0.0
                           : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))];
            };
            size_t windows = 0;
            for (const auto& in : rig.pc.hid().windowsInput())
                windows += in.collection == "pen";
            state.counters["median_us"] = percentile(0.5);
            state.counters["p99_us"] = percentile(0.99);
            state.counters["lost_at_tablet"] = double(std::count(played.begin(), played.end(), false));
            state.counters["lost_wintab"] = double(packets - latencies.size());
            state.counters["lost_windows"] = double(packets) - double(windows);
        }
    }
}
BENCHMARK(BM_PacketLatency)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_IdleWorkerCpu(benchmark::State& state) {
    Rig rig;
    // Let the pen-priority release and the start-up traffic pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = processCpuMs();
        const auto w0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cpu += processCpuMs() - c0;
        wall += std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
    }
    state.counters["cpu_ms_per_s"] = wall > 0 ? cpu / wall * 1000.0 : 0.0;
}
BENCHMARK(BM_IdleWorkerCpu)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
