// The runtime's I/O side: drivers, devices, queues, requests, the bus device
// under each stack, I/O targets, and the host that loads a driver.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

// What device add fills in before the driver creates its device. finishAddDevice builds one on its
// own frame with the driver and the stack. The WdfDeviceInit setters record the filter flag,
// device type and PnP/power callbacks. WdfDeviceCreate copies all of it into the new Device and
// then clears the driver's pointer to it.
struct WDFDEVICE_INIT {
    kmdf::detail::Driver* driver = nullptr;
    kmdf::detail::StackImpl* stack = nullptr;
    bool filter = false;
    DEVICE_TYPE deviceType = 0;
    WDF_PNPPOWER_EVENT_CALLBACKS pnp{};
};

namespace kmdf {
namespace detail {

// Framework devices by their WDM device objects.
std::mutex& wdmDevicesMutex() {
    // A function-local static, built on first use, so the lock exists before any thread registers
    // a device.
    static std::mutex m;
    return m;
}
// WdfDeviceCreate adds each device under the address of its embedded DEVICE_OBJECT,
// Device::dispose erases it, and WdfWdmDeviceGetWdfDeviceHandle looks it up; every access holds
// wdmDevicesMutex().
std::unordered_map<const DEVICE_OBJECT*, Device*>& wdmDevices() {
    static std::unordered_map<const DEVICE_OBJECT*, Device*> map;
    return map;
}

// ---- Requests -------------------------------------------------------------------
namespace {
// The request records, kept in a lookaside list. Live requests are listed
// for the verifier at unload. A completed request is kept, poisoned, for
// kKeptCompletions later completions: any use of it through the framework is
// reported as the use of a completed request, and a read of the IRP through a
// pointer the driver kept finds garbage (or, under AddressSanitizer, is
// reported). Then its record is freed for a later request, which takes the
// next generation: the old handle stays refused, the IRP poisoned.
struct RequestRecords {
    // Guards the live list, the kept list and its count; the lookaside takes its own lock.
    SpinMutex mutex;
    Request* live = nullptr;       // linked through prev and next
    Request* keptOldest = nullptr; // completed requests, oldest first, linked through next
    Request* keptNewest = nullptr;
    // Length of the kept list; retire keeps it at or below kKeptCompletions.
    size_t kept = 0;
    Lookaside<Request> lookaside;
};
// With 4096 requests kept, each further completion pushes the oldest kept request out and drops
// the framework's reference on it.
constexpr size_t kKeptCompletions = 4096;

// Never destroyed: requests may still complete while the program's statics go.
RequestRecords& records() {
    static auto* r = new RequestRecords();
    return *r;
}

// Moves a just-completed request from the live list to the tail of the kept list and takes it out
// of both live counts, balancing the increments in newRequest. When the list grows past
// kKeptCompletions, the oldest entry is unlinked under the lock. Its reference is released only
// after the lock is dropped, so release, and whatever it does with a last reference, runs without
// the records lock held.
void retire(Request* request) {
    RequestRecords& r = records();
    Request* oldest = nullptr;
    {
        std::lock_guard<SpinMutex> guard(r.mutex);
        // Unlinks from the doubly linked live list; a request with no prev is its head.
        if (request->prev != nullptr)
            request->prev->next = request->next;
        else
            r.live = request->next;
        if (request->next != nullptr)
            request->next->prev = request->prev;
        counters().liveRequests--;
        // A completed request is no longer live; its record stays for the verifier.
        request->counted = false;
        counters().liveObjects--;
        request->prev = nullptr;
        // Cleared before the append below, so the new tail's next is null and the kept list ends
        // there.
        request->next = nullptr;
        request->kept = true;
        if (r.keptNewest != nullptr)
            r.keptNewest->next = request;
        else
            r.keptOldest = request;
        r.keptNewest = request;
        // Example: with 4096 kept, this completion makes 4097; the oldest is popped, its kept flag
        // cleared, and the count goes back to 4096.
        if (++r.kept > kKeptCompletions) {
            oldest = r.keptOldest;
            r.keptOldest = oldest->next;
            oldest->kept = false;
            r.kept--;
        }
    }
    // The framework's reference: a driver that holds one of its own frees
    // the record when it lets go of it.
    if (oldest != nullptr)
        release(oldest);
}
} // namespace

// Lookaside::free runs ~Request, which poisons the IRP, and keeps the storage one generation on,
// so an old WDFREQUEST handle no longer matches the record.
void recycleRequest(Request* request) {
    records().lookaside.free(request);
}

void forEachLiveRequest(const std::function<void(Request*)>& fn) {
    // Copies the list under the spin lock and calls fn only after releasing it, so fn may report
    // or take other locks while no one spins behind it.
    std::vector<Request*> copy;
    {
        RequestRecords& r = records();
        std::lock_guard<SpinMutex> guard(r.mutex);
        for (Request* request = r.live; request != nullptr; request = request->next)
            copy.push_back(request);
    }
    for (Request* request : copy)
        fn(request);
}

// A pointer the driver kept into the IRP of a freed record still finds it poisoned.
Request::~Request() {
    KMDF_POISON(&irp, sizeof irp);
}

void reportCompletedUse(const char* api, bool memory) {
    report(std::string(api) + (memory ? ": use of the memory of a request that has been completed"
                                      : ": use of a request that has been completed"));
}

// Takes a record from the lookaside and builds an IRP in it. Location 0 holds the major function,
// control code, input buffer and lengths that this device's driver sees, and UserBuffer holds the
// output buffer. Lengths are narrowed to ULONG. The record is counted as a live object and a live
// request and pushed at the head of the live list; retire undoes each of these.
Request* newRequest(Device* device, uint8_t major, uint32_t code, void* type3Input, size_t inputLength,
                    void* userBuffer, size_t outputLength, standin::IoCompletion done,
                    std::shared_ptr<standin::IoCancel> cancel) {
    RequestRecords& r = records();
    Request* request = r.lookaside.allocate();
    // The two embedded memory objects share the request's generation, so their handles are valid
    // for this life of the record and refused after it is reused.
    request->inputMemory.generation = request->generation;
    request->outputMemory.generation = request->generation;
    request->frameworkOwned = true;
    // Request records are constructed uncounted; counting is switched on here and off again in
    // retire.
    request->counted = true;
    counters().liveObjects++;
    request->driver = device->driver;
    request->inputMemory.driver = device->driver;
    request->outputMemory.driver = device->driver;
    request->device = device;
    request->irp.StackCount = IRP_STACK_SIZE;
    // Stack[0] is the location dispatch reads. Stack[1], filled by formatting or by a filter's
    // pass-down, is the one busRequest reads.
    request->irp.CurrentLocation = 0;
    request->irp.UserBuffer = userBuffer;
    IO_STACK_LOCATION* stack = &request->irp.Stack[0];
    stack->MajorFunction = major;
    stack->Parameters.DeviceIoControl.OutputBufferLength = static_cast<ULONG>(outputLength);
    stack->Parameters.DeviceIoControl.InputBufferLength = static_cast<ULONG>(inputLength);
    stack->Parameters.DeviceIoControl.IoControlCode = code;
    stack->Parameters.DeviceIoControl.Type3InputBuffer = type3Input;
    stack->DeviceObject = &device->wdm;
    request->done = std::move(done);
    request->cancel = std::move(cancel);
    std::lock_guard<SpinMutex> guard(r.mutex);
    request->next = r.live;
    if (r.live != nullptr)
        r.live->prev = request;
    r.live = request;
    counters().liveRequests++;
    return request;
}

namespace {
// Ends a request. Its state becomes Completed first, so later framework calls through its handle
// are refused or reported. The sender's completion and cancel are then taken out of the record,
// the IRP is overwritten with a fixed byte pattern and poisoned, the record is retired, and the
// queue reference is dropped. The sender's completion runs last, after all of the request's
// bookkeeping, so it may start new requests at once.
void finish(Request* request, NTSTATUS status, ULONG_PTR information) {
    request->state = Request::State::Completed;
    Queue* queue = request->queue;
    request->queue = nullptr;
    // Moved out of the record because the record stays kept and may later be recycled; the
    // callable runs below from this local copy.
    standin::IoCompletion done = std::move(request->done);
    request->done = nullptr;
    request->cancel.reset();
    // The IRP now belongs to its sender: what the driver may still hold of it is garbage.
    std::memset(static_cast<void*>(&request->irp), 0xDB, sizeof request->irp);
    KMDF_POISON(&request->irp, sizeof request->irp);
    retire(request);
    if (queue != nullptr)
        release(queue);
    if (done)
        done(status, information);
}
} // namespace

// The request goes back to DriverOwned and its queue pointer is cleared before finish. The queue's
// reference is therefore released here, and finish finds no queue to release.
void cancelTaken(Request* request) {
    request->state = Request::State::DriverOwned;
    Queue* queue = request->queue;
    request->queue = nullptr;
    if (queue != nullptr)
        release(queue);
    finish(request, STATUS_CANCELLED, 0);
}

// Only a DriverOwned request may be completed; a second completion, one still held by a queue, and
// one sent down are reported and left alone. A null request returns quietly because the handle
// check has already reported it. Completing above DISPATCH_LEVEL, or after the queue is deleted,
// is reported but still done.
void completeRequest(Request* request, NTSTATUS status, ULONG_PTR information, const char* api) {
    if (request == nullptr)
        return;
    switch (request->state) {
    case Request::State::Completed:
        report(std::string(api) + ": request completed twice");
        return;
    case Request::State::InQueue:
        report(std::string(api) + ": completing a request that a queue still holds");
        return;
    case Request::State::Sent:
        report(std::string(api) + ": completing a request that was sent to a lower driver");
        return;
    case Request::State::DriverOwned:
        break;
    }
    if (currentIrql() > DISPATCH_LEVEL)
        report(std::string(api) + " above DISPATCH_LEVEL");
    if (request->queue != nullptr && request->queue->deleted)
        report(std::string(api) + ": request completed after its queue is gone");
    finish(request, status, information);
}

// Called when the bus below finishes a sent request. A send-and-forget request goes straight to
// its sender with the lower status. Otherwise the driver owns it again, and the lower status and
// information are stored for WdfRequestGetStatus and WdfRequestGetInformation. A completion
// routine, when set, is called at the current IRQL with the device's bus target and must complete
// the request itself; with no routine, the request is completed with the lower result.
void completeSentRequest(Request* request, NTSTATUS status, ULONG_PTR information) {
    if (request->forgotten) {
        request->state = Request::State::DriverOwned;
        finish(request, status, information);
        return;
    }
    request->state = Request::State::DriverOwned;
    request->status = status;
    request->information = information;
    if (request->completionRoutine != nullptr) {
        WDF_REQUEST_COMPLETION_PARAMS params{};
        params.Size = sizeof params;
        // The request type is the major function of Stack[0], cast directly.
        params.Type = static_cast<WDF_REQUEST_TYPE>(request->irp.Stack[0].MajorFunction);
        params.IoStatus.Status = status;
        params.IoStatus.Information = information;
        CallbackScope scope(request->driver, currentIrql(), "EvtRequestCompletionRoutine");
        request->completionRoutine(handleAs<WDFREQUEST>(request),
                                   handleAs<WDFIOTARGET>(request->device->busTarget), &params,
                                   request->completionContext);
        return;
    }
    completeRequest(request, status, information, "completion of a sent request");
}

// Presents a new request to the device's default queue, or passes it down
// when the driver, a filter, has no handler for it.
void dispatchRequest(Request* request) {
    // An IRP_MJ_INTERNAL_DEVICE_CONTROL with an EvtIoInternalDeviceControl handler goes to that
    // handler. Any other major function, or a missing handler, goes to EvtIoDefault when set.
    // Failing that, a filter passes it down the stack; otherwise it is completed with
    // STATUS_INVALID_DEVICE_REQUEST. Each path that presents the request to the driver first takes
    // a queue reference, held in request->queue and released when the request finishes.
    Device* device = request->device;
    Queue* queue = device->defaultQueue;
    const IO_STACK_LOCATION* stack = &request->irp.Stack[0];
    PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL handler =
        queue != nullptr ? queue->config.EvtIoInternalDeviceControl : nullptr;
    if (handler == nullptr || stack->MajorFunction != IRP_MJ_INTERNAL_DEVICE_CONTROL) {
        if (queue != nullptr && queue->config.EvtIoDefault != nullptr) {
            addRef(queue);
            request->queue = queue;
            CallbackScope scope(device->driver, currentIrql(), "EvtIoDefault");
            queue->config.EvtIoDefault(handleAs<WDFQUEUE>(queue), handleAs<WDFREQUEST>(request));
            return;
        }
        if (device->filter) {
            // Passes the request down unchanged: the next location becomes a copy of the current
            // one, and as a forgotten request the bus's completion goes straight to the sender.
            request->irp.Stack[1] = request->irp.Stack[0];
            request->forgotten = true;
            request->state = Request::State::Sent;
            device->stack->busRequest(request);
            return;
        }
        completeRequest(request, STATUS_INVALID_DEVICE_REQUEST, 0, "dispatch");
        return;
    }
    addRef(queue);
    request->queue = queue;
    CallbackScope scope(device->driver, currentIrql(), "EvtIoInternalDeviceControl");
    handler(handleAs<WDFQUEUE>(queue), handleAs<WDFREQUEST>(request),
            stack->Parameters.DeviceIoControl.OutputBufferLength,
            stack->Parameters.DeviceIoControl.InputBufferLength,
            stack->Parameters.DeviceIoControl.IoControlCode);
}

// ---- Queues ---------------------------------------------------------------------
void Queue::dispose() {
    // Empties the queue under its lock and cancels the requests afterwards, so cancelTaken and the
    // senders' completions never run under the queue's spin lock.
    std::deque<Request*> purged;
    {
        std::lock_guard<SpinMutex> guard(mutex);
        purged.swap(pending);
    }
    for (Request* r : purged) {
        // When clearRoutine succeeds, the cancel routine will not run, so the reference that
        // forwarding took for it is dropped here. Otherwise the routine releases that reference
        // itself after finding the request gone. cancelTaken then drops the request's own queue
        // reference.
        if (r->cancel && r->cancel->clearRoutine())
            release(this); // the routine's reference
        cancelTaken(r);
    }
}

// Run from a request's cancel routine with its token. Only a request still pending is completed
// with STATUS_CANCELLED; the lookup is by token because the routine holds no request pointer.
void Queue::cancelWaiting(const standin::IoCancel* token) {
    Request* request = nullptr;
    {
        std::lock_guard<SpinMutex> guard(mutex);
        auto it = std::find_if(pending.begin(), pending.end(),
                               [token](Request* r) { return r->cancel.get() == token; });
        if (it == pending.end())
            return; // presented to the driver or purged meanwhile
        request = *it;
        pending.erase(it);
    }
    cancelTaken(request);
}

// After deletion, the WDM device object no longer maps to this device, so
// WdfWdmDeviceGetWdfDeviceHandle reports it as unknown.
void Device::dispose() {
    std::lock_guard<std::mutex> guard(wdmDevicesMutex());
    wdmDevices().erase(&wdm);
}

// ---- The stack and its bus device ----------------------------------------------
StackImpl::StackImpl(DriverHost::State& h, standin::UsbDevice& u) : host(h), usb(u) {
    // The bus device object at the bottom of the stack, which WdfIoTargetWdmGetTargetDeviceObject
    // returns; its stack size of 1 is one below the driver's device object.
    busObject.Type = 3;
    busObject.Size = sizeof(DEVICE_OBJECT);
    busObject.StackSize = 1;
}

StackImpl::~StackImpl() {
    // remove returns at once on a stack already removed, so destroying one after an explicit
    // removal does nothing more.
    remove();
}

// Handles a request sent to the bus by reading its next location, Stack[1]. An idle notification
// with a callback becomes the one pending idle request while the device is in D0, and its callback
// is called at once on this thread. An internal device control on a stack over a lower device is
// forwarded with the IRP's UserBuffer and finished from the lower completion. Anything else fails
// with STATUS_NOT_SUPPORTED.
void StackImpl::busRequest(Request* request) {
    const IO_STACK_LOCATION* next = &request->irp.Stack[1];
    if (next->MajorFunction == IRP_MJ_INTERNAL_DEVICE_CONTROL &&
        next->Parameters.DeviceIoControl.IoControlCode == IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION) {
        auto* info = static_cast<USB_IDLE_CALLBACK_INFO*>(next->Parameters.DeviceIoControl.Type3InputBuffer);
        if (info == nullptr || info->IdleCallback == nullptr) {
            completeSentRequest(request, STATUS_INVALID_PARAMETER, 0);
            return;
        }
        bool accepted = false;
        {
            std::lock_guard<std::mutex> guard(idleMutex_);
            // One idle request at a time, and only for a working device.
            if (pendingIdle_ == nullptr && d0_) {
                pendingIdle_ = request;
                accepted = true;
            }
        }
        // A second idle request, or one sent outside D0, fails with STATUS_INVALID_DEVICE_STATE
        // and leaves the pending one in place.
        if (!accepted) {
            completeSentRequest(request, STATUS_INVALID_DEVICE_STATE, 0);
            return;
        }
        // The device may be suspended now; the request stays pending until
        // the device leaves its working state or goes away.
        info->IdleCallback(info->IdleContext);
        return;
    }
    if (lower != nullptr && next->MajorFunction == IRP_MJ_INTERNAL_DEVICE_CONTROL) {
        lower->internalDeviceControl(
            next->Parameters.DeviceIoControl.IoControlCode, next->Parameters.DeviceIoControl.Type3InputBuffer,
            next->Parameters.DeviceIoControl.InputBufferLength, request->irp.UserBuffer,
            next->Parameters.DeviceIoControl.OutputBufferLength,
            [request](NTSTATUS status, size_t information) {
                completeSentRequest(request, status, information);
            });
        return;
    }
    completeSentRequest(request, STATUS_NOT_SUPPORTED, 0);
}

// Takes the pending idle request under the lock, so only one of several concurrent callers
// completes it, with STATUS_CANCELLED; the completion runs after the lock is dropped.
void StackImpl::cancelIdle() {
    Request* idle = nullptr;
    {
        std::lock_guard<std::mutex> guard(idleMutex_);
        std::swap(idle, pendingIdle_);
    }
    if (idle != nullptr)
        completeSentRequest(idle, STATUS_CANCELLED, 0);
}

// Runs EvtDeviceD0Entry at PASSIVE_LEVEL with D3 as the previous state, outside idleMutex_, and
// records D0 only when it succeeds. Without that callback, the device counts as being in D0 at
// once.
void StackImpl::enterD0() {
    if (device->pnp.EvtDeviceD0Entry == nullptr) {
        std::lock_guard<std::mutex> guard(idleMutex_);
        d0_ = true;
        return;
    }
    NTSTATUS status;
    {
        CallbackScope scope(device->driver, PASSIVE_LEVEL, "EvtDeviceD0Entry");
        status = device->pnp.EvtDeviceD0Entry(handleAs<WDFDEVICE>(device), WdfPowerDeviceD3);
    }
    std::lock_guard<std::mutex> guard(idleMutex_);
    d0_ = NT_SUCCESS(status);
}

// Cancels the pending idle request first, even when the device is already out of D0.
// EvtDeviceD0Exit runs only for a device that was in D0, after d0_ is cleared, so a new idle
// request is refused while it runs.
void StackImpl::leaveD0() {
    cancelIdle();
    {
        std::lock_guard<std::mutex> guard(idleMutex_);
        if (!d0_)
            return;
        d0_ = false;
    }
    if (device->pnp.EvtDeviceD0Exit != nullptr) {
        CallbackScope scope(device->driver, PASSIVE_LEVEL, "EvtDeviceD0Exit");
        device->pnp.EvtDeviceD0Exit(handleAs<WDFDEVICE>(device), WdfPowerDeviceD3);
    }
}

// pnpMutex_ is held for the whole call, which serializes it with stop, setPowerD0 and remove. A
// repeated start succeeds without callbacks. When EvtDevicePrepareHardware fails, its status is
// returned with started_ still false, so a later start tries again. When D0 entry fails, the stack
// stays started and the result is STATUS_UNSUCCESSFUL.
NTSTATUS StackImpl::start() {
    std::lock_guard<std::mutex> guard(pnpMutex_);
    if (removed_)
        return STATUS_NO_SUCH_DEVICE;
    if (started_)
        return STATUS_SUCCESS;
    if (device->pnp.EvtDevicePrepareHardware != nullptr) {
        NTSTATUS status;
        {
            CallbackScope scope(device->driver, PASSIVE_LEVEL, "EvtDevicePrepareHardware");
            status = device->pnp.EvtDevicePrepareHardware(handleAs<WDFDEVICE>(device), nullptr, nullptr);
        }
        if (!NT_SUCCESS(status))
            return status;
    }
    prepared_ = true;
    started_ = true;
    enterD0();
    std::lock_guard<std::mutex> idle(idleMutex_);
    return d0_ ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// Leaves D0, releases the hardware if it was prepared, and clears both flags so that the next
// start prepares it again.
NTSTATUS StackImpl::stop() {
    std::lock_guard<std::mutex> guard(pnpMutex_);
    if (!started_)
        return STATUS_INVALID_DEVICE_STATE;
    leaveD0();
    if (prepared_ && device->pnp.EvtDeviceReleaseHardware != nullptr) {
        CallbackScope scope(device->driver, PASSIVE_LEVEL, "EvtDeviceReleaseHardware");
        device->pnp.EvtDeviceReleaseHardware(handleAs<WDFDEVICE>(device), nullptr);
    }
    prepared_ = false;
    started_ = false;
    return STATUS_SUCCESS;
}

// Moves a started device in or out of D0. Entering D0 when already there succeeds without a
// callback. Leaving D0 always cancels a pending idle request, and calls EvtDeviceD0Exit only when
// the device was in D0.
NTSTATUS StackImpl::setPowerD0(bool d0) {
    std::lock_guard<std::mutex> guard(pnpMutex_);
    if (!started_)
        return STATUS_INVALID_DEVICE_STATE;
    if (d0) {
        {
            std::lock_guard<std::mutex> idle(idleMutex_);
            if (d0_)
                return STATUS_SUCCESS;
        }
        enterD0();
        std::lock_guard<std::mutex> idle(idleMutex_);
        return d0_ ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    leaveD0();
    return STATUS_SUCCESS;
}

// Runs its work only once. Under pnpMutex_, a started device leaves D0 and releases its hardware,
// and the idle request is cancelled. The device pointer is cleared before the device is deleted
// outside the lock, with the driver current at PASSIVE_LEVEL. Then the stack leaves the host's
// list; a stack never added to it is unaffected.
void StackImpl::remove() {
    {
        std::lock_guard<std::mutex> guard(pnpMutex_);
        if (removed_)
            return;
        removed_ = true;
        if (started_) {
            leaveD0();
            if (prepared_ && device != nullptr && device->pnp.EvtDeviceReleaseHardware != nullptr) {
                CallbackScope scope(device->driver, PASSIVE_LEVEL, "EvtDeviceReleaseHardware");
                device->pnp.EvtDeviceReleaseHardware(handleAs<WDFDEVICE>(device), nullptr);
            }
            started_ = false;
        }
        cancelIdle();
    }
    if (device != nullptr) {
        Device* d = device;
        device = nullptr;
        CallbackScope scope(d->driver, PASSIVE_LEVEL, "device removal");
        deleteObject(d);
    }
    std::lock_guard<std::mutex> guard(host.mutex);
    host.stacks.erase(std::remove(host.stacks.begin(), host.stacks.end(), this), host.stacks.end());
}

// Entry for a request from above. The device is read under pnpMutex_; a removed stack completes
// the sender at once with STATUS_NO_SUCH_DEVICE and builds no request. Otherwise the request is
// built and dispatched on the calling thread.
void StackImpl::internalDeviceControl(uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                                      size_t outputLength, standin::IoCompletion done,
                                      std::shared_ptr<standin::IoCancel> cancel) {
    Device* d;
    {
        std::lock_guard<std::mutex> guard(pnpMutex_);
        d = removed_ ? nullptr : device;
    }
    if (d == nullptr) {
        if (done)
            done(STATUS_NO_SUCH_DEVICE, 0);
        return;
    }
    Request* request = newRequest(d, IRP_MJ_INTERNAL_DEVICE_CONTROL, code, type3Input, inputLength,
                                  userBuffer, outputLength, std::move(done), std::move(cancel));
    dispatchRequest(request);
}

} // namespace detail

// ---- DriverHost -------------------------------------------------------------------
using namespace detail;

// Builds the registry path by widening each byte of the name to one wide character, so a host
// named "sample" gets the services key path with "sample" appended.
DriverHost::DriverHost(PDRIVER_INITIALIZE entry, std::string name) : state_(std::make_unique<State>()) {
    state_->entry = entry;
    state_->name = std::move(name);
    state_->registryPath = L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\";
    for (char c : state_->name)
        state_->registryPath.push_back(static_cast<wchar_t>(c));
}

DriverHost::~DriverHost() {
    unload();
}

// Loads only once: a loaded host returns success without calling DriverEntry again. The driver
// object and path are locals that live only for this call, and WdfDriverCreate keeps a copy of the
// driver object. The path's buffer points into registryPath, with its lengths in bytes, so a
// 60-character path gives 120.
NTSTATUS DriverHost::load() {
    if (state_->driver != nullptr)
        return STATUS_SUCCESS;
    DRIVER_OBJECT wdm{};
    wdm.Type = 4;
    wdm.Size = sizeof(DRIVER_OBJECT);
    wdm.DriverInit = state_->entry;
    UNICODE_STRING path{};
    path.Buffer = state_->registryPath.data();
    path.Length = static_cast<USHORT>(state_->registryPath.size() * sizeof(WCHAR));
    path.MaximumLength = path.Length;
    // WdfDriverCreate finds its host through the driver object's extension.
    NTSTATUS status;
    {
        // DriverEntry runs with no driver current, since none exists until WdfDriverCreate makes
        // one.
        CallbackScope scope(nullptr, PASSIVE_LEVEL, "DriverEntry");
        wdm.DriverExtension = state_.get();
        status = state_->entry(&wdm, &path);
    }
    // A DriverEntry that created its driver and then failed leaves nothing loaded: the driver
    // object is deleted, and loaded() is false.
    if (!NT_SUCCESS(status) && state_->driver != nullptr) {
        Driver* d = state_->driver;
        state_->driver = nullptr;
        deleteObject(d);
    }
    return status;
}

bool DriverHost::loaded() const {
    return state_->driver != nullptr;
}

WDFDRIVER DriverHost::driver() const {
    return handleAs<WDFDRIVER>(state_->driver);
}

NTSTATUS DriverHost::addDevice(standin::UsbDevice& usb, std::unique_ptr<standin::DeviceStack>& stack) {
    // The caller's stack is cleared first, so on any failure it holds nothing.
    stack.reset();
    if (state_->driver == nullptr)
        return STATUS_NO_SUCH_DEVICE;
    return finishAddDevice(std::make_unique<StackImpl>(*state_, usb), stack);
}

// EvtDriverDeviceAdd gets a WDFDEVICE_INIT on this frame, and a successful WdfDeviceCreate sets
// impl->device. With no callback, or no device created, the result is STATUS_INVALID_DEVICE_STATE.
// On failure, remove deletes whatever was built and the StackImpl is destroyed with impl. On
// success, the stack joins the host's list before the caller gets it.
NTSTATUS DriverHost::finishAddDevice(std::unique_ptr<StackImpl> impl,
                                     std::unique_ptr<standin::DeviceStack>& stack) {
    WDFDEVICE_INIT init;
    init.driver = state_->driver;
    init.stack = impl.get();
    PWDFDEVICE_INIT pinit = &init;
    NTSTATUS status = STATUS_SUCCESS;
    if (state_->driver->config.EvtDriverDeviceAdd != nullptr) {
        CallbackScope scope(state_->driver, PASSIVE_LEVEL, "EvtDriverDeviceAdd");
        status = state_->driver->config.EvtDriverDeviceAdd(handleAs<WDFDRIVER>(state_->driver), pinit);
    }
    if (NT_SUCCESS(status) && impl->device == nullptr)
        status = STATUS_INVALID_DEVICE_STATE; // the callback created no device
    if (!NT_SUCCESS(status)) {
        // The framework tears down what device add built.
        impl->remove();
        return status;
    }
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->stacks.push_back(impl.get());
    }
    stack = std::move(impl);
    return STATUS_SUCCESS;
}

namespace {
// The USB device of a stack that has none: every USB request fails.
class NoUsbDevice : public standin::UsbDevice {
  public:
    // What a stack over a non-USB lower device gets: an empty descriptor and interface list, and
    // transfers that fail with STATUS_NOT_SUPPORTED. An IN transfer completes synchronously on the
    // submitting thread.
    std::array<uint8_t, 18> deviceDescriptor() const override { return {}; }
    std::vector<standin::UsbInterfaceInfo> interfaces() const override { return {}; }
    std::string portName() const override { return std::string(); }
    NTSTATUS controlTransfer(const standin::UsbSetupPacket&, uint8_t*, size_t, uint64_t,
                             size_t* transferred) override {
        if (transferred != nullptr)
            *transferred = 0;
        return STATUS_NOT_SUPPORTED;
    }
    void submitIn(uint8_t, size_t, standin::UsbInCompletion done) override {
        done(STATUS_NOT_SUPPORTED, nullptr, 0);
    }
    void abortEndpoint(uint8_t) override {}
};
} // namespace

NTSTATUS DriverHost::addDevice(standin::LowerDevice& lower, std::unique_ptr<standin::DeviceStack>& stack) {
    // One shared instance serves every non-USB stack; it keeps no state.
    static NoUsbDevice noUsb;
    stack.reset();
    if (state_->driver == nullptr)
        return STATUS_NO_SUCH_DEVICE;
    auto impl = std::make_unique<StackImpl>(*state_, noUsb);
    // Set before device add runs, so requests the driver sends during EvtDriverDeviceAdd can
    // already reach the lower device.
    impl->lower = &lower;
    return finishAddDevice(std::move(impl), stack);
}

standin::DeviceStackLoader DriverHost::loader() {
    // The loader captures this host, which must outlive every use of the loader.
    return [this](standin::UsbDevice& usb, std::unique_ptr<standin::DeviceStack>& stack) {
        return addDevice(usb, stack);
    };
}

// Any device still present is reported and removed. The stack list is copied under the host's lock
// because remove takes that same lock to erase its stack. In threaded dispatch, waitIdle then lets
// running DPCs and work items finish. After that, leftover requests and objects parented to the
// driver are reported and the driver is deleted.
void DriverHost::unload() {
    if (state_->driver == nullptr)
        return;
    std::vector<StackImpl*> stacks;
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        stacks = state_->stacks;
    }
    if (!stacks.empty())
        report("driver " + state_->name + " unloaded while " + std::to_string(stacks.size()) +
               " of its devices are present");
    for (StackImpl* s : stacks)
        s->remove();
    // DPCs and work items still running on their threads hold references:
    // let them finish before counting what the driver left.
    if (dispatchMode() == Dispatch::Threads)
        waitIdle();
    Driver* d = state_->driver;
    // Only this driver's requests are reported; the live list is shared with the requests of other
    // hosts' drivers.
    forEachLiveRequest([&](Request* r) {
        if (r->driver == d)
            report(std::string("request left at unload (control code 0x") +
                   std::to_string(r->irp.Stack[0].Parameters.DeviceIoControl.IoControlCode) + ")");
    });
    for (Object* o : childrenOf(d))
        report(std::string(kindName(o->kind)) + " left at unload (parented to the driver)");
    state_->driver = nullptr;
    deleteObject(d);
}

// Null for a stack this runtime did not build, and for one whose device has been removed, since
// remove clears the device pointer.
WDFDEVICE DriverHost::deviceOf(standin::DeviceStack& stack) {
    auto* impl = dynamic_cast<StackImpl*>(&stack);
    return impl == nullptr ? nullptr : handleAs<WDFDEVICE>(impl->device);
}

} // namespace kmdf

// ---- Framework entry points -----------------------------------------------------
using namespace kmdf::detail;

extern "C" {

// The output handle is cleared first. The driver object's extension must be the host state that
// load put there, and a second driver for the same host fails with STATUS_INVALID_DEVICE_STATE.
// The driver gets no default parent. If initObject fails, its single reference is released and
// nothing is stored.
NTSTATUS WdfDriverCreate(PDRIVER_OBJECT DriverObject, PCUNICODE_STRING RegistryPath,
                         PWDF_OBJECT_ATTRIBUTES DriverAttributes, PWDF_DRIVER_CONFIG DriverConfig,
                         WDFDRIVER* Driver) {
    (void)RegistryPath;
    if (Driver != nullptr)
        *Driver = nullptr;
    if (DriverObject == nullptr || DriverObject->DriverExtension == nullptr || DriverConfig == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (currentIrql() != PASSIVE_LEVEL)
        report("WdfDriverCreate above PASSIVE_LEVEL");
    auto* state = static_cast<kmdf::DriverHost::State*>(DriverObject->DriverExtension);
    if (state->driver != nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* driver = new kmdf::detail::Driver();
    driver->frameworkOwned = true;
    driver->wdm = *DriverObject;
    driver->config = *DriverConfig;
    NTSTATUS status = initObject(driver, DriverAttributes, nullptr, driver);
    if (!NT_SUCCESS(status)) {
        release(driver);
        return status;
    }
    state->driver = driver;
    if (Driver != nullptr)
        *Driver = handleAs<WDFDRIVER>(driver);
    return STATUS_SUCCESS;
}

// Each setter ignores a null init; the values reach the device only through WdfDeviceCreate.
void WdfFdoInitSetFilter(PWDFDEVICE_INIT DeviceInit) {
    if (DeviceInit != nullptr)
        DeviceInit->filter = true;
}

void WdfDeviceInitSetDeviceType(PWDFDEVICE_INIT DeviceInit, DEVICE_TYPE DeviceType) {
    if (DeviceInit != nullptr)
        DeviceInit->deviceType = DeviceType;
}

void WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT DeviceInit,
                                            PWDF_PNPPOWER_EVENT_CALLBACKS PnpPowerEventCallbacks) {
    if (DeviceInit != nullptr && PnpPowerEventCallbacks != nullptr)
        DeviceInit->pnp = *PnpPowerEventCallbacks;
}

// Builds the device from the init: the callbacks and filter flag are copied, and the WDM device
// object's extension becomes the device's context. A bus I/O target parented to the device is
// created for WdfRequestSend. Setting the stack's device pointer is what finishAddDevice checks
// for. The init pointer is cleared so the driver cannot reuse it, and the device's parent defaults
// to the driver.
NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT* DeviceInit, PWDF_OBJECT_ATTRIBUTES DeviceAttributes,
                         WDFDEVICE* Device) {
    *Device = nullptr;
    if (DeviceInit == nullptr || *DeviceInit == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (currentIrql() != PASSIVE_LEVEL)
        report("WdfDeviceCreate above PASSIVE_LEVEL");
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    WDFDEVICE_INIT* init = *DeviceInit;
    auto* device = new kmdf::detail::Device();
    device->frameworkOwned = true;
    device->stack = init->stack;
    device->pnp = init->pnp;
    device->filter = init->filter;
    device->wdm.Type = 3;
    device->wdm.Size = sizeof(DEVICE_OBJECT);
    device->wdm.DriverObject = &init->driver->wdm;
    device->wdm.StackSize = 2;
    device->wdm.DeviceType = init->deviceType;
    NTSTATUS status = initObject(device, DeviceAttributes, init->driver, init->driver);
    if (!NT_SUCCESS(status)) {
        release(device);
        return status;
    }
    device->wdm.DeviceExtension = device->context;
    auto* bus = new IoTarget();
    bus->frameworkOwned = true;
    bus->isBus = true;
    bus->device = device;
    initObject(bus, nullptr, device, init->driver);
    device->busTarget = bus;
    init->stack->device = device;
    *DeviceInit = nullptr; // the framework owns the init structure now
    {
        std::lock_guard<std::mutex> guard(wdmDevicesMutex());
        wdmDevices()[&device->wdm] = device;
    }
    *Device = handleAs<WDFDEVICE>(device);
    return STATUS_SUCCESS;
}

// An unknown device object, including one whose device has been deleted, is reported and gives
// null.
WDFDEVICE WdfWdmDeviceGetWdfDeviceHandle(PDEVICE_OBJECT DeviceObject) {
    std::lock_guard<std::mutex> guard(wdmDevicesMutex());
    auto it = wdmDevices().find(DeviceObject);
    if (it == wdmDevices().end()) {
        report("WdfWdmDeviceGetWdfDeviceHandle of a device object the framework does not own");
        return nullptr;
    }
    return handleAs<WDFDEVICE>(it->second);
}

// Each getter returns null for a handle that fails the check, which the check has already
// reported.
WDFIOTARGET WdfDeviceGetIoTarget(WDFDEVICE Device) {
    auto* device = as<kmdf::detail::Device>(Device, Kind::Device, "WdfDeviceGetIoTarget");
    return device == nullptr ? nullptr : handleAs<WDFIOTARGET>(device->busTarget);
}

PDEVICE_OBJECT WdfDeviceWdmGetDeviceObject(WDFDEVICE Device) {
    auto* device = as<kmdf::detail::Device>(Device, Kind::Device, "WdfDeviceWdmGetDeviceObject");
    return device == nullptr ? nullptr : &device->wdm;
}

WDFDRIVER WdfDeviceGetDriver(WDFDEVICE Device) {
    auto* device = as<kmdf::detail::Device>(Device, Kind::Device, "WdfDeviceGetDriver");
    return device == nullptr ? nullptr : handleAs<WDFDRIVER>(device->driver);
}

// The config's Size must match exactly. A second default queue on the device fails with
// STATUS_INVALID_DEVICE_STATE; the default queue is the one dispatchRequest presents new requests
// to. The queue's parent defaults to the device.
NTSTATUS WdfIoQueueCreate(WDFDEVICE Device, PWDF_IO_QUEUE_CONFIG Config,
                          PWDF_OBJECT_ATTRIBUTES QueueAttributes, WDFQUEUE* Queue) {
    if (Queue != nullptr)
        *Queue = nullptr;
    auto* device = as<kmdf::detail::Device>(Device, Kind::Device, "WdfIoQueueCreate");
    if (device == nullptr || Config == nullptr || Config->Size != sizeof(WDF_IO_QUEUE_CONFIG))
        return STATUS_INVALID_PARAMETER;
    if (Config->DefaultQueue && device->defaultQueue != nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* queue = new kmdf::detail::Queue();
    queue->device = device;
    queue->config = *Config;
    NTSTATUS status = initObject(queue, QueueAttributes, device, device->driver);
    if (!NT_SUCCESS(status)) {
        release(queue);
        return status;
    }
    if (Config->DefaultQueue)
        device->defaultQueue = queue;
    if (Queue != nullptr)
        *Queue = handleAs<WDFQUEUE>(queue);
    return STATUS_SUCCESS;
}

WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE Queue) {
    auto* queue = as<kmdf::detail::Queue>(Queue, Kind::Queue, "WdfIoQueueGetDevice");
    return queue == nullptr ? nullptr : handleAs<WDFDEVICE>(queue->device);
}

// Takes the oldest waiting request; a queue that does not dispatch manually is reported but still
// served. The request becomes DriverOwned under the queue lock, and it keeps the queue reference
// taken when it was forwarded until it finishes.
NTSTATUS WdfIoQueueRetrieveNextRequest(WDFQUEUE Queue, WDFREQUEST* OutRequest) {
    *OutRequest = nullptr;
    auto* queue = as<kmdf::detail::Queue>(Queue, Kind::Queue, "WdfIoQueueRetrieveNextRequest");
    if (queue == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (queue->config.DispatchType != WdfIoQueueDispatchManual)
        report("WdfIoQueueRetrieveNextRequest on a queue that does not dispatch manually");
    Request* request;
    {
        std::lock_guard<SpinMutex> guard(queue->mutex);
        if (queue->pending.empty())
            return STATUS_NO_MORE_ENTRIES;
        request = queue->pending.front();
        queue->pending.pop_front();
        request->state = Request::State::DriverOwned;
    }
    // Presented to the driver, it can no longer be cancelled in the queue; a
    // cancel routine that has just been taken finds it gone.
    if (request->cancel && request->cancel->clearRoutine())
        release(queue);
    *OutRequest = handleAs<WDFREQUEST>(request);
    return STATUS_SUCCESS;
}

// Moves a driver-owned request into a queue of the same device. The destination gains one
// reference for request->queue, and one more for the cancel routine when there is a cancel token.
// The previous queue is released after the lock is dropped. Example: a request with a token
// forwarded to a live queue adds two references. If the sender has already cancelled, setRoutine
// fails, the routine's reference is dropped at once, and cancelTaken completes the request with
// STATUS_CANCELLED, releasing the other; both cases return STATUS_SUCCESS.
NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST Request, WDFQUEUE DestinationQueue) {
    auto* request = usableRequest(Request, "WdfRequestForwardToIoQueue");
    auto* queue = as<kmdf::detail::Queue>(DestinationQueue, Kind::Queue, "WdfRequestForwardToIoQueue");
    if (request == nullptr || queue == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (request->state != kmdf::detail::Request::State::DriverOwned) {
        report("WdfRequestForwardToIoQueue of a request the driver does not own");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    if (queue->device != request->device)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    bool cancelled = false;
    kmdf::detail::Queue* previous = nullptr;
    {
        std::lock_guard<SpinMutex> guard(queue->mutex);
        // A deleted queue takes no more requests, and the request keeps its previous queue.
        if (queue->deleted)
            return STATUS_INVALID_DEVICE_STATE;
        addRef(queue);
        previous = request->queue;
        request->queue = queue;
        if (request->cancel) {
            // While it waits, the sender may cancel it; one already cancelled
            // is completed at once, as the queue takes it.
            addRef(queue);
            const standin::IoCancel* token = request->cancel.get();
            cancelled = !request->cancel->setRoutine([queue, token] {
                queue->cancelWaiting(token);
                release(queue);
            });
            if (cancelled)
                release(queue);
        }
        if (!cancelled) {
            request->state = kmdf::detail::Request::State::InQueue;
            queue->pending.push_back(request);
        }
    }
    if (previous != nullptr)
        release(previous);
    if (cancelled)
        cancelTaken(request);
    return STATUS_SUCCESS;
}

// Copies from the current stack location; only the major and minor functions and the device I/O
// control fields are filled.
void WdfRequestGetParameters(WDFREQUEST Request, PWDF_REQUEST_PARAMETERS Parameters) {
    auto* request = usableRequest(Request, "WdfRequestGetParameters");
    if (request == nullptr || Parameters == nullptr)
        return;
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(&request->irp);
    Parameters->Type = static_cast<WDF_REQUEST_TYPE>(stack->MajorFunction);
    Parameters->MinorFunction = stack->MinorFunction;
    Parameters->Parameters.DeviceIoControl.OutputBufferLength =
        stack->Parameters.DeviceIoControl.OutputBufferLength;
    Parameters->Parameters.DeviceIoControl.InputBufferLength =
        stack->Parameters.DeviceIoControl.InputBufferLength;
    Parameters->Parameters.DeviceIoControl.IoControlCode = stack->Parameters.DeviceIoControl.IoControlCode;
    Parameters->Parameters.DeviceIoControl.Type3InputBuffer =
        stack->Parameters.DeviceIoControl.Type3InputBuffer;
}

// Uses the plain handle check rather than usableRequest, so completeRequest reports completing a
// completed, still-kept request as a double completion. The information sent is whatever was last
// set, by WdfRequestSetInformation or by a lower completion.
void WdfRequestComplete(WDFREQUEST Request, NTSTATUS Status) {
    auto* request = as<kmdf::detail::Request>(Request, Kind::Request, "WdfRequestComplete");
    if (request != nullptr)
        completeRequest(request, Status, request->information, "WdfRequestComplete");
}

void WdfRequestCompleteWithInformation(WDFREQUEST Request, NTSTATUS Status, ULONG_PTR Information) {
    auto* request = as<kmdf::detail::Request>(Request, Kind::Request, "WdfRequestCompleteWithInformation");
    if (request != nullptr)
        completeRequest(request, Status, Information, "WdfRequestCompleteWithInformation");
}

void WdfRequestSetInformation(WDFREQUEST Request, ULONG_PTR Information) {
    auto* request = usableRequest(Request, "WdfRequestSetInformation");
    if (request != nullptr)
        request->information = Information;
}

ULONG_PTR WdfRequestGetInformation(WDFREQUEST Request) {
    auto* request = usableRequest(Request, "WdfRequestGetInformation");
    return request == nullptr ? 0 : request->information;
}

NTSTATUS WdfRequestGetStatus(WDFREQUEST Request) {
    auto* request = usableRequest(Request, "WdfRequestGetStatus");
    return request == nullptr ? STATUS_INVALID_PARAMETER : request->status;
}

namespace {
// The output buffer is the IRP's UserBuffer, and the input buffer is the current location's
// Type3InputBuffer. An absent or empty buffer fails with STATUS_BUFFER_TOO_SMALL even for a
// minimum of zero, as does one shorter than the minimum, such as 8 bytes against 16. Both outputs
// are cleared first and set only on success. A request the driver does not own is reported but
// still served.
NTSTATUS retrieveBuffer(WDFREQUEST Request, size_t minimum, bool output, PVOID* Buffer, size_t* Length,
                        const char* api) {
    if (Buffer != nullptr)
        *Buffer = nullptr;
    if (Length != nullptr)
        *Length = 0;
    auto* request = usableRequest(Request, api);
    if (request == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (request->state != kmdf::detail::Request::State::DriverOwned)
        report(std::string(api) + " on a request the driver does not own");
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(&request->irp);
    void* buffer = output ? request->irp.UserBuffer : stack->Parameters.DeviceIoControl.Type3InputBuffer;
    size_t length = output ? stack->Parameters.DeviceIoControl.OutputBufferLength
                           : stack->Parameters.DeviceIoControl.InputBufferLength;
    if (buffer == nullptr || length == 0)
        return STATUS_BUFFER_TOO_SMALL;
    if (length < minimum)
        return STATUS_BUFFER_TOO_SMALL;
    if (Buffer != nullptr)
        *Buffer = buffer;
    if (Length != nullptr)
        *Length = length;
    return STATUS_SUCCESS;
}

// Asks for at least one byte, then returns the request's embedded memory object for that side,
// with its buffer and size refreshed on each call, so repeated calls give the same handle.
// retrieveBuffer has validated the handle, so objectOf is used unchecked.
NTSTATUS retrieveMemory(WDFREQUEST Request, bool output, WDFMEMORY* Memory, const char* api) {
    *Memory = nullptr;
    PVOID buffer = nullptr;
    size_t length = 0;
    NTSTATUS status = retrieveBuffer(Request, 1, output, &buffer, &length, api);
    if (!NT_SUCCESS(status))
        return status;
    // The request's own memory object for that buffer: the same handle each time.
    auto* request = static_cast<kmdf::detail::Request*>(objectOf(Request));
    kmdf::detail::Memory* memory = output ? &request->outputMemory : &request->inputMemory;
    memory->buffer = buffer;
    memory->size = length;
    *Memory = handleAs<WDFMEMORY>(memory);
    return STATUS_SUCCESS;
}
} // namespace

NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST Request, size_t MinimumRequiredSize, PVOID* Buffer,
                                        size_t* Length) {
    return retrieveBuffer(Request, MinimumRequiredSize, true, Buffer, Length,
                          "WdfRequestRetrieveOutputBuffer");
}

NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST Request, size_t MinimumRequiredSize, PVOID* Buffer,
                                       size_t* Length) {
    return retrieveBuffer(Request, MinimumRequiredSize, false, Buffer, Length,
                          "WdfRequestRetrieveInputBuffer");
}

NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST Request, WDFMEMORY* Memory) {
    return retrieveMemory(Request, true, Memory, "WdfRequestRetrieveOutputMemory");
}

NTSTATUS WdfRequestRetrieveInputMemory(WDFREQUEST Request, WDFMEMORY* Memory) {
    return retrieveMemory(Request, false, Memory, "WdfRequestRetrieveInputMemory");
}

PIRP WdfRequestWdmGetIrp(WDFREQUEST Request) {
    auto* request = usableRequest(Request, "WdfRequestWdmGetIrp");
    return request == nullptr ? nullptr : &request->irp;
}

// Writes the next location, the one the bus reads, and marks the request formatted so a later
// send-and-forget does not overwrite it.
void WdfRequestWdmFormatUsingStackLocation(WDFREQUEST Request, PIO_STACK_LOCATION Stack) {
    auto* request = usableRequest(Request, "WdfRequestWdmFormatUsingStackLocation");
    if (request != nullptr && Stack != nullptr) {
        *IoGetNextIrpStackLocation(&request->irp) = *Stack;
        request->formatted = true;
    }
}

void WdfRequestFormatRequestUsingCurrentType(WDFREQUEST Request) {
    auto* request = usableRequest(Request, "WdfRequestFormatRequestUsingCurrentType");
    if (request != nullptr) {
        *IoGetNextIrpStackLocation(&request->irp) = *IoGetCurrentIrpStackLocation(&request->irp);
        request->formatted = true;
    }
}

// A null routine clears it, and completeSentRequest then completes the request itself.
void WdfRequestSetCompletionRoutine(WDFREQUEST Request, PFN_WDF_REQUEST_COMPLETION_ROUTINE CompletionRoutine,
                                    WDFCONTEXT CompletionContext) {
    auto* request = usableRequest(Request, "WdfRequestSetCompletionRoutine");
    if (request == nullptr)
        return;
    request->completionRoutine = CompletionRoutine;
    request->completionContext = CompletionContext;
}

// Sends only to the device's own bus target. A refused send returns FALSE with the reason in the
// request's status, an invalid target taking precedence over an injected failure, and leaves the
// request driver-owned. The synchronous flag is checked only for IRQL. The state becomes Sent
// before busRequest, which may complete the request on this thread before it returns. A
// send-and-forget request drops its queue reference now, since its completion goes straight to the
// sender.
BOOLEAN WdfRequestSend(WDFREQUEST Request, WDFIOTARGET Target, PWDF_REQUEST_SEND_OPTIONS Options) {
    auto* request = usableRequest(Request, "WdfRequestSend");
    auto* target = as<IoTarget>(Target, Kind::IoTarget, "WdfRequestSend");
    if (request == nullptr || target == nullptr)
        return FALSE;
    if (request->state != kmdf::detail::Request::State::DriverOwned) {
        report("WdfRequestSend of a request the driver does not own");
        return FALSE;
    }
    const ULONG flags = Options != nullptr ? Options->Flags : 0;
    if ((flags & WDF_REQUEST_SEND_OPTION_SYNCHRONOUS) != 0 && currentIrql() != PASSIVE_LEVEL)
        report("WdfRequestSend waits synchronously above PASSIVE_LEVEL");
    if (injectFailure() || !target->isBus || target->device != request->device) {
        request->status = STATUS_INSUFFICIENT_RESOURCES;
        if (!target->isBus || target->device != request->device)
            request->status = STATUS_INVALID_DEVICE_REQUEST;
        return FALSE;
    }
    request->forgotten = (flags & WDF_REQUEST_SEND_OPTION_SEND_AND_FORGET) != 0;
    if (request->forgotten && !request->formatted) {
        // Send and forget passes the request on as it came: the lower
        // driver sees the same stack location.
        *IoGetNextIrpStackLocation(&request->irp) = *IoGetCurrentIrpStackLocation(&request->irp);
    }
    request->state = kmdf::detail::Request::State::Sent;
    if (request->forgotten && request->queue != nullptr) {
        kmdf::detail::Queue* q = request->queue;
        request->queue = nullptr;
        release(q);
    }
    request->device->stack->busRequest(request);
    return TRUE;
}

// Only a pipe has anything to start; other targets succeed at once. running is set under the
// pipe's mutex and the readers start after the mutex is dropped, so a second start returns early.
NTSTATUS WdfIoTargetStart(WDFIOTARGET IoTarget) {
    auto* target = as<kmdf::detail::IoTarget>(IoTarget, Kind::IoTarget, "WdfIoTargetStart");
    if (target == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (currentIrql() != PASSIVE_LEVEL)
        report("WdfIoTargetStart above PASSIVE_LEVEL");
    if (target->kind != Kind::UsbPipe)
        return STATUS_SUCCESS;
    auto* pipe = static_cast<UsbPipe*>(target);
    {
        std::lock_guard<std::mutex> guard(pipe->mutex);
        if (pipe->running)
            return STATUS_SUCCESS;
        pipe->running = true;
    }
    pipe->startReaders();
    return STATUS_SUCCESS;
}

// Only a pipe is stopped; other targets are left as they are.
void WdfIoTargetStop(WDFIOTARGET IoTarget, WDF_IO_TARGET_SENT_IO_ACTION Action) {
    auto* target = as<kmdf::detail::IoTarget>(IoTarget, Kind::IoTarget, "WdfIoTargetStop");
    if (target == nullptr)
        return;
    if (currentIrql() != PASSIVE_LEVEL)
        report("WdfIoTargetStop waits above PASSIVE_LEVEL");
    if (target->kind != Kind::UsbPipe)
        return;
    (void)Action; // the continuous reader's transfers are always cancelled and waited for
    static_cast<UsbPipe*>(target)->stop();
}

// Gives the bus object under the target's device, or null for a target with no device.
PDEVICE_OBJECT WdfIoTargetWdmGetTargetDeviceObject(WDFIOTARGET IoTarget) {
    auto* target =
        as<kmdf::detail::IoTarget>(IoTarget, Kind::IoTarget, "WdfIoTargetWdmGetTargetDeviceObject");
    if (target == nullptr || target->device == nullptr)
        return nullptr;
    return &target->device->stack->busObject;
}

} // extern "C"
