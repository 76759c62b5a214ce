// Waits (real time) until a condition holds, for the tests whose other side
// runs on a thread or in a process of its own.
#pragma once

#include <chrono>
#include <thread>

// True as soon as `done` holds; false when it still does not after a few seconds.
template <class F> bool eventually(F done) {
    for (int i = 0; i < 5000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
