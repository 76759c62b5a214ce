#include "machine/io_completion.h"

#include "machine/clock.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace machine {

struct CompletionThread::Impl {
    struct Item {
        uint64_t dueMs;
        std::function<void()> work;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items; // in posting order; timed items run when due
    bool asynchronous = true;
    bool held = false;
    bool started = false;
    int running = 0;

    // Under `mutex`: the first item that may run now, or end().
    std::deque<Item>::iterator due(uint64_t now)
    {
        if (held)
            return items.end();
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->dueMs <= now)
                return it;
        return items.end();
    }

    void loop()
    {
        Clock& clock = Clock::instance();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            auto it = due(clock.nowMs());
            if (it == items.end()) {
                // Timed items are looked at again as the machine clock moves.
                if (items.empty() || held)
                    changed.wait(lock);
                else
                    changed.wait_for(lock, std::chrono::milliseconds(1));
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
            changed.notify_all();
        }
    }

    // Under `mutex`.
    void start()
    {
        if (started)
            return;
        started = true;
        std::thread([this] { loop(); }).detach(); // lives to the end of the process
    }
};

CompletionThread::CompletionThread() : impl_(new Impl) {}

CompletionThread& CompletionThread::instance()
{
    static CompletionThread* thread = new CompletionThread; // never destroyed: its thread runs to the end
    return *thread;
}

void CompletionThread::setAsynchronous(bool on)
{
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->asynchronous = on;
}

bool CompletionThread::asynchronous() const
{
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->asynchronous;
}

void CompletionThread::post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        if (impl_->asynchronous) {
            impl_->start();
            impl_->items.push_back({0, std::move(work)});
            impl_->changed.notify_all();
            return;
        }
    }
    work();
}

void CompletionThread::postAt(uint64_t dueMs, std::function<void()> work)
{
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->start();
    impl_->items.push_back({dueMs, std::move(work)});
    impl_->changed.notify_all();
}

void CompletionThread::hold(bool on)
{
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->held = on;
    impl_->changed.notify_all();
}

size_t CompletionThread::waiting() const
{
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->items.size();
}

void CompletionThread::drain()
{
    Clock& clock = Clock::instance();
    std::unique_lock<std::mutex> lock(impl_->mutex);
    while (impl_->running > 0 || impl_->due(clock.nowMs()) != impl_->items.end())
        impl_->changed.wait_for(lock, std::chrono::milliseconds(1));
}

} // namespace machine
