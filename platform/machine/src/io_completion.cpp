#include "machine/io_completion.h"

#include "machine/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace machine {

// One thread runs the posted work. It sleeps until something is posted or
// released, or until the earliest timed item is due; in manual clock time,
// which moves without telling anyone, it looks at the clock each millisecond
// while timed items wait. Drainers sleep apart, told each time the thread
// finds nothing due.
// While timed items wait in real time, the longest the thread sleeps without
// looking at the clock again.
constexpr uint64_t kRealTimeLookMs = 50;

struct CompletionThread::Impl {
    struct Item {
        uint64_t dueMs;
        std::function<void()> work;
    };
    std::mutex mutex;
    std::condition_variable wake;    // the completion thread's
    std::condition_variable drained; // the drainers'
    std::deque<Item> items;          // in posting order; timed items run when due
    bool asynchronous = true;
    bool held = false;
    bool started = false;
    int running = 0;

    // Under `mutex`: the first item that may run now, or end().
    std::deque<Item>::iterator due(uint64_t now) {
        if (held)
            return items.end();
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->dueMs <= now)
                return it;
        return items.end();
    }

    // Under `mutex`, with nothing due at `now`: sleeps until the next item
    // may be due.
    void sleep(std::unique_lock<std::mutex>& lock, const Clock& clock, uint64_t now) {
        if (items.empty() || held) {
            wake.wait(lock);
            return;
        }
        if (clock.isManual()) {
            wake.wait_for(lock, std::chrono::milliseconds(1));
            return;
        }
        // At most kRealTimeLook at a time: a switch to manual time is seen soon.
        uint64_t earliest = UINT64_MAX;
        for (const Item& item : items)
            earliest = std::min(earliest, item.dueMs);
        wake.wait_for(lock, std::chrono::milliseconds(std::min<uint64_t>(earliest - now, kRealTimeLookMs)));
    }

    void loop() {
        Clock& clock = Clock::instance();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const uint64_t now = clock.nowMs();
            auto it = due(now);
            if (it == items.end()) {
                drained.notify_all();
                sleep(lock, clock, now);
                continue;
            }
            std::function<void()> work = std::move(it->work);
            items.erase(it);
            ++running;
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
            --running;
        }
    }

    // Under `mutex`.
    void start() {
        if (started)
            return;
        started = true;
        std::thread([this] { loop(); }).detach(); // lives to the end of the process
    }
};

CompletionThread::CompletionThread() : impl_(new Impl) {}

CompletionThread& CompletionThread::instance() {
    static CompletionThread* thread = new CompletionThread; // never destroyed: its thread runs to the end
    return *thread;
}

void CompletionThread::setAsynchronous(bool on) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->asynchronous = on;
}

bool CompletionThread::asynchronous() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->asynchronous;
}

void CompletionThread::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        if (impl_->asynchronous) {
            impl_->start();
            impl_->items.push_back({0, std::move(work)});
            impl_->wake.notify_one();
            return;
        }
    }
    work();
}

void CompletionThread::postAt(uint64_t dueMs, std::function<void()> work) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->start();
    impl_->items.push_back({dueMs, std::move(work)});
    impl_->wake.notify_one();
}

void CompletionThread::hold(bool on) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->held = on;
    impl_->wake.notify_one();
    impl_->drained.notify_all(); // nothing is due while held
}

size_t CompletionThread::waiting() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->items.size();
}

void CompletionThread::drain() {
    Clock& clock = Clock::instance();
    std::unique_lock<std::mutex> lock(impl_->mutex);
    while (impl_->running > 0 || impl_->due(clock.nowMs()) != impl_->items.end())
        impl_->drained.wait(lock);
}

} // namespace machine
