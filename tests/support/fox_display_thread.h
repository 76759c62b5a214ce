// The process's FOX thread with the display, for the gui tests: FOX's loop
// runs there all the time (FOX 1.6 allows one application per process);
// tests hand it jobs through a message channel and wait for them. A job runs
// inside whatever loop FOX runs at the moment, modal loops included.
#pragma once

#include <fx.h>
#include <fxmessagechannel.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

class FoxDisplayThread {
  public:
    static FoxDisplayThread& instance() {
        static FoxDisplayThread* one = new FoxDisplayThread(); // lives as long as the process
        return *one;
    }
    bool available() const { return app_ != nullptr; }
    FXApp* app() const { return app_; }
    DWORD thread() const { return thread_; }

    void run(std::function<void()> work) {
        Job job{std::move(work)};
        Job* pointer = &job;
        channel_->message(&runner_, FXSEL(SEL_COMMAND, 0), &pointer, sizeof(pointer));
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return job.done; });
    }

  private:
    struct Job {
        std::function<void()> work;
        bool done = false;
    };
    class Runner : public FXObject {
      public:
        explicit Runner(FoxDisplayThread* owner) : owner_(owner) {}
        long handle(FXObject*, FXSelector, void* data) override {
            Job* job = *static_cast<Job**>(data);
            job->work();
            std::lock_guard<std::mutex> guard(owner_->mutex_);
            job->done = true;
            owner_->cv_.notify_all();
            return 1;
        }

      private:
        FoxDisplayThread* owner_;
    };

    FoxDisplayThread() : runner_(this) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::thread([this] { main(); }).detach();
        cv_.wait(lock, [this] { return started_; });
    }
    void main() {
        static int argc = 1;
        static char name[] = "yarvo-gui-test";
        static char* argv[] = {name, nullptr};
        auto* app = new FXApp("yarvo-gui-test", "Yarvo");
        app->init(argc, argv);
        const bool open = app->getDisplay() != nullptr;
        if (open) {
            app->create();
            channel_ = new FXMessageChannel(app);
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            app_ = open ? app : nullptr;
            thread_ = GetCurrentThreadId();
            started_ = true;
        }
        cv_.notify_all();
        if (open)
            app->run();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool started_ = false;
    FXApp* app_ = nullptr;
    DWORD thread_ = 0;
    FXMessageChannel* channel_ = nullptr;
    Runner runner_;
};

// Waits (real time, generously) until `done` holds; false if it never does.
inline bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testsupport
