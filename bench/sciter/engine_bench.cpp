// The script engine: from a new window to its page's first call into the
// program, and one call of a page callback from the program (there and
// back: the mean as the time, the median and 99th percentile as
// `median_us` and `p99_us`); input held for a page that does not take it,
// handed on once the page goes on. Beside them, the reference: a bare
// two-thread wake-up on this machine (`ref_median_us`, `ref_p99_us`),
// measured in the same run before the first of them, with the engine
// started and idle. Needs a display.
#include "sciter/sciter.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "gdk_keys.h"
#include "page_process.h"
#include "reference.h"

extern "C" const unsigned char bench_pages[];
extern "C" const size_t bench_pages_size;

namespace {

class BenchWindow : public sciter::window {
  public:
    using Ready = std::function<void(BenchWindow&, const sciter::value&)>;
    explicit BenchWindow(Ready ready, const char* page = "this://app/bench.htm", unsigned flags = SW_MAIN,
                         std::function<void(int)> taken = nullptr, const RECT* frame = nullptr)
        : sciter::window(flags, frame), ready_(std::move(ready)), taken_(std::move(taken)) {
        static const sciter::interface_description<BenchWindow> description(
            "bench", {{"ready",
                       {1,
                        [](BenchWindow& w, const std::vector<sciter::value>& a) {
                            w.ready_(w, a[0]);
                            return sciter::value();
                        }}},
                      {"taken", {1, [](BenchWindow& w, const std::vector<sciter::value>& a) {
                                     if (w.taken_)
                                         w.taken_(a[0].get(-1));
                                     return sciter::value();
                                 }}}});
        setup_callback();
        set_interface(description, this);
        load_file(page);
    }

  private:
    Ready ready_;
    std::function<void(int)> taken_;
};

bool startEngine() {
    static const bool started = [] {
        if (!sciter::application::start(0, nullptr))
            return false;
        sciter::api()->openArchive(bench_pages, bench_pages_size);
        static sciter::debug_output output;       // the engine's diagnostics to the debugger output
        sciter::gui_thread::instance().install(); // other threads' work on this one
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

// This process's CPU time, all its threads, in microseconds.
double processCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Gives the top-level window titled `title` the keyboard, as a window
// manager gives it the window a person picks, and clicks in it, which gives
// its page the focus; false when it never had it.
bool takeKeyboard(const char* title) {
    sciter::gui_thread& gui = sciter::gui_thread::instance();
    // (the page's title reaches its window a little after the page)
    Window target = 0;
    for (int i = 0; i < 500 && target == 0; ++i) {
        gui.exec([&] {
            if (GtkWindow* w = windowTitled(title))
                target = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w)));
        });
        if (target == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || target == 0)
        return false;
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
    XSync(display, False);
    bool active = false;
    for (int i = 0; i < 500 && !active; ++i) {
        gui.exec([&] {
            GtkWindow* w = windowTitled(title);
            active = w != nullptr && gtk_window_is_active(w);
        });
        if (!active)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), 20, 20, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return active;
}

struct Handed {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

gboolean markHanded(gpointer data) {
    auto* handed = static_cast<Handed*>(data);
    {
        std::lock_guard<std::mutex> guard(handed->lock);
        handed->done = true;
    }
    handed->changed.notify_all();
    return G_SOURCE_REMOVE;
}

gboolean readInput(gpointer data) {
    // The server sent GTK's connection its events before it answers this
    // round trip; GDK's source stays ready until it has handed each on, and
    // a source of lower priority runs only after that.
    gdk_display_sync(gdk_display_get_default());
    g_idle_add_full(G_PRIORITY_LOW, markHanded, data, nullptr);
    return G_SOURCE_REMOVE;
}

// Returns once GDK has handed the engine every event the X server has sent.
void handedToEngine() {
    Handed handed;
    g_idle_add_full(G_PRIORITY_DEFAULT, readInput, &handed, nullptr);
    std::unique_lock<std::mutex> guard(handed.lock);
    handed.changed.wait(guard, [&] { return handed.done; });
}

// The GUI thread's CPU time in microseconds (on the GUI thread).
double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// This process's resident memory in megabytes.
double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// `events` events a person gives the window titled `title` through the X
// server: pointer motion over it, a key pressed and let go, again and
// again (the key events are two thirds of them). False without a window.
bool giveThroughX(const char* title, int events) {
    Window target = 0;
    sciter::gui_thread::instance().exec([&] {
        if (GtkWindow* w = windowTitled(title))
            target = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w)));
    });
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || target == 0)
        return false;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const KeyCode key = XKeysymToKeycode(display, XK_a);
    for (int i = 0; i < events / 3; ++i) {
        XTestFakeMotionEvent(display, -1, x + 20 + i % 200, y + 20 + i % 100, CurrentTime);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        if (i % 1000 == 999)
            XSync(display, False); // (the server's queue for this client stays small)
    }
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// Input held for a page that takes nothing, handed on once it goes on: the
// page's process held still (SIGSTOP) while its window is given `events`
// events, then let go (SIGCONT), until the page has taken the last of them.
// On the first road the events are key presses and releases put in GDK's
// queue; on the second, the road a person's input takes, they come through
// the X server, pointer motion and keys alternating (a motion, a key
// pressed, let go). The time is from its going on to then, the page's own
// work included (`wall_us_per_event` per event);
// `cpu_us_per_event` is this process's CPU time meanwhile per event: the
// engine's hand-on with GTK's and WebKit's side of each event (WebKit sends
// the page each key and waits for its answer on threads of its own), and
// `gui_cpu_us_per_event` the GUI thread's part of it. Flat across the
// backlogs when each held event costs the same. `resident_mb_held` is what
// this process's resident memory grew by while the events were held.
void BM_HeldInputHandOn(benchmark::State& state) {
    if (!startEngine()) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<double> reference = wakeupReference();
    const int events = static_cast<int>(state.range(0));
    const bool throughX = state.range(1) != 0;
    const int keys = throughX ? events / 3 * 2 : events / 2 * 2;
    double cpuUs = 0, wallUs = 0, guiUs = 0, heldResidentMb = 0;
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false, reloaded = false;
        std::thread driver;
        const RECT frame = {100, 100, 400, 300};
        BenchWindow* window = new BenchWindow(
            [&](BenchWindow& w, const sciter::value& callbacks) {
                if (driver.joinable()) { // loaded again: the engine took the page for hung
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        reloaded = true;
                    }
                    changed.notify_all();
                    return;
                }
                driver = std::thread([&, window = &w, callbacks] {
                    sciter::gui_thread& gui = sciter::gui_thread::instance();
                    gui.exec([&] { callbacks.get_item("expect").call({sciter::value(keys)}); });
                    double cpu0 = 0, wall0 = 0;
                    bool given = takeKeyboard("input");
                    {
                        PausedPages still;
                        const double residentBefore = residentMb();
                        if (throughX)
                            given = given && giveThroughX("input", events);
                        else
                            gui.exec([&] { putKeys("input", events / 2); });
                        handedToEngine();
                        heldResidentMb = residentMb() - residentBefore;
                        gui.exec([&] { guiUs = -threadCpuUs(); });
                        cpu0 = processCpuUs();
                        wall0 = benchref::nowUsExact();
                    }
                    std::unique_lock<std::mutex> guard(lock);
                    const bool taken = given && changed.wait_for(guard, std::chrono::seconds(600), [&] {
                        return done || reloaded;
                    }) && done;
                    cpuUs = processCpuUs() - cpu0;
                    wallUs = benchref::nowUsExact() - wall0;
                    guard.unlock();
                    gui.exec([&] { guiUs += threadCpuUs(); });
                    if (!given)
                        state.SkipWithError("the window never had the keyboard");
                    else if (!taken)
                        state.SkipWithError("the page did not take every event");
                    gui.exec([window] { window->close(); });
                });
            },
            "this://app/input.htm", SW_MAIN | SW_POPUP,
            [&](int) {
                std::lock_guard<std::mutex> guard(lock);
                done = true;
                changed.notify_all();
            },
            &frame);
        window->expand();
        sciter::application::run();
        driver.join();
        state.SetIterationTime(wallUs / 1e6);
    }
    state.counters["events"] = events;
    state.counters["resident_mb_held"] = heldResidentMb;
    state.counters["cpu_us_per_event"] = cpuUs / events;
    state.counters["gui_cpu_us_per_event"] = guiUs / events;
    state.counters["wall_us_per_event"] = wallUs / events;
    state.counters["ref_median_us"] = benchref::percentile(reference, 0.5);
    state.counters["ref_p99_us"] = benchref::percentile(reference, 0.99);
}
BENCHMARK(BM_HeldInputHandOn)
    ->ArgNames({"events", "x_server"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({999, 1})
    ->Args({9999, 1})
    ->Args({99999, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
