// The runtime's core: IRQL tracking, the verifier, failure injection, the
// object tree with typed contexts, pool, memory objects, collections, spin
// locks, DPCs and work items.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace kmdf {
namespace detail {

// ---- IRQL -------------------------------------------------------------------
namespace {
thread_local KIRQL tlsIrql = PASSIVE_LEVEL;
thread_local Driver* tlsDriver = nullptr;
} // namespace

KIRQL currentIrql() { return tlsIrql; }
void setIrql(KIRQL irql) { tlsIrql = irql; }
Driver* currentDriver() { return tlsDriver; }

CallbackScope::CallbackScope(Driver* driver, KIRQL irql, const char* what)
    : savedDriver_(tlsDriver), savedIrql_(tlsIrql), irql_(irql), what_(what)
{
    tlsDriver = driver;
    tlsIrql = irql;
}

CallbackScope::~CallbackScope()
{
    if (tlsIrql != irql_)
        report(std::string(what_) + " returned at IRQL " + std::to_string(tlsIrql) + " instead of " +
               std::to_string(irql_) + " (a spin lock still held?)");
    tlsIrql = savedIrql_;
    tlsDriver = savedDriver_;
}

// ---- Verifier -----------------------------------------------------------------
namespace {
std::mutex verifierMutex;
VerifierHandler verifierHandler;
std::atomic<size_t> verifierReports{0};
} // namespace

void report(const std::string& message)
{
    verifierReports++;
    VerifierHandler handler;
    {
        std::lock_guard<std::mutex> guard(verifierMutex);
        handler = verifierHandler;
    }
    if (handler) {
        handler("driver verifier: " + message);
        return;
    }
    std::fprintf(stderr, "driver verifier: %s\n", message.c_str());
    std::abort();
}

// ---- Failure injection ------------------------------------------------------
namespace {
std::mutex faultMutex;
uint64_t faultTarget = 0;
uint64_t faultCalls = 0;
bool faultFired = false;
} // namespace

bool injectFailure()
{
    std::lock_guard<std::mutex> guard(faultMutex);
    if (faultTarget == 0)
        return false;
    ++faultCalls;
    if (faultCalls == faultTarget) {
        faultFired = true;
        return true;
    }
    return false;
}

// ---- Objects ------------------------------------------------------------------
namespace {
std::recursive_mutex treeMutex;
} // namespace

Counters& counters()
{
    static Counters c;
    return c;
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Driver: return "WDFDRIVER";
    case Kind::Device: return "WDFDEVICE";
    case Kind::Queue: return "WDFQUEUE";
    case Kind::Request: return "WDFREQUEST";
    case Kind::Memory: return "WDFMEMORY";
    case Kind::Collection: return "WDFCOLLECTION";
    case Kind::SpinLock: return "WDFSPINLOCK";
    case Kind::Dpc: return "WDFDPC";
    case Kind::WorkItem: return "WDFWORKITEM";
    case Kind::IoTarget: return "WDFIOTARGET";
    case Kind::UsbDevice: return "WDFUSBDEVICE";
    case Kind::UsbInterface: return "WDFUSBINTERFACE";
    case Kind::UsbPipe: return "WDFUSBPIPE";
    }
    return "object";
}

Object::Object(Kind k) : kind(k) { counters().liveObjects++; }

Object::~Object()
{
    magic = 0xDEADDEAD;
    ::operator delete(context);
    if (counted)
        counters().liveObjects--;
}

NTSTATUS initObject(Object* object, PWDF_OBJECT_ATTRIBUTES attributes, Object* defaultParent, Driver* driver)
{
    object->driver = driver;
    Object* parent = defaultParent;
    if (attributes != nullptr) {
        if (attributes->Size != sizeof(WDF_OBJECT_ATTRIBUTES)) {
            report("object attributes with a wrong Size (not initialised with WDF_OBJECT_ATTRIBUTES_INIT?)");
            return STATUS_INVALID_PARAMETER;
        }
        if (attributes->ParentObject != nullptr) {
            parent = static_cast<Object*>(attributes->ParentObject);
            if (parent->magic != Object::kMagic) {
                report("object attributes name an invalid parent object");
                return STATUS_INVALID_PARAMETER;
            }
        }
        object->cleanup = attributes->EvtCleanupCallback;
        object->destroy = attributes->EvtDestroyCallback;
        if (attributes->ContextTypeInfo != nullptr) {
            PCWDF_OBJECT_CONTEXT_TYPE_INFO type = attributes->ContextTypeInfo->UniqueType;
            size_t size = attributes->ContextSizeOverride > type->ContextSize ? attributes->ContextSizeOverride
                                                                              : type->ContextSize;
            // Contexts are zeroed, with the alignment of a pointer-sized field at least.
            object->context = ::operator new(size == 0 ? 1 : size);
            std::memset(object->context, 0, size == 0 ? 1 : size);
            object->contextType = type;
        }
    }
    if (parent != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(treeMutex);
        if (parent->deleted) {
            report(std::string("a new object's parent ") + kindName(parent->kind) + " has been deleted");
            return STATUS_INVALID_DEVICE_STATE;
        }
        object->parent = parent;
        parent->children.push_back(object);
    }
    return STATUS_SUCCESS;
}

void addRef(Object* object) { object->refs.fetch_add(1); }

void release(Object* object)
{
    if (object->refs.fetch_sub(1) == 1) {
        if (object->destroy != nullptr) {
            CallbackScope scope(object->driver, PASSIVE_LEVEL, "EvtDestroyCallback");
            object->destroy(object);
        }
        delete object;
    }
}

namespace {
// Post-order: children (newest first) before their parent.
void collectSubtree(Object* object, std::vector<Object*>& out)
{
    object->deleted = true;
    for (auto it = object->children.rbegin(); it != object->children.rend(); ++it) {
        (*it)->deletedWithParent = true;
        collectSubtree(*it, out);
    }
    object->children.clear();
    out.push_back(object);
}
} // namespace

void deleteObject(Object* object)
{
    std::vector<Object*> doomed;
    bool alreadyDeleted = false;
    bool deletedWithParent = false;
    {
        std::lock_guard<std::recursive_mutex> guard(treeMutex);
        alreadyDeleted = object->deleted;
        deletedWithParent = object->deletedWithParent;
        if (!alreadyDeleted) {
            if (object->parent != nullptr) {
                auto& siblings = object->parent->children;
                siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
                object->parent = nullptr;
            }
            collectSubtree(object, doomed);
        }
    }
    if (alreadyDeleted) {
        // A work item or DPC may delete itself in its callback while its
        // parent's deletion waits for that callback: the parent's deletion
        // frees it, as the framework does. (The scheduler's lock is taken
        // outside the tree lock, in the scheduler's own order.)
        const bool deferred = object->kind == Kind::Dpc || object->kind == Kind::WorkItem;
        if (deletedWithParent && deferred && runsOnThisThread(static_cast<Deferred*>(object)))
            return;
        report(std::string("WdfObjectDelete on a ") + kindName(object->kind) + " already deleted");
        return;
    }
    // Object by object, children before their parent: the framework's own
    // teardown (a DPC or work item is cancelled or waited for, a queue purges
    // its requests, a pipe stops its readers), then the cleanup callback. A
    // DPC still running meanwhile may see its younger siblings gone, as it
    // would on Windows. Destroy callbacks come when the references are gone.
    for (Object* o : doomed) {
        o->dispose();
        if (o->cleanup != nullptr) {
            CallbackScope scope(o->driver, PASSIVE_LEVEL, "EvtCleanupCallback");
            o->cleanup(o);
        }
    }
    for (Object* o : doomed)
        release(o);
}

Object* checkHandle(void* handle, Kind kind, const char* api)
{
    auto* object = static_cast<Object*>(handle);
    if (object == nullptr || object->magic != Object::kMagic) {
        report(std::string(api) + ": invalid handle");
        return nullptr;
    }
    if (object->kind != kind && !(kind == Kind::IoTarget && object->kind == Kind::UsbPipe)) {
        report(std::string(api) + ": a " + kindName(object->kind) + " where a " + kindName(kind) + " is expected");
        return nullptr;
    }
    return object;
}

// ---- Pool ---------------------------------------------------------------------
namespace {
struct PoolBlock {
    size_t bytes;
    uint32_t tag;
};
std::mutex poolMutex;
std::unordered_map<void*, PoolBlock>& poolBlocks()
{
    static std::unordered_map<void*, PoolBlock> blocks;
    return blocks;
}
} // namespace

void* poolAllocate(size_t bytes, uint32_t tag, bool paged)
{
    if (paged && currentIrql() > APC_LEVEL) {
        report("paged pool allocated at IRQL " + std::to_string(currentIrql()));
        return nullptr;
    }
    if (currentIrql() > DISPATCH_LEVEL) {
        report("pool allocated above DISPATCH_LEVEL");
        return nullptr;
    }
    void* p = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (p == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(poolMutex);
    poolBlocks()[p] = PoolBlock{bytes, tag};
    return p;
}

void poolFree(void* pointer, uint32_t tag, bool checkTag)
{
    if (pointer == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(poolMutex);
        auto it = poolBlocks().find(pointer);
        if (it == poolBlocks().end()) {
            report("pool block freed twice or never allocated");
            return;
        }
        if (checkTag && it->second.tag != tag)
            report("pool block freed with a tag other than its own");
        poolBlocks().erase(it);
    }
    std::free(pointer);
}

// ---- Memory and collections -------------------------------------------------
Memory::~Memory()
{
    if (ownsBuffer)
        poolFree(buffer, tag, true);
}

void Collection::dispose()
{
    std::vector<Object*> held;
    held.swap(items);
    for (Object* o : held)
        release(o);
}

// ---- Scheduler ------------------------------------------------------------------
namespace {
// The DPCs and work items running on this thread, innermost last.
thread_local std::vector<Deferred*> tlsRunning;

struct Scheduler {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Deferred*> dpcs;
    std::deque<Deferred*> work;
    int running = 0;
    Dispatch mode = Dispatch::Manual;
    DispatchThreads counts;
    bool stopping = false;
    std::vector<std::thread> threads;

    ~Scheduler() { stopThreads(); }

    void stopThreads()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        cv.notify_all();
        for (auto& t : threads)
            if (t.joinable())
                t.join();
        threads.clear();
        std::lock_guard<std::mutex> guard(mutex);
        stopping = false;
    }

    // Runs one item taken from `queue`; the lock is held on entry and on
    // return. The item may be queued again while it runs, and then run again
    // at once on another thread.
    void runOne(std::unique_lock<std::mutex>& lock, std::deque<Deferred*>& queue)
    {
        Deferred* item = queue.front();
        queue.pop_front();
        item->queued = false;
        item->running++;
        running++;
        lock.unlock();
        tlsRunning.push_back(item);
        if (item->internal) {
            CallbackScope scope(item->driver, PASSIVE_LEVEL, "framework work item");
            item->internal();
        } else if (item->kind == Kind::Dpc) {
            CallbackScope scope(item->driver, DISPATCH_LEVEL, "EvtDpcFunc");
            item->dpcFunction(reinterpret_cast<WDFDPC>(item));
        } else {
            CallbackScope scope(item->driver, PASSIVE_LEVEL, "EvtWorkItemFunc");
            item->workFunction(reinterpret_cast<WDFWORKITEM>(item));
        }
        tlsRunning.pop_back();
        lock.lock();
        item->running--;
        cv.notify_all();
        lock.unlock();
        release(item); // the reference the queue held
        // Idle only once that reference is gone: whoever waits for idle may
        // count the objects left.
        lock.lock();
        running--;
        cv.notify_all();
    }

    void threadLoop(bool dpc)
    {
        std::unique_lock<std::mutex> lock(mutex);
        auto& queue = dpc ? dpcs : work;
        for (;;) {
            cv.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty())
                return; // stopping
            runOne(lock, queue);
        }
    }

    // The lock is held.
    void startThreads()
    {
        for (unsigned i = 0; i < counts.dpcThreads; ++i)
            threads.emplace_back([this] { threadLoop(true); });
        for (unsigned i = 0; i < counts.workerThreads; ++i)
            threads.emplace_back([this] { threadLoop(false); });
    }
};

Scheduler& scheduler()
{
    static Scheduler s;
    return s;
}

size_t runsHere(Deferred* item) { return static_cast<size_t>(std::count(tlsRunning.begin(), tlsRunning.end(), item)); }
} // namespace

bool schedule(Deferred* item)
{
    Scheduler& s = scheduler();
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        {
            std::lock_guard<std::recursive_mutex> tree(treeMutex);
            if (item->deleted)
                return false;
        }
        if (item->queued)
            return false;
        item->queued = true;
        addRef(item);
        (item->kind == Kind::Dpc ? s.dpcs : s.work).push_back(item);
    }
    s.cv.notify_all();
    return true;
}

bool runsOnThisThread(Deferred* item) { return runsHere(item) > 0; }

void unschedule(Deferred* item)
{
    Scheduler& s = scheduler();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (item->queued) {
        auto& queue = item->kind == Kind::Dpc ? s.dpcs : s.work;
        queue.erase(std::remove(queue.begin(), queue.end(), item), queue.end());
        item->queued = false;
        lock.unlock();
        release(item);
        lock.lock();
    }
    // Waits for every run on other threads; one on this thread (an item
    // deleted by its own callback) goes when its callback returns.
    const int here = static_cast<int>(runsHere(item));
    s.cv.wait(lock, [&] { return item->running <= here; });
}

void Deferred::dispose() { unschedule(this); }

} // namespace detail

// ---- Public runtime API ----------------------------------------------------------
using namespace detail;

void setVerifierHandler(VerifierHandler handler)
{
    std::lock_guard<std::mutex> guard(verifierMutex);
    verifierHandler = std::move(handler);
}

size_t verifierReportCount() { return verifierReports.load(); }

void failNthCall(uint64_t n)
{
    std::lock_guard<std::mutex> guard(faultMutex);
    faultTarget = n;
    faultCalls = 0;
    faultFired = false;
}

bool injectedFailureHappened()
{
    std::lock_guard<std::mutex> guard(faultMutex);
    return faultFired;
}

uint64_t injectableCallsSinceArmed()
{
    std::lock_guard<std::mutex> guard(faultMutex);
    return faultCalls;
}

void setDispatch(Dispatch mode, DispatchThreads threads)
{
    Scheduler& s = scheduler();
    if (threads.dpcThreads == 0)
        threads.dpcThreads = 1;
    if (threads.workerThreads == 0)
        threads.workerThreads = 1;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        if (s.mode == mode && (mode == Dispatch::Manual || (s.counts.dpcThreads == threads.dpcThreads &&
                                                            s.counts.workerThreads == threads.workerThreads)))
            return;
    }
    s.stopThreads();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.mode = mode;
    s.counts = threads;
    if (mode == Dispatch::Threads)
        s.startThreads();
}

Dispatch dispatchMode()
{
    Scheduler& s = scheduler();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.mode;
}

size_t pump()
{
    Scheduler& s = scheduler();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.mode != Dispatch::Manual)
        return 0;
    size_t ran = 0;
    for (;;) {
        if (!s.dpcs.empty()) {
            s.runOne(lock, s.dpcs);
        } else if (!s.work.empty()) {
            s.runOne(lock, s.work);
        } else {
            return ran;
        }
        ++ran;
    }
}

void waitIdle()
{
    Scheduler& s = scheduler();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.cv.wait(lock, [&] { return s.dpcs.empty() && s.work.empty() && s.running == 0; });
}

size_t liveObjectCount() { return counters().liveObjects.load(); }
size_t liveRequestCount() { return counters().liveRequests.load(); }
size_t usbTargetDevicesCreated() { return counters().usbTargetsCreated.load(); }

size_t livePoolAllocationCount()
{
    std::lock_guard<std::mutex> guard(poolMutex);
    return poolBlocks().size();
}

size_t livePoolBytesWithTag(uint32_t tag)
{
    std::lock_guard<std::mutex> guard(poolMutex);
    size_t total = 0;
    for (const auto& [p, block] : poolBlocks())
        if (block.tag == tag)
            total += block.bytes;
    return total;
}

} // namespace kmdf

// ---- Kernel and framework entry points ---------------------------------------------
using namespace kmdf::detail;

extern "C" {

KIRQL KeGetCurrentIrql(void) { return currentIrql(); }

void KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql)
{
    if (NewIrql < currentIrql())
        report("KeRaiseIrql to a lower IRQL");
    *OldIrql = currentIrql();
    setIrql(NewIrql);
}

void KeLowerIrql(KIRQL NewIrql)
{
    if (NewIrql > currentIrql())
        report("KeLowerIrql to a higher IRQL");
    setIrql(NewIrql);
}

PVOID ExAllocatePool2(POOL_FLAGS Flags, SIZE_T NumberOfBytes, ULONG Tag)
{
    if (injectFailure())
        return nullptr;
    return poolAllocate(NumberOfBytes, Tag, (Flags & POOL_FLAG_PAGED) != 0);
}

void ExFreePoolWithTag(PVOID P, ULONG Tag) { poolFree(P, Tag, true); }

PVOID WdfObjectGetTypedContextWorker(WDFOBJECT Handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO TypeInfo)
{
    auto* object = static_cast<Object*>(Handle);
    if (object == nullptr || object->magic != Object::kMagic) {
        report("context asked of an invalid handle");
        return nullptr;
    }
    if (object->contextType != TypeInfo) {
        report(std::string("a ") + kindName(object->kind) + " has no context of type " +
               (TypeInfo != nullptr && TypeInfo->ContextName != nullptr ? TypeInfo->ContextName : "?"));
        return nullptr;
    }
    return object->context;
}

void WdfObjectDelete(WDFOBJECT Object)
{
    auto* object = static_cast<kmdf::detail::Object*>(Object);
    if (object == nullptr || object->magic != kmdf::detail::Object::kMagic) {
        report("WdfObjectDelete: invalid handle");
        return;
    }
    switch (object->kind) {
    case Kind::Device:
    case Kind::Driver:
    case Kind::Request:
    case Kind::UsbInterface:
    case Kind::UsbPipe:
    case Kind::IoTarget:
        if (object->frameworkOwned || object->kind == Kind::Device || object->kind == Kind::Request ||
            object->kind == Kind::Driver) {
            report(std::string("WdfObjectDelete on a ") + kindName(object->kind) + " that the framework owns");
            return;
        }
        break;
    default:
        break;
    }
    deleteObject(object);
}

void WdfObjectReference(WDFOBJECT Handle)
{
    auto* object = static_cast<Object*>(Handle);
    if (object == nullptr || object->magic != Object::kMagic) {
        report("WdfObjectReference: invalid handle");
        return;
    }
    addRef(object);
}

void WdfObjectDereference(WDFOBJECT Handle)
{
    auto* object = static_cast<Object*>(Handle);
    if (object == nullptr || object->magic != Object::kMagic) {
        report("WdfObjectDereference: invalid handle");
        return;
    }
    release(object);
}

NTSTATUS WdfMemoryCreate(PWDF_OBJECT_ATTRIBUTES Attributes, POOL_TYPE PoolType, ULONG PoolTag, size_t BufferSize,
                         WDFMEMORY* Memory, PVOID* Buffer)
{
    *Memory = nullptr;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    if (BufferSize == 0)
        return STATUS_INVALID_PARAMETER;
    void* block = poolAllocate(BufferSize, PoolTag, PoolType == PagedPool);
    if (block == nullptr)
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* memory = new kmdf::detail::Memory();
    memory->buffer = block;
    memory->size = BufferSize;
    memory->tag = PoolTag;
    memory->ownsBuffer = true;
    NTSTATUS status = initObject(memory, Attributes, currentDriver(), currentDriver());
    if (!NT_SUCCESS(status)) {
        release(memory);
        return status;
    }
    *Memory = reinterpret_cast<WDFMEMORY>(memory);
    if (Buffer != nullptr)
        *Buffer = block;
    return STATUS_SUCCESS;
}

PVOID WdfMemoryGetBuffer(WDFMEMORY Memory, size_t* BufferSize)
{
    auto* memory = usableMemory(Memory, "WdfMemoryGetBuffer");
    if (memory == nullptr)
        return nullptr;
    if (BufferSize != nullptr)
        *BufferSize = memory->size;
    return memory->buffer;
}

NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY DestinationMemory, size_t DestinationOffset, PVOID Buffer,
                                 size_t NumBytesToCopyFrom)
{
    auto* memory = usableMemory(DestinationMemory, "WdfMemoryCopyFromBuffer");
    if (memory == nullptr || Buffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (DestinationOffset > memory->size || NumBytesToCopyFrom > memory->size - DestinationOffset)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(static_cast<uint8_t*>(memory->buffer) + DestinationOffset, Buffer, NumBytesToCopyFrom);
    return STATUS_SUCCESS;
}

NTSTATUS WdfMemoryCopyToBuffer(WDFMEMORY SourceMemory, size_t SourceOffset, PVOID Buffer, size_t NumBytesToCopyTo)
{
    auto* memory = usableMemory(SourceMemory, "WdfMemoryCopyToBuffer");
    if (memory == nullptr || Buffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (SourceOffset > memory->size || NumBytesToCopyTo > memory->size - SourceOffset)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(Buffer, static_cast<uint8_t*>(memory->buffer) + SourceOffset, NumBytesToCopyTo);
    return STATUS_SUCCESS;
}

NTSTATUS WdfCollectionCreate(PWDF_OBJECT_ATTRIBUTES CollectionAttributes, WDFCOLLECTION* Collection)
{
    *Collection = nullptr;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* collection = new kmdf::detail::Collection();
    NTSTATUS status = initObject(collection, CollectionAttributes, currentDriver(), currentDriver());
    if (!NT_SUCCESS(status)) {
        release(collection);
        return status;
    }
    *Collection = reinterpret_cast<WDFCOLLECTION>(collection);
    return STATUS_SUCCESS;
}

ULONG WdfCollectionGetCount(WDFCOLLECTION Collection)
{
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionGetCount");
    return c == nullptr ? 0 : static_cast<ULONG>(c->items.size());
}

NTSTATUS WdfCollectionAdd(WDFCOLLECTION Collection, WDFOBJECT Object)
{
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionAdd");
    auto* item = static_cast<kmdf::detail::Object*>(Object);
    if (c == nullptr || item == nullptr || item->magic != kmdf::detail::Object::kMagic)
        return STATUS_INVALID_PARAMETER;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    addRef(item);
    c->items.push_back(item);
    return STATUS_SUCCESS;
}

void WdfCollectionRemove(WDFCOLLECTION Collection, WDFOBJECT Item)
{
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionRemove");
    if (c == nullptr)
        return;
    auto it = std::find(c->items.begin(), c->items.end(), static_cast<kmdf::detail::Object*>(Item));
    if (it == c->items.end()) {
        report("WdfCollectionRemove of an object the collection does not hold");
        return;
    }
    auto* item = *it;
    c->items.erase(it);
    release(item);
}

void WdfCollectionRemoveItem(WDFCOLLECTION Collection, ULONG Index)
{
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionRemoveItem");
    if (c == nullptr)
        return;
    if (Index >= c->items.size()) {
        report("WdfCollectionRemoveItem with an index out of range");
        return;
    }
    auto* item = c->items[Index];
    c->items.erase(c->items.begin() + Index);
    release(item);
}

WDFOBJECT WdfCollectionGetItem(WDFCOLLECTION Collection, ULONG Index)
{
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionGetItem");
    if (c == nullptr || Index >= c->items.size())
        return nullptr;
    return c->items[Index];
}

WDFOBJECT WdfCollectionGetFirstItem(WDFCOLLECTION Collection)
{
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionGetFirstItem");
    return c == nullptr || c->items.empty() ? nullptr : c->items.front();
}

WDFOBJECT WdfCollectionGetLastItem(WDFCOLLECTION Collection)
{
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionGetLastItem");
    return c == nullptr || c->items.empty() ? nullptr : c->items.back();
}

NTSTATUS WdfSpinLockCreate(PWDF_OBJECT_ATTRIBUTES SpinLockAttributes, WDFSPINLOCK* SpinLock)
{
    *SpinLock = nullptr;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* lock = new kmdf::detail::SpinLock();
    NTSTATUS status = initObject(lock, SpinLockAttributes, currentDriver(), currentDriver());
    if (!NT_SUCCESS(status)) {
        release(lock);
        return status;
    }
    *SpinLock = reinterpret_cast<WDFSPINLOCK>(lock);
    return STATUS_SUCCESS;
}

void WdfSpinLockAcquire(WDFSPINLOCK SpinLock)
{
    auto* lock = as<kmdf::detail::SpinLock>(SpinLock, Kind::SpinLock, "WdfSpinLockAcquire");
    if (lock == nullptr)
        return;
    if (lock->owner.load() == std::this_thread::get_id()) {
        report("WdfSpinLockAcquire: recursive acquisition of a spin lock this thread holds");
        return;
    }
    if (currentIrql() > DISPATCH_LEVEL)
        report("WdfSpinLockAcquire above DISPATCH_LEVEL");
    lock->mutex.lock();
    lock->owner.store(std::this_thread::get_id());
    lock->savedIrql = currentIrql();
    setIrql(DISPATCH_LEVEL);
}

void WdfSpinLockRelease(WDFSPINLOCK SpinLock)
{
    auto* lock = as<kmdf::detail::SpinLock>(SpinLock, Kind::SpinLock, "WdfSpinLockRelease");
    if (lock == nullptr)
        return;
    if (lock->owner.load() != std::this_thread::get_id()) {
        report("WdfSpinLockRelease of a spin lock this thread does not hold");
        return;
    }
    KIRQL restore = lock->savedIrql;
    lock->owner.store(std::thread::id());
    lock->mutex.unlock();
    setIrql(restore);
}

NTSTATUS WdfDpcCreate(PWDF_DPC_CONFIG Config, PWDF_OBJECT_ATTRIBUTES Attributes, WDFDPC* Dpc)
{
    *Dpc = nullptr;
    if (Attributes == nullptr || Attributes->ParentObject == nullptr) {
        report("WdfDpcCreate without a parent object");
        return STATUS_INVALID_PARAMETER;
    }
    if (Config == nullptr || Config->EvtDpcFunc == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* dpc = new Deferred(Kind::Dpc);
    dpc->dpcFunction = Config->EvtDpcFunc;
    NTSTATUS status = initObject(dpc, Attributes, nullptr, currentDriver());
    if (!NT_SUCCESS(status)) {
        release(dpc);
        return status;
    }
    *Dpc = reinterpret_cast<WDFDPC>(dpc);
    return STATUS_SUCCESS;
}

BOOLEAN WdfDpcEnqueue(WDFDPC Dpc)
{
    auto* dpc = as<Deferred>(Dpc, Kind::Dpc, "WdfDpcEnqueue");
    if (dpc == nullptr)
        return FALSE;
    return schedule(dpc) ? TRUE : FALSE;
}

BOOLEAN WdfDpcCancel(WDFDPC Dpc, BOOLEAN Wait)
{
    auto* dpc = as<Deferred>(Dpc, Kind::Dpc, "WdfDpcCancel");
    if (dpc == nullptr)
        return FALSE;
    if (Wait && currentIrql() != PASSIVE_LEVEL)
        report("WdfDpcCancel waits above PASSIVE_LEVEL");
    unschedule(dpc);
    return TRUE;
}

WDFOBJECT WdfDpcGetParentObject(WDFDPC Dpc)
{
    auto* dpc = as<Deferred>(Dpc, Kind::Dpc, "WdfDpcGetParentObject");
    return dpc == nullptr ? nullptr : dpc->parent;
}

NTSTATUS WdfWorkItemCreate(PWDF_WORKITEM_CONFIG Config, PWDF_OBJECT_ATTRIBUTES Attributes, WDFWORKITEM* WorkItem)
{
    *WorkItem = nullptr;
    if (Attributes == nullptr || Attributes->ParentObject == nullptr) {
        report("WdfWorkItemCreate without a parent object");
        return STATUS_INVALID_PARAMETER;
    }
    if (Config == nullptr || Config->EvtWorkItemFunc == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (currentIrql() > DISPATCH_LEVEL)
        report("WdfWorkItemCreate above DISPATCH_LEVEL");
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* item = new Deferred(Kind::WorkItem);
    item->workFunction = Config->EvtWorkItemFunc;
    NTSTATUS status = initObject(item, Attributes, nullptr, currentDriver());
    if (!NT_SUCCESS(status)) {
        release(item);
        return status;
    }
    *WorkItem = reinterpret_cast<WDFWORKITEM>(item);
    return STATUS_SUCCESS;
}

void WdfWorkItemEnqueue(WDFWORKITEM WorkItem)
{
    auto* item = as<Deferred>(WorkItem, Kind::WorkItem, "WdfWorkItemEnqueue");
    if (item != nullptr)
        schedule(item);
}

WDFOBJECT WdfWorkItemGetParentObject(WDFWORKITEM WorkItem)
{
    auto* item = as<Deferred>(WorkItem, Kind::WorkItem, "WdfWorkItemGetParentObject");
    return item == nullptr ? nullptr : item->parent;
}

void WdfWorkItemFlush(WDFWORKITEM WorkItem)
{
    auto* item = as<Deferred>(WorkItem, Kind::WorkItem, "WdfWorkItemFlush");
    if (item == nullptr)
        return;
    if (currentIrql() != PASSIVE_LEVEL)
        report("WdfWorkItemFlush waits above PASSIVE_LEVEL");
    if (runsOnThisThread(item)) {
        report("WdfWorkItemFlush from the work item's own callback");
        return;
    }
    // Manual dispatch: run what is queued; threads: wait for it.
    if (kmdf::dispatchMode() == kmdf::Dispatch::Manual)
        kmdf::pump();
    else
        kmdf::waitIdle();
}

} // extern "C"
