/*
 * Opens a borderless cyan 200 x 100 FOX window at (left, top) on the calling thread, reporting
 * through `state`.
 */
#include "fox_beside.h"

#include <fx.h>

#include <chrono>
#include <thread>

void runFoxBeside(std::atomic<int>& state, int left, int top) {
    static int argc = 1;
    static char name[] = "fox-beside";
    static char* argv[] = {name, nullptr};
    FXApp app("fox-beside", "Yarvo");
    app.init(argc, argv);
    if (app.getDisplay() == nullptr) {
        state = -1;
        return;
    }
    auto* window = new FXMainWindow(&app, "fox", nullptr, nullptr, DECOR_NONE, left, top, 200, 100);
    window->setBackColor(FXRGB(0, 255, 255));
    app.create();
    window->show(PLACEMENT_DEFAULT);
    app.flush(true);
    state = 1;
    // FOX's events are polled every 5 ms rather than served by a blocking loop, so another thread
    // can end this one by setting `state` to 2.
    while (state != 2) {
        app.runWhileEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    delete window;
}
