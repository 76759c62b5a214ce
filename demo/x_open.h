// Opening the X display for the simulated PC's windows. An X server that is
// busy with other clients (Xvfb, while the program's toolkits connect) can
// refuse a connection for a moment (EAGAIN) or drop it while it is set up
// (ECONNRESET): such a failure is tried again, a few times, before the
// display counts as missing. A display that is not there fails at once.
#pragma once

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <thread>

inline Display* openXDisplay(const char* name) {
    for (int attempt = 0;; ++attempt) {
        errno = 0;
        Display* display = XOpenDisplay(name);
        const bool passing = errno == EAGAIN || errno == ECONNRESET || errno == EINTR;
        if (display != nullptr || !passing || attempt == 50)
            return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
