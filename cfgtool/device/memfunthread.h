// A FOX thread that runs a member function of its target.
#pragma once

#include <fx.h>

#include "fxthread_compat.h"

#include <condition_variable>
#include <mutex>

template <class T> class FXMemFunThread : public FXThread {
  public:
    typedef int (T::*Member)();
    FXMemFunThread(T* target, Member member) : target(target), member(member) {}

    FXbool start(unsigned long stacksize = 0) {
        std::lock_guard<std::mutex> guard(lock);
        if (started)
            return false;
        started = FXThread::start(stacksize);
        // The thread cannot end (and clear its id) before this lock is let go.
        handle = id();
        return started;
    }

    // Waits until the thread has ended and gives the member's result. The
    // id kept at the start is joined: FOX's own join skips a thread that has
    // already left run().
    FXbool join(FXint& code) {
        std::unique_lock<std::mutex> guard(lock);
        if (!started)
            return false;
        started = false;
        guard.unlock();
        FX::joinThreadId(handle);
        guard.lock();
        code = result;
        return true;
    }
    FXbool join() {
        FXint code = 0;
        return join(code);
    }

  protected:
    FXint run() override {
        const FXint code = (target->*member)();
        std::lock_guard<std::mutex> guard(lock);
        result = code;
        return code;
    }

  private:
    T* target;
    Member member;
    std::mutex lock;
    bool started = false;
    FXThreadID handle = 0;
    FXint result = 0;
};
