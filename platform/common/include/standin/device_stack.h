// A loaded device stack as the machine's class drivers see it: the drivers a
// device's stack holds, reached from the top. platform/kmdf builds stacks of
// framework drivers over a UsbDevice; platform/machine's class drivers (the HID
// class) sit on top of them through this interface only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <ntstatus.h>

#include "standin/usb_device.h"

namespace standin {

// Completion of a request sent down a stack: its final status and
// information. Called exactly once, on any thread.
using IoCompletion = std::function<void(NTSTATUS status, size_t information)>;

// Cancellation of a request sent down a stack, as IoCancelIrp and a cancel
// routine work: the sender calls cancel(); a driver that holds the request
// pending where it may be cancelled (a framework queue, a USB transfer) has
// set a routine that completes it with STATUS_CANCELLED. A request its holder
// works on completes in its own time, cancelled or not.
class IoCancel {
public:
    // The sender: marks the request cancelled and runs the holder's routine,
    // if one is set, on the calling thread.
    void cancel()
    {
        std::function<void()> routine;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            cancelled_ = true;
            routine.swap(routine_);
        }
        if (routine)
            routine();
    }
    bool cancelled() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return cancelled_;
    }
    // The holder: sets the routine that completes the request when it is
    // cancelled. Returns false, setting nothing, when it already is.
    bool setRoutine(std::function<void()> routine)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (cancelled_)
            return false;
        routine_ = std::move(routine);
        return true;
    }
    // The holder: takes its routine back before it completes the request
    // itself. Returns false when cancel() has taken it already (the routine
    // runs, or has run).
    bool clearRoutine()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!routine_)
            return false;
        routine_ = nullptr;
        return true;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> routine_;
};

class DeviceStack {
public:
    virtual ~DeviceStack() = default; // removes the device if that has not happened yet

    // Plug and Play start (hardware preparation, then entry into D0) and stop
    // (exit from D0; the hardware stays prepared).
    virtual NTSTATUS start() = 0;
    virtual NTSTATUS stop() = 0;
    // Device power: D0 (working) or D3 (off), while started.
    virtual NTSTATUS setPowerD0(bool d0) = 0;
    // Surprise or orderly removal: stops, purges every queue, deletes the
    // device. Requests still pending complete with STATUS_CANCELLED.
    virtual void remove() = 0;

    // IRP_MJ_INTERNAL_DEVICE_CONTROL with METHOD_NEITHER buffers, as a class
    // driver sends it: `type3Input` and `inputLength` are the stack location's
    // input buffer and length, `userBuffer` and `outputLength` the IRP's user
    // buffer and the output length. With `cancel`, the sender may cancel the
    // request later.
    virtual void internalDeviceControl(uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                                       size_t outputLength, IoCompletion done,
                                       std::shared_ptr<IoCancel> cancel = nullptr) = 0;
};

// A device below a driver's device that is not a USB device (a mouse port
// driver, say): it answers the internal device control requests the driver
// sends down. `type3Input` and `userBuffer` are the caller's buffers, which
// the lower device may read and change.
class LowerDevice {
public:
    virtual ~LowerDevice() = default;
    virtual void internalDeviceControl(uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                                       size_t outputLength, IoCompletion done) = 0;
};

// Starts a request with `start`, which hands the completion to whatever
// completes it, and waits for that completion: its status, and its
// information in `information` when given.
inline NTSTATUS waitForCompletion(const std::function<void(IoCompletion)>& start, size_t* information = nullptr)
{
    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        NTSTATUS status = STATUS_PENDING;
        size_t information = 0;
    };
    // Shared: a completion may still be returning when the waiter goes.
    auto w = std::make_shared<Waiter>();
    start([w](NTSTATUS status, size_t info) {
        std::lock_guard<std::mutex> guard(w->m);
        w->status = status;
        w->information = info;
        w->done = true;
        w->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(w->m);
    w->cv.wait(lock, [&] { return w->done; });
    if (information != nullptr)
        *information = w->information;
    return w->status;
}

// Loads a stack over a USB device and adds its device (not yet started).
using DeviceStackLoader = std::function<NTSTATUS(UsbDevice& usb, std::unique_ptr<DeviceStack>& stack)>;

} // namespace standin
