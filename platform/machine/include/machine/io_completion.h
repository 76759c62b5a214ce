// The machine's I/O completion thread: where the machine finishes I/O that
// Windows may finish later, on another thread (a cancelled or closed
// handle's requests, requests the HID class held back for a while).
//
// Asynchronous by default. Tests can switch it off (work then runs at once on
// the thread that posts it), hold it (posted work waits until released) and
// drain it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace machine {

class CompletionThread {
public:
    static CompletionThread& instance();

    void setAsynchronous(bool on);
    bool asynchronous() const;

    // Runs `work` on the completion thread, in posting order; when not
    // asynchronous, at once on the caller's thread.
    void post(std::function<void()> work);
    // Runs `work` on the completion thread once the machine clock has
    // reached `dueMs` (whether asynchronous or not).
    void postAt(uint64_t dueMs, std::function<void()> work);

    // While held, posted work waits; releasing lets it run.
    void hold(bool on);
    // Waits until no work that is due waits or runs (not while held).
    void drain();
    // Posted work that has not run yet.
    size_t waiting() const;

private:
    CompletionThread();
    struct Impl;
    Impl* impl_;
};

} // namespace machine
