// A FOX thread of the test's own: the process's one FOX application,
// initialised without a display, runs its event loop on a thread of its own;
// inputs registered with addInput (a message channel's) are served there.
// Objects that belong to the loop are made and deleted on that thread
// (runOnFox before start, in the set-up and tear-down callbacks).
#pragma once

#include <fx.h>

#include <fxmessagechannel.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

// The process's FOX application (FOX 1.6 allows one), initialised without
// connecting to a display.
inline FXApp* foxApp() {
    static FXApp* app = [] {
        FXApp* a = FXApp::instance() != nullptr ? FXApp::instance() : new FXApp("yarvo-test", "Yarvo");
        static int argc = 1;
        static char name[] = "yarvo-test";
        static char* argv[] = {name, nullptr};
        if (!a->isInitialized())
            a->init(argc, argv, false);
        return a;
    }();
    return app;
}

// Stops the loop it is sent to.
class LoopStopper : public FXObject {
  public:
    long handle(FXObject*, FXSelector, void*) override {
        FXApp::instance()->stop(0);
        return 1;
    }
};

class FoxThread {
  public:
    // `setUp` and `tearDown` run on the FOX thread, before and after its loop.
    explicit FoxThread(std::function<void(FXApp*)> setUp = nullptr, std::function<void(FXApp*)> tearDown = nullptr)
        : tearDown_(std::move(tearDown)) {
        FXApp* app = foxApp();
        std::unique_lock<std::mutex> lock(mutex_);
        thread_ = std::thread([this, app, setUp] {
            control_ = new FXMessageChannel(app);
            if (setUp)
                setUp(app);
            {
                std::lock_guard<std::mutex> guard(mutex_);
                id_ = std::this_thread::get_id();
                ready_ = true;
            }
            cv_.notify_all();
            app->run();
            if (tearDown_)
                tearDown_(app);
            delete control_;
        });
        cv_.wait(lock, [this] { return ready_; });
    }
    ~FoxThread() { stop(); }

    // Ends the loop (after the messages of the loop's own control channel).
    void stop() {
        if (!thread_.joinable())
            return;
        control_->message(&stopper_, FXSEL(SEL_COMMAND, 0));
        thread_.join();
    }
    std::thread::id id() const { return id_; }

  private:
    std::function<void(FXApp*)> tearDown_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ready_ = false;
    std::thread::id id_;
    LoopStopper stopper_;
    FXMessageChannel* control_ = nullptr;
    std::thread thread_;
};

} // namespace testsupport
