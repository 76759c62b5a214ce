// Messages from another thread to a FOX window's procedure, through the FOX
// thread's message queue, the pipe that wakes FOX and FOX's own loop: what a
// device arrival, a display change or a tray click costs until the window
// procedure runs.
//
// BM_PostToFoxWindow: PostMessageA, then waiting until the procedure has run.
// BM_SendToFoxWindow: SendMessageA, which returns with the procedure's result.
// Both need an X display (run under xvfb-run); without one they are skipped.
#include <benchmark/benchmark.h>

#include <fx.h>
#include <fxmessagechannel.h>

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<long> handled{0};

LRESULT CALLBACK countingProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_APP)
        handled.fetch_add(1, std::memory_order_release);
    return 1;
}

// FOX on a thread of its own with one subclassed main window.
struct FoxWindow {
    FoxWindow() {
        std::unique_lock<std::mutex> lock(mutex);
        std::thread([this] { run(); }).detach();
        cv.wait(lock, [this] { return started; });
    }
    void run() {
        static int argc = 1;
        static char name[] = "bench-foxwin";
        static char* argv[] = {name, nullptr};
        auto* app = new FXApp("bench-foxwin", "Yarvo");
        app->init(argc, argv);
        HWND made = nullptr;
        if (app->getDisplay() != nullptr) {
            auto* window = new FXMainWindow(app, "bench", nullptr, nullptr, DECOR_ALL, 0, 0, 200, 100);
            app->create();
            window->show(PLACEMENT_SCREEN);
            made = reinterpret_cast<HWND>(static_cast<uintptr_t>(window->id()));
            SetWindowLongPtrA(made, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProc));
        }
        {
            std::lock_guard<std::mutex> guard(mutex);
            hwnd = made;
            started = true;
        }
        cv.notify_all();
        if (made != nullptr)
            app->run();
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    HWND hwnd = nullptr;
};

FoxWindow& fox() {
    static FoxWindow* one = new FoxWindow; // FOX's thread runs as long as the process
    return *one;
}

void BM_PostToFoxWindow(benchmark::State& state) {
    const HWND hwnd = fox().hwnd;
    if (hwnd == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        const long before = handled.load(std::memory_order_acquire);
        PostMessageA(hwnd, WM_APP, 0, 0);
        while (handled.load(std::memory_order_acquire) == before)
            std::this_thread::yield();
    }
}
BENCHMARK(BM_PostToFoxWindow)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SendToFoxWindow(benchmark::State& state) {
    const HWND hwnd = fox().hwnd;
    if (hwnd == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageA(hwnd, WM_APP, 0, 0));
}
BENCHMARK(BM_SendToFoxWindow)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
