// Internals of the kernel stand-in's runtime.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wdfusb.h>
#include <usbioctl.h>

#include "kmdf/runtime.h"

namespace kmdf {
namespace detail {

// ---- IRQL, verifier, failure injection ----------------------------------
KIRQL currentIrql();
void setIrql(KIRQL irql);
void report(const std::string& message);
// True when this injectable call is the one chosen to fail.
bool injectFailure();

struct Driver;

// Runs driver code: the calling thread's current driver and IRQL for the
// duration, and a check that the callback returns at the IRQL it got.
class CallbackScope {
public:
    CallbackScope(Driver* driver, KIRQL irql, const char* what);
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    Driver* savedDriver_;
    KIRQL savedIrql_;
    KIRQL irql_;
    const char* what_;
};
Driver* currentDriver();

// ---- Objects ----------------------------------------------------------------
enum class Kind : uint8_t {
    Driver,
    Device,
    Queue,
    Request,
    Memory,
    Collection,
    SpinLock,
    Dpc,
    WorkItem,
    IoTarget,
    UsbDevice,
    UsbInterface,
    UsbPipe
};
const char* kindName(Kind kind);

struct Object {
    static constexpr uint32_t kMagic = 0x4B4D4446;
    uint32_t magic = kMagic;
    Kind kind;
    Driver* driver = nullptr;
    Object* parent = nullptr;
    std::vector<Object*> children; // guarded by the tree lock
    bool deleted = false;          // guarded by the tree lock
    bool deletedWithParent = false; // deleted as a descendant of a deleted object (tree lock)
    bool frameworkOwned = false;   // created by the framework, not by the driver
    bool counted = true;           // counted among the live objects
    PCWDF_OBJECT_CONTEXT_TYPE_INFO contextType = nullptr;
    void* context = nullptr;
    PFN_WDF_OBJECT_CONTEXT_CLEANUP cleanup = nullptr;
    PFN_WDF_OBJECT_CONTEXT_DESTROY destroy = nullptr;
    std::atomic<int> refs{1};

    explicit Object(Kind k);
    virtual ~Object();
    // Stops the object's activity before it is deleted (queues purge, DPCs
    // and work items are cancelled or waited for, targets stop).
    virtual void dispose() {}
};

// Applies attributes (context, callbacks, parent) to a new object; `parent`
// is the default parent when the attributes name none. Returns the status.
NTSTATUS initObject(Object* object, PWDF_OBJECT_ATTRIBUTES attributes, Object* defaultParent, Driver* driver);
void addRef(Object* object);
void release(Object* object);
void deleteObject(Object* object);
// Validates a handle; reports and returns null when it is not an object of this kind.
Object* checkHandle(void* handle, Kind kind, const char* api);
template <typename T> T* as(void* handle, Kind kind, const char* api)
{
    return static_cast<T*>(checkHandle(handle, kind, api));
}

// ---- Pool -------------------------------------------------------------------
void* poolAllocate(size_t bytes, uint32_t tag, bool paged);
void poolFree(void* pointer, uint32_t tag, bool checkTag);

// ---- Concrete objects -------------------------------------------------------
struct Request;
struct Memory : Object {
    Memory() : Object(Kind::Memory) {}
    ~Memory() override;
    void* buffer = nullptr;
    size_t size = 0;
    uint32_t tag = 0;
    bool ownsBuffer = false;
    Request* request = nullptr; // the request whose buffer it describes, if any
};
// Validates a memory handle; reports and returns null for an invalid one and
// for the memory of a request that has been completed.
Memory* usableMemory(void* handle, const char* api);

struct Collection : Object {
    Collection() : Object(Kind::Collection) {}
    void dispose() override;
    std::vector<Object*> items; // not locked: the driver serializes access
};

struct SpinLock : Object {
    SpinLock() : Object(Kind::SpinLock) {}
    std::mutex mutex;
    std::atomic<std::thread::id> owner{};
    KIRQL savedIrql = PASSIVE_LEVEL;
};

struct Deferred : Object { // a DPC or a work item
    explicit Deferred(Kind k) : Object(k) {}
    void dispose() override;
    PFN_WDF_DPC dpcFunction = nullptr;
    PFN_WDF_WORKITEM workFunction = nullptr;
    std::function<void()> internal; // a work item of the framework's own, run at PASSIVE_LEVEL
    bool queued = false;  // guarded by the scheduler
    int running = 0;      // runs in progress, on any threads; guarded by the scheduler
};
bool schedule(Deferred* item);
// Removes a queued item and waits for a running one (unless it runs on this thread).
void unschedule(Deferred* item);
// Whether the item's callback is running on the calling thread.
bool runsOnThisThread(Deferred* item);

struct Device;
struct Queue;

struct Request : Object {
    Request() : Object(Kind::Request) {}
    ~Request() override;
    enum class State { InQueue, DriverOwned, Sent, Completed };
    IRP irp{};
    Device* device = nullptr;
    Queue* queue = nullptr;       // the queue that holds or presented it (referenced)
    State state = State::DriverOwned;
    bool forgotten = false;       // sent with send-and-forget
    bool formatted = false;       // its next stack location was formatted
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR information = 0;
    std::vector<Memory*> wrappers; // memory objects over its buffers (kept, poisoned, once completed)
    standin::IoCompletion done;    // the sender's completion
    std::shared_ptr<standin::IoCancel> cancel; // the sender's cancellation, if it may cancel
    PFN_WDF_REQUEST_COMPLETION_ROUTINE completionRoutine = nullptr;
    WDFCONTEXT completionContext = nullptr;
};
Request* newRequest(Device* device, uint8_t major, uint32_t code, void* type3Input, size_t inputLength,
                    void* userBuffer, size_t outputLength, standin::IoCompletion done,
                    std::shared_ptr<standin::IoCancel> cancel = nullptr);
// Validates a request handle; reports and returns null for an invalid handle
// and for a request that has been completed (it belongs to its sender again).
Request* usableRequest(void* handle, const char* api);
void completeRequest(Request* request, NTSTATUS status, ULONG_PTR information, const char* api);
// Completes with STATUS_CANCELLED a request just taken out of its queue (or
// not let in), dropping the queue's reference.
void cancelTaken(Request* request);
void dispatchRequest(Request* request);

struct Queue : Object {
    Queue() : Object(Kind::Queue) {}
    void dispose() override;
    // The cancel routine of a request waiting in the queue: completes it with
    // STATUS_CANCELLED if it is still there.
    void cancelWaiting(const standin::IoCancel* token);
    Device* device = nullptr;
    WDF_IO_QUEUE_CONFIG config{};
    std::mutex mutex;
    std::deque<Request*> pending;
};

struct IoTarget : Object {
    explicit IoTarget(Kind k = Kind::IoTarget) : Object(k) {}
    Device* device = nullptr; // the device whose stack it belongs to
    bool isBus = false;
};

class StackImpl;

struct Driver : Object {
    Driver() : Object(Kind::Driver) {}
    DRIVER_OBJECT wdm{};
    WDF_DRIVER_CONFIG config{};
};

struct Device : Object {
    Device() : Object(Kind::Device) {}
    void dispose() override;
    StackImpl* stack = nullptr;
    WDF_PNPPOWER_EVENT_CALLBACKS pnp{};
    bool filter = false;
    DEVICE_OBJECT wdm{};
    Queue* defaultQueue = nullptr;
    IoTarget* busTarget = nullptr;
};

struct UsbPipe;
struct UsbTargetDevice : Object {
    UsbTargetDevice() : Object(Kind::UsbDevice) {}
    Device* device = nullptr;
    USB_DEVICE_DESCRIPTOR descriptor{};
    Object* configuredInterface = nullptr;
};

struct UsbInterface : Object {
    UsbInterface() : Object(Kind::UsbInterface) {}
    UsbTargetDevice* usb = nullptr;
    std::vector<UsbPipe*> pipes;
};

struct UsbPipe : IoTarget {
    UsbPipe() : IoTarget(Kind::UsbPipe) {}
    void dispose() override;
    UsbTargetDevice* usb = nullptr;
    WDF_USB_PIPE_INFORMATION info{};
    bool noMaxPacketCheck = false;
    bool readerConfigured = false;
    WDF_USB_CONTINUOUS_READER_CONFIG reader{};
    std::mutex mutex;
    std::condition_variable cv;
    bool running = false;   // the target is started
    bool failing = false;   // a read failed: the readers are stopped until the recovery restarts them
    NTSTATUS failure = STATUS_SUCCESS;
    int outstanding = 0;
    Deferred* recovery = nullptr; // the framework's work item that resets the pipe and restarts the readers
    // Starts the readers; the caller has set `running`.
    void startReaders();
    void submitRead();
    void onRead(NTSTATUS status, const uint8_t* data, size_t length);
    void recover();
    // Sends CLEAR_FEATURE(ENDPOINT_HALT) for the pipe's endpoint.
    NTSTATUS reset();
    void stop();
};

// The device stack the runtime builds for one device.
class StackImpl : public standin::DeviceStack {
public:
    StackImpl(DriverHost::State& host, standin::UsbDevice& usb);
    ~StackImpl() override;
    NTSTATUS start() override;
    NTSTATUS stop() override;
    NTSTATUS setPowerD0(bool d0) override;
    void remove() override;
    void internalDeviceControl(uint32_t code, void* type3Input, size_t inputLength, void* userBuffer,
                               size_t outputLength, standin::IoCompletion done,
                               std::shared_ptr<standin::IoCancel> cancel = nullptr) override;

    // The bus device under the driver's device: answers what is sent to it.
    void busRequest(Request* request);

    DriverHost::State& host;
    standin::UsbDevice& usb;
    standin::LowerDevice* lower = nullptr; // set for a stack over a device that is not USB
    Device* device = nullptr;
    DEVICE_OBJECT busObject{};

private:
    void enterD0();
    void leaveD0();
    void cancelIdle();

    std::mutex pnpMutex_;
    bool prepared_ = false;
    bool started_ = false;
    bool d0_ = false;
    bool removed_ = false;
    std::mutex idleMutex_;
    Request* pendingIdle_ = nullptr;
};

void completeSentRequest(Request* request, NTSTATUS status, ULONG_PTR information);

struct Counters {
    std::atomic<size_t> liveObjects{0};
    std::atomic<size_t> liveRequests{0};
    std::atomic<size_t> usbTargetsCreated{0};
};
Counters& counters();
// Live requests, for the verifier at unload.
void forEachLiveRequest(const std::function<void(Request*)>& fn);

} // namespace detail

struct DriverHost::State {
    PDRIVER_INITIALIZE entry = nullptr;
    std::string name;
    std::wstring registryPath;
    detail::Driver* driver = nullptr;
    std::mutex mutex;
    std::vector<detail::StackImpl*> stacks;
};

} // namespace kmdf
