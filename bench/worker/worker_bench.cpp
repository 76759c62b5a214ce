// The device worker's cost, end to end on the simulated PC in real time:
// the router in the tablet's stack (framework DPCs on threads), the HID
// class, the device service with its worker thread and the pen pipeline.
//
// BM_PacketLatency: the tablet plays 1000 pen packets a second (optionally
// with other threads of the process keeping cores busy); each packet's
// latency runs from the tablet's interrupt transfer to the Wintab report the
// pipeline injected reaching the Wintab channel's handle (`median_us`,
// `p99_us`) and to the Windows pen report the HID class hands up right after
// (`ink_median_us`, `ink_p99_us`), with the packets lost on each way. The
// medians of the hops between: the tablet to the HID class handing the
// control-channel report up (the router's reader, queue and DPC), that
// report to the worker's Wintab frame reaching the router (the worker's
// wake-up and the pipeline), the Wintab frame to the Windows frame at the
// router (the first write's completion), the Wintab frame to the Wintab read
// completing, and the Windows frame to the Windows report. Beside them, the
// reference: a bare two-thread wake-up on this machine, paced the same way,
// measured in the same run (`ref_median_us`, `ref_p99_us`).
//
// BM_IdleWorkerCpu: the process's CPU time per second of real time while the
// worker waits with both devices open and no packet arrives (every other
// thread of the machine sleeps then), beside the same figure for a bare
// thread that wakes up on the worker's time-out (`ref_cpu_ms_per_s`).
#include <benchmark/benchmark.h>

#include "deviceservice.h"
#include "hiddevices.h"

#include <padrelay.h>

#include <machine/clock.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

#include "reference.h"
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
    // Arrival time (real time, microseconds) of the report with each x coordinate.
    std::vector<std::pair<uint16_t, double>> arrivals() {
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
                    const double now = benchref::nowUsExact();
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
    std::vector<std::pair<uint16_t, double>> arrivals_;
    std::thread thread_;
};

// Threads that keep `n` cores busy while they live.
class BusyCores {
  public:
    explicit BusyCores(int n) {
        for (int i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (auto& t : threads_)
            t.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The times (real time, microseconds) each packet passed each point of its
// road, by packet number (its x coordinate); NaN where it never did.
struct Road {
    explicit Road(int packets)
        : sent(packets, kNever), control(packets, kNever), wintabFrame(packets, kNever),
          inkFrame(packets, kNever), wintabRead(packets, kNever), windows(packets, kNever) {}
    static constexpr double kNever = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> sent, control, wintabFrame, inkFrame, wintabRead, windows;

    // Sets `at[x]` to `time` the first time packet x is seen there.
    static void seen(std::vector<double>& at, unsigned x, double time) {
        if (x < at.size() && std::isnan(at[x]))
            at[x] = time;
    }
    // The differences `to - from` of the packets that passed both.
    static std::vector<double> spans(const std::vector<double>& from, const std::vector<double>& to) {
        std::vector<double> out;
        for (size_t i = 0; i < from.size(); ++i)
            if (!std::isnan(from[i]) && !std::isnan(to[i]))
                out.push_back(to[i] - from[i]);
        return out;
    }
    static double count(const std::vector<double>& at) {
        return double(std::count_if(at.begin(), at.end(), [](double t) { return !std::isnan(t); }));
    }
};

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void BM_PacketLatency(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const int busy = static_cast<int>(state.range(1));
    const int packets = 1000 * seconds;
    for (auto _ : state) {
        // The machine's own wake-up, measured the same way just before.
        std::vector<double> reference;
        {
            BusyCores load(busy);
            reference = benchref::bareWakeupsUs(1000);
        }
        Rig rig;
        Road road(packets);
        size_t lostAtTablet = 0;
        {
            WintabReader reader(*rig.wintab);
            BusyCores load(busy);
            rig.pc.hid().recordHandleInput(true);
            const auto start = Clock::now();
            for (int i = 0; i < packets; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
                machine::Tablet::Pen pen;
                pen.status = PEN_IN_RANGE | PEN_TIP;
                pen.x = static_cast<uint16_t>(i % TABLET_MAX_X);
                pen.y = 5000;
                pen.pressure = 4000;
                road.sent[i] = benchref::nowUsExact();
                lostAtTablet += rig.pc.tablet().playPen(pen) ? 0 : 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the last packets settle
            rig.pc.settle();
            for (const auto& [x, at] : reader.arrivals())
                Road::seen(road.wintabRead, x, at);
        }
        // Where each packet was seen on its way.
        for (const auto& in : rig.pc.hid().handleInput()) {
            const auto& r = in.report;
            if (in.usagePage == CONTROL_CHANNEL_USAGE_PAGE && r.size() >= 7 &&
                r[1] == INPUT_TYPE_DEVICE_REPORT && r[3] == REPORT_ID_PEN)
                Road::seen(road.control, le16(&r[5]), double(in.timeUs));
        }
        const auto writes = rig.pc.routerWrites();
        const auto writeTimes = rig.pc.routerWriteTimesUs();
        for (size_t i = 0; i < writes.size(); ++i) {
            const auto& w = writes[i];
            if (w.size() < 8 || w[0] != REPORT_ID_CONTROL || w[1] != CMD_INJECT_REPORT)
                continue;
            if (w[3] == REPORT_ID_WINTAB)
                Road::seen(road.wintabFrame, le16(&w[6]), double(writeTimes[i]));
            else if (w[3] == REPORT_ID_PEN)
                Road::seen(road.inkFrame, le16(&w[5]), double(writeTimes[i]));
        }
        for (const auto& in : rig.pc.hid().windowsInput())
            if (in.collection == "pen" && in.report.size() >= 4)
                Road::seen(road.windows, le16(&in.report[2]), double(in.timeUs));

        auto wintab = Road::spans(road.sent, road.wintabRead);
        auto ink = Road::spans(road.sent, road.windows);
        state.counters["ref_median_us"] = benchref::percentile(reference, 0.5);
        state.counters["ref_p99_us"] = benchref::percentile(reference, 0.99);
        state.counters["median_us"] = benchref::percentile(wintab, 0.5);
        state.counters["p99_us"] = benchref::percentile(wintab, 0.99);
        state.counters["ink_median_us"] = benchref::percentile(ink, 0.5);
        state.counters["ink_p99_us"] = benchref::percentile(ink, 0.99);
        state.counters["lost_at_tablet"] = double(lostAtTablet);
        state.counters["lost_wintab"] = double(packets) - Road::count(road.wintabRead);
        state.counters["lost_windows"] = double(packets) - Road::count(road.windows);
        const std::pair<const char*, std::vector<double>> hops[] = {
            {"hop_control_read_us", Road::spans(road.sent, road.control)},
            {"hop_worker_us", Road::spans(road.control, road.wintabFrame)},
            {"hop_ink_frame_us", Road::spans(road.wintabFrame, road.inkFrame)},
            {"hop_wintab_read_us", Road::spans(road.wintabFrame, road.wintabRead)},
            {"hop_windows_us", Road::spans(road.inkFrame, road.windows)},
        };
        for (auto [name, spans] : hops)
            state.counters[name] = benchref::percentile(spans, 0.5);
    }
}
BENCHMARK(BM_PacketLatency)
    ->ArgNames({"seconds", "busy"})
    ->Args({3, 0})
    ->Args({3, 6})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleWorkerCpu(benchmark::State& state) {
    state.counters["ref_cpu_ms_per_s"] = benchref::bareTimedWaitCpuMsPerS(50, 1000);
    Rig rig;
    // Let the pen-priority release and the start-up traffic pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = benchref::processCpuMs();
        const auto w0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cpu += benchref::processCpuMs() - c0;
        wall += std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
    }
    state.counters["cpu_ms_per_s"] = wall > 0 ? cpu / wall * 1000.0 : 0.0;
}
BENCHMARK(BM_IdleWorkerCpu)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
