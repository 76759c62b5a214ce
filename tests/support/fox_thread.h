// A FOX thread of the test's own. The process's one FOX application (FOX 1.6
// allows one) is made, initialised without a display, and run on one thread
// that lives as long as the process, as the program's FOX thread does: FOX
// keeps its application mutex locked by that thread. Each FoxThread runs one
// event loop there; inputs registered with addInput (a message channel's)
// are served by it. Objects that belong to the loop are made and deleted on
// that thread, in the set-up and tear-down callbacks.
#pragma once

#include <fx.h>

#include <fxmessagechannel.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

// Stops the loop it is sent to.
class LoopStopper : public FXObject {
  public:
    long handle(FXObject*, FXSelector, void*) override {
        FXApp::instance()->stop(0);
        return 1;
    }
};

// The process's FOX thread: runs one job (a whole event loop with its set-up
// and tear-down) after the other.
class FoxProcessThread {
  public:
    static FoxProcessThread& instance() {
        // Never destroyed: the thread waits for jobs until the process ends.
        static FoxProcessThread* one = new FoxProcessThread();
        return *one;
    }
    void run(std::function<void()> job) {
        std::lock_guard<std::mutex> guard(mutex_);
        jobs_.push_back(std::move(job));
        cv_.notify_all();
    }
    std::thread::id id() const { return id_; }
    FXApp* app() const { return app_; }

  private:
    FoxProcessThread() {
        std::unique_lock<std::mutex> lock(mutex_);
        std::thread([this] { main(); }).detach();
        cv_.wait(lock, [this] { return app_ != nullptr; });
    }
    void main() {
        static int argc = 1;
        static char name[] = "yarvo-test";
        static char* argv[] = {name, nullptr};
        FXApp* app = new FXApp("yarvo-test", "Yarvo");
        app->init(argc, argv, false);
        // Opening the display would lock the application mutex, which the
        // event loop lets go of while it waits and takes again; without a
        // display the loop's thread takes it here.
        app->mutex().lock();
        {
            std::lock_guard<std::mutex> guard(mutex_);
            id_ = std::this_thread::get_id();
            app_ = app;
        }
        cv_.notify_all();
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::thread::id id_;
    FXApp* app_ = nullptr;
};

class FoxThread {
  public:
    // `setUp` and `tearDown` run on the FOX thread, before and after its loop.
    explicit FoxThread(std::function<void(FXApp*)> setUp = nullptr,
                       std::function<void(FXApp*)> tearDown = nullptr) {
        FoxProcessThread& fox = FoxProcessThread::instance();
        FXApp* app = fox.app();
        fox.run([this, app, setUp, tearDown] {
            control_ = new FXMessageChannel(app);
            if (setUp)
                setUp(app);
            setState(State::Running);
            app->run();
            if (tearDown)
                tearDown(app);
            delete control_;
            setState(State::Ended);
        });
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return state_ != State::Starting; });
    }
    ~FoxThread() { stop(); }

    // Ends the loop and waits until its tear-down has run.
    void stop() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (state_ == State::Ended)
            return;
        control_->message(&stopper_, FXSEL(SEL_COMMAND, 0));
        cv_.wait(lock, [this] { return state_ == State::Ended; });
    }
    std::thread::id id() const { return FoxProcessThread::instance().id(); }

  private:
    enum class State { Starting, Running, Ended };
    void setState(State state) {
        std::lock_guard<std::mutex> guard(mutex_);
        state_ = state;
        cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    State state_ = State::Starting;
    LoopStopper stopper_;
    FXMessageChannel* control_ = nullptr;
};

} // namespace testsupport
