// The main window from nothing to shown, as the program starts it: the
// constructor (settings loaded, translator installed, timers armed, device
// worker started) and create (the layout built, the window shown, subclassed
// and registered, the tray icon added, the displays listed), then, outside
// the measured time, close and deletion. Needs an X display (run under
// xvfb-run); without one it is skipped.
#include "appcallbacks.h"
#include "mainwindow.h"

#include <benchmark/benchmark.h>

#include <fx.h>

#include <windows.h>

#include <cstdlib>

namespace {

FXApp* application() {
    static FXApp* app = [] {
        static int argc = 1;
        static char name[] = "bench-mainwindow";
        static char* argv[] = {name, nullptr};
        auto* made = new FXApp("YarvoCfgTool", "Velkorin");
        made->init(argc, argv);
        if (made->getDisplay() != nullptr)
            made->create();
        return made;
    }();
    return app->getDisplay() != nullptr ? app : nullptr;
}

void BM_ConstructAndCreateMainWindow(benchmark::State& state) {
    // A machine of its own: the user's settings folder and the registry.
    if (std::getenv("YARVO_MACHINE_DIR") == nullptr) {
        static char folder[] = "/tmp/yarvo-bench-XXXXXX";
        if (::mkdtemp(folder) != nullptr)
            ::setenv("YARVO_MACHINE_DIR", folder, 1);
    }
    FXApp* app = application();
    if (app == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    AppCallbacks callbacks;
    callbacks.setMainWindow = [](YarvoCfgMainWindow*) {};
    callbacks.close = [] {};
    callbacks.sidebutton = [](sidebutton_struct) {};
    callbacks.quicktool = [] {};
    for (auto _ : state) {
        auto* window = new YarvoCfgMainWindow(app);
        window->callbacks = &callbacks;
        window->create();
        app->flush(true);
        state.PauseTiming();
        window->close(false);
        delete window;
        app->runWhileEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConstructAndCreateMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
