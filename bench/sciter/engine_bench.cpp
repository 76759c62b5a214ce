// The script engine: from a new window to its page's first call into the
// program, and one call of a page callback from the program (there and
// back: the mean as the time, the median and 99th percentile as
// `median_us` and `p99_us`). Beside the round trip, the reference: a bare
// two-thread wake-up on this machine (`ref_median_us`, `ref_p99_us`),
// measured in the same run before the first round trip, with the engine
// started and idle. Needs a display.
#include "sciter/sciter.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "reference.h"

extern "C" const unsigned char bench_pages[];
extern "C" const size_t bench_pages_size;

namespace {

class BenchWindow : public sciter::window {
  public:
    explicit BenchWindow(std::function<void(BenchWindow&, const sciter::value&)> ready)
        : sciter::window(SW_MAIN), ready_(std::move(ready)) {
        static const sciter::interface_description<BenchWindow> description(
            "bench", {{"ready", {1, [](BenchWindow& w, const std::vector<sciter::value>& a) {
                                     w.ready_(w, a[0]);
                                     return sciter::value();
                                 }}}});
        setup_callback();
        set_interface(description, this);
        load_file("this://app/bench.htm");
    }

  private:
    std::function<void(BenchWindow&, const sciter::value&)> ready_;
};

bool startEngine() {
    static const bool started = [] {
        if (!sciter::application::start(0, nullptr))
            return false;
        sciter::api()->openArchive(bench_pages, bench_pages_size);
        return true;
    }();
    return started;
}

void BM_NewWindowToFirstCall(benchmark::State& state) {
    if (!startEngine()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        new BenchWindow([](BenchWindow& w, const sciter::value&) { w.close(); });
        sciter::application::run(); // until the page has called and the window is gone
    }
}
BENCHMARK(BM_NewWindowToFirstCall)->Unit(benchmark::kMillisecond);

// The reference's latencies, measured once per run of this program: the
// benchmark's function runs several times while the library finds its
// iteration count.
std::vector<double> wakeupReference() {
    static const std::vector<double> latencies = benchref::bareWakeupsUs(1000);
    return latencies;
}

void BM_CallbackRoundTrip(benchmark::State& state) {
    if (!startEngine()) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<double> reference = wakeupReference();
    std::vector<double> roundTrips;
    roundTrips.reserve(static_cast<size_t>(state.max_iterations));
    new BenchWindow([&state, &roundTrips](BenchWindow& w, const sciter::value& callbacks) {
        const sciter::value ping = callbacks.get_item("ping");
        int n = 0;
        for (auto _ : state) {
            const double sent = benchref::nowUsExact();
            n = ping.call({sciter::value(n)}).get(-1);
            roundTrips.push_back(benchref::nowUsExact() - sent);
            if (n < 0) {
                state.SkipWithError("the callback failed");
                break;
            }
        }
        w.close();
    });
    sciter::application::run();
    state.counters["median_us"] = benchref::percentile(roundTrips, 0.5);
    state.counters["p99_us"] = benchref::percentile(roundTrips, 0.99);
    state.counters["ref_median_us"] = benchref::percentile(reference, 0.5);
    state.counters["ref_p99_us"] = benchref::percentile(reference, 0.99);
}
BENCHMARK(BM_CallbackRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
