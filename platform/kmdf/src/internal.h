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

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KMDF_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KMDF_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KMDF_POISON(p, n) ((void)(p), (void)(n))
#define KMDF_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kmdf {
namespace detail {

struct Driver;

// ---- IRQL, verifier, failure injection ----------------------------------
// The calling thread's IRQL, and the driver whose code it runs.
inline thread_local KIRQL tlsIrql = PASSIVE_LEVEL;
inline thread_local Driver* tlsDriver = nullptr;
inline KIRQL currentIrql() {
    return tlsIrql;
}
// Driver callbacks the calling thread is inside (framework calls nest).
inline thread_local int tlsCallbackDepth = 0;
// DPCs that driver code queued on the calling thread, to run once its IRQL
// is below DISPATCH_LEVEL.
inline thread_local bool tlsDpcsQueuedHere = false;
// Runs them (at DISPATCH_LEVEL, on this thread), as a processor runs the DPCs
// queued on it once its IRQL drops.
void runDpcsQueuedHere();
// Sets the calling thread's IRQL; below DISPATCH_LEVEL the DPCs queued on
// it run at once.
inline void setIrql(KIRQL irql) {
    tlsIrql = irql;
    if (irql < DISPATCH_LEVEL && tlsDpcsQueuedHere)
        runDpcsQueuedHere();
}
inline Driver* currentDriver() {
    return tlsDriver;
}

// A per-thread address that tells the calling thread from the others.
inline thread_local char tlsThreadMark = 0;
inline const void* thisThread() {
    return &tlsThreadMark;
}
void report(const std::string& message);
// True when this injectable call is the one chosen to fail. Disarmed, it costs
// one load: only an armed run counts the calls, under its lock.
extern std::atomic<bool> failureInjectionArmed;
bool injectArmedFailure();
inline bool injectFailure() {
    return failureInjectionArmed.load(std::memory_order_relaxed) && injectArmedFailure();
}

// A spin lock, as the kernel's: one atomic exchange takes it when it is
// free. A waiter spins a while, then yields its processor, since a user-mode
// thread that holds it may be preempted (a kernel one at DISPATCH_LEVEL is
// not). The framework's own short sections use it too.
class SpinMutex {
  public:
    void lock() {
        while (locked_.exchange(true, std::memory_order_acquire))
            waitUntilFree();
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

  private:
    void waitUntilFree() const {
        for (int spins = 0; locked_.load(std::memory_order_relaxed); ++spins) {
            if (spins < 100)
                __builtin_ia32_pause();
            else
                std::this_thread::yield();
        }
    }
    std::atomic<bool> locked_{false};
};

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
    // Part of every handle to the object: a record the framework reuses (a
    // request's, a memory object's) takes a new generation each time, so
    // that a handle to its previous life is refused.
    uint16_t generation = 0;
    Driver* driver = nullptr;
    Object* parent = nullptr;
    // The children, oldest first, and the object's place among its
    // siblings: removal is O(1). Guarded by the tree lock.
    Object* firstChild = nullptr;
    Object* lastChild = nullptr;
    Object* prevSibling = nullptr;
    Object* nextSibling = nullptr;
    Object* nextDoomed = nullptr;     // a deletion's list, children before their parents (tree lock)
    std::atomic<bool> deleted{false}; // written under the tree lock
    bool deletedWithParent = false;   // deleted as a descendant of a deleted object (tree lock)
    bool frameworkOwned = false;      // created by the framework, not by the driver
    bool counted = true;              // counted among the live objects
    PCWDF_OBJECT_CONTEXT_TYPE_INFO contextType = nullptr;
    void* context = nullptr;
    PFN_WDF_OBJECT_CONTEXT_CLEANUP cleanup = nullptr;
    PFN_WDF_OBJECT_CONTEXT_DESTROY destroy = nullptr;
    std::atomic<int> refs{1};

    explicit Object(Kind k, bool countedAsLive = true);
    virtual ~Object();
    // Stops the object's activity before it is deleted (queues purge, DPCs
    // and work items are cancelled or waited for, targets stop).
    virtual void dispose() {}
};

// ---- Handles ----------------------------------------------------------------
// A handle is the object's address with the object's generation in the top
// 16 bits, which user-mode addresses leave clear.
static_assert(sizeof(void*) == 8, "handles carry a generation in the top bits of a 64-bit address");
constexpr int kGenerationShift = 48;
constexpr uintptr_t kAddressMask = (uintptr_t(1) << kGenerationShift) - 1;

inline void* handleOf(const Object* object) {
    if (object == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(object) | uintptr_t(object->generation)
                                                                             << kGenerationShift);
}
template <typename Handle> Handle handleAs(const Object* object) {
    return static_cast<Handle>(handleOf(object));
}

// The object a handle names, or null when it names none (never an object, an
// object gone, or an earlier life of a reused record). Reports nothing.
inline Object* objectOf(const void* handle) {
    auto* object = reinterpret_cast<Object*>(reinterpret_cast<uintptr_t>(handle) & kAddressMask);
    if (object == nullptr || object->magic != Object::kMagic ||
        object->generation != uint16_t(reinterpret_cast<uintptr_t>(handle) >> kGenerationShift))
        return nullptr;
    return object;
}

// The verifier's messages are built only when there is something to report.
[[gnu::cold, gnu::noinline]] void reportInvalidHandle(const void* handle, const char* api);
[[gnu::cold, gnu::noinline]] void reportWrongKind(const Object* object, Kind expected, const char* api);

// Validates a handle; reports and returns null when it is not an object of this kind.
inline Object* checkHandle(void* handle, Kind kind, const char* api) {
    Object* object = objectOf(handle);
    if (object == nullptr) {
        reportInvalidHandle(handle, api);
        return nullptr;
    }
    if (object->kind != kind && !(kind == Kind::IoTarget && object->kind == Kind::UsbPipe)) {
        reportWrongKind(object, kind, api);
        return nullptr;
    }
    return object;
}
// Validates a handle of any kind; reports and returns null when it names no object.
inline Object* checkAnyHandle(void* handle, const char* api) {
    Object* object = objectOf(handle);
    if (object == nullptr)
        reportInvalidHandle(handle, api);
    return object;
}
template <typename T> T* as(void* handle, Kind kind, const char* api) {
    return static_cast<T*>(checkHandle(handle, kind, api));
}

// Applies attributes (context, callbacks, parent) to a new object; `parent`
// is the default parent when the attributes name none. Returns the status.
NTSTATUS initObject(Object* object, PWDF_OBJECT_ATTRIBUTES attributes, Object* defaultParent, Driver* driver);
void addRef(Object* object);
void release(Object* object);
void deleteObject(Object* object);
// The driver's objects parented to `parent`, oldest first (under the tree lock).
std::vector<Object*> childrenOf(Object* parent);

// ---- Records the framework reuses ---------------------------------------------
// A lookaside list of the records of one type. A freed record is destroyed
// (its magic cleared) but its storage kept; a later allocation constructs the
// next object there, one generation on, so that a handle to the old object is
// still refused. A record that has had every generation a handle can name is
// retired, its storage kept and never used again: a further life would
// answer to the handle of its first.
template <typename T> class Lookaside {
  public:
    T* allocate() {
        Free free{nullptr, 0};
        {
            std::lock_guard<SpinMutex> guard(mutex_);
            if (!free_.empty()) {
                free = free_.back();
                free_.pop_back();
            }
        }
        if (free.storage == nullptr)
            free.storage = ::operator new(sizeof(T));
        KMDF_UNPOISON(free.storage, sizeof(T));
        T* record = new (free.storage) T();
        record->generation = free.generation;
        return record;
    }
    void free(T* record) {
        const Free free{record, uint16_t(record->generation + 1)};
        const Kind kind = record->kind;
        record->~T();
        std::lock_guard<SpinMutex> guard(mutex_);
        if (free.generation == 0) {
            // Retired: a plain object that is no object (its magic cleared)
            // stays there for the handles to it.
            Object* tombstone = new (record) Object(kind, false);
            tombstone->magic = 0;
            retired_.push_back(tombstone);
        } else {
            free_.push_back(free);
        }
    }

  private:
    struct Free {
        void* storage;
        uint16_t generation;
    };
    SpinMutex mutex_;
    std::vector<Free> free_;
    std::vector<Object*> retired_;
};

// ---- Pool -------------------------------------------------------------------
// Each block carries a small header (tag, size, state) before it, as the
// kernel's pool does; the live blocks are counted, and the bytes per tag kept
// in a table, without a lock.
void* poolAllocate(size_t bytes, uint32_t tag, bool paged, bool zeroed = true);
void poolFree(void* pointer, uint32_t tag, bool checkTag);
// The IRQL checks of an allocation: false (reported) when it may not happen.
[[gnu::cold, gnu::noinline]] bool reportPoolIrql(bool paged);
inline bool poolAllowed(bool paged) {
    return currentIrql() <= (paged ? APC_LEVEL : DISPATCH_LEVEL) || reportPoolIrql(paged);
}
// Counts a buffer the framework keeps in its own records among the pool's
// blocks (bytes > 0) or takes it out of them (bytes < 0).
void poolCount(uint32_t tag, int64_t bytes);

// ---- Concrete objects -------------------------------------------------------
struct Request;
struct Memory : Object {
    // A small buffer lives in the record itself, as the framework keeps a
    // small buffer with its memory object.
    static constexpr size_t kRoom = 64;

    Memory() : Object(Kind::Memory) {}
    // A request's memory object, part of the request's record.
    explicit Memory(Request* owner) : Object(Kind::Memory, false), request(owner) { frameworkOwned = true; }
    ~Memory() override;
    // Gives the object a buffer of its own with the pool tag (in its room
    // when it fits, else a pool block). False when there is none to have.
    bool allocateBuffer(size_t bytes, uint32_t tag, bool paged, bool zeroed);

    void* buffer = nullptr;
    size_t size = 0;
    uint32_t tag = 0;
    bool ownsBuffer = false;
    Request* request = nullptr; // the request whose buffer it describes, if any
    alignas(16) unsigned char room[kRoom];
};
// A new memory object from the framework's records, and the return of one
// whose last reference is gone.
Memory* newMemory();
void freeMemory(Memory* memory);

struct Collection : Object {
    Collection() : Object(Kind::Collection) {}
    void dispose() override;
    std::vector<Object*> items; // not locked: the driver serializes access
};

struct SpinLock : Object {
    SpinLock() : Object(Kind::SpinLock) {}
    SpinMutex mutex;
    std::atomic<const void*> owner{nullptr}; // thisThread() of the holder
    KIRQL savedIrql = PASSIVE_LEVEL;
};

struct Deferred : Object { // a DPC or a work item
    explicit Deferred(Kind k) : Object(k) {}
    void dispose() override;
    PFN_WDF_DPC dpcFunction = nullptr;
    PFN_WDF_WORKITEM workFunction = nullptr;
    std::function<void()> internal; // a work item of the framework's own, run at PASSIVE_LEVEL
    bool queued = false;            // guarded by the scheduler
    int running = 0;                // runs in progress, on any threads; guarded by the scheduler
    Deferred* prevQueued = nullptr; // its place in the scheduler's queue (scheduler)
    Deferred* nextQueued = nullptr;
    void* queuedHere = nullptr; // the queue of the thread that runs it, when queued on its own thread
};
bool schedule(Deferred* item);
// Removes a queued item and, with `wait`, waits for a running one (unless it
// runs on this thread). True when it removed a queued run.
bool unschedule(Deferred* item, bool wait);
// Waits until the item's queued run and any run under way have ended.
void flush(Deferred* item);
// Whether the item's callback is running on the calling thread.
bool runsOnThisThread(Deferred* item);

struct Device;
struct Queue;

// Request records are the framework's own and are reused: a completed
// request is kept, poisoned, for a while (a late use is reported as such),
// then its record serves a later request under a new generation.
struct Request : Object {
    Request() : Object(Kind::Request, false), inputMemory(this), outputMemory(this) {}
    ~Request() override;
    enum class State { InQueue, DriverOwned, Sent, Completed };
    IRP irp{};
    Device* device = nullptr;
    Queue* queue = nullptr; // the queue that holds or presented it (referenced)
    State state = State::DriverOwned;
    bool forgotten = false; // sent with send-and-forget
    bool formatted = false; // its next stack location was formatted
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR information = 0;
    // The memory objects over its buffers, refused once it is completed.
    Memory inputMemory;
    Memory outputMemory;
    standin::IoCompletion done;                // the sender's completion
    std::shared_ptr<standin::IoCancel> cancel; // the sender's cancellation, if it may cancel
    PFN_WDF_REQUEST_COMPLETION_ROUTINE completionRoutine = nullptr;
    WDFCONTEXT completionContext = nullptr;
    // Its place among the live requests, or among the completed ones kept
    // for the verifier (records lock).
    Request* prev = nullptr;
    Request* next = nullptr;
    bool kept = false;
};
Request* newRequest(Device* device, uint8_t major, uint32_t code, void* type3Input, size_t inputLength,
                    void* userBuffer, size_t outputLength, standin::IoCompletion done,
                    std::shared_ptr<standin::IoCancel> cancel = nullptr);
[[gnu::cold, gnu::noinline]] void reportCompletedUse(const char* api, bool memory);
// Validates a request handle; reports and returns null for an invalid handle
// and for a request that has been completed (it belongs to its sender again).
inline Request* usableRequest(void* handle, const char* api) {
    auto* request = as<Request>(handle, Kind::Request, api);
    if (request != nullptr && request->state == Request::State::Completed) {
        reportCompletedUse(api, false);
        return nullptr;
    }
    return request;
}
// Validates a memory handle; reports and returns null for an invalid one and
// for the memory of a request that has been completed.
inline Memory* usableMemory(void* handle, const char* api) {
    auto* memory = as<Memory>(handle, Kind::Memory, api);
    if (memory != nullptr && memory->request != nullptr &&
        memory->request->state == Request::State::Completed) {
        reportCompletedUse(api, true);
        return nullptr;
    }
    return memory;
}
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
    SpinMutex mutex;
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
    bool running = false; // the target is started
    bool failing = false; // a read failed: the readers are stopped until the recovery restarts them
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
extern Counters liveCounters;
inline Counters& counters() {
    return liveCounters;
}
// Live requests, for the verifier at unload.
void forEachLiveRequest(const std::function<void(Request*)>& fn);
// Returns a request record whose last reference is gone to the free records.
void recycleRequest(Request* request);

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
