// An engine loop for a test, run on this thread (the GUI thread): a
// watchdog ends a loop that hangs for longer than `limit`, through this
// thread's queue, with code 99.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

inline int runWatched(const std::function<int()>& loop, std::chrono::seconds limit) {
    const DWORD thread = GetCurrentThreadId();
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!ended.wait_for(guard, limit, [&] { return finished; }))
            PostThreadMessageA(thread, WM_QUIT, 99, 0);
    });
    const int result = loop();
    {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
    }
    ended.notify_all();
    watchdog.join();
    return result;
}
