// The runtime's core: IRQL tracking, the verifier, failure injection, the
// object tree with typed contexts, pool, memory objects, collections, spin
// locks, DPCs and work items.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kmdf {
namespace detail {

// ---- IRQL -------------------------------------------------------------------
CallbackScope::CallbackScope(Driver* driver, KIRQL irql, const char* what)
    : savedDriver_(tlsDriver), savedIrql_(tlsIrql), irql_(irql), what_(what) {
    tlsDriver = driver;
    tlsIrql = irql;
    ++tlsCallbackDepth;
}

CallbackScope::~CallbackScope() {
    if (tlsIrql != irql_)
        report(std::string(what_) + " returned at IRQL " + std::to_string(tlsIrql) + " instead of " +
               std::to_string(irql_) + " (a spin lock still held?)");
    tlsDriver = savedDriver_;
    --tlsCallbackDepth;
    // Back below DISPATCH_LEVEL: the DPCs queued meanwhile run now.
    setIrql(savedIrql_);
}

// ---- Verifier -----------------------------------------------------------------
namespace {
std::mutex verifierMutex;
VerifierHandler verifierHandler;
std::atomic<size_t> verifierReports{0};
} // namespace

void report(const std::string& message) {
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
std::atomic<bool> failureInjectionArmed{false};

namespace {
std::mutex faultMutex;
uint64_t faultTarget = 0;
uint64_t faultCalls = 0;
bool faultFired = false;
} // namespace

bool injectArmedFailure() {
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
// Guards the parent and child links of every object.
SpinMutex treeMutex;
} // namespace

// Constant-initialized: objects may be created before any other static is.
Counters liveCounters;

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Driver:
        return "WDFDRIVER";
    case Kind::Device:
        return "WDFDEVICE";
    case Kind::Queue:
        return "WDFQUEUE";
    case Kind::Request:
        return "WDFREQUEST";
    case Kind::Memory:
        return "WDFMEMORY";
    case Kind::Collection:
        return "WDFCOLLECTION";
    case Kind::SpinLock:
        return "WDFSPINLOCK";
    case Kind::Dpc:
        return "WDFDPC";
    case Kind::WorkItem:
        return "WDFWORKITEM";
    case Kind::IoTarget:
        return "WDFIOTARGET";
    case Kind::UsbDevice:
        return "WDFUSBDEVICE";
    case Kind::UsbInterface:
        return "WDFUSBINTERFACE";
    case Kind::UsbPipe:
        return "WDFUSBPIPE";
    }
    return "object";
}

Object::Object(Kind k, bool countedAsLive) : kind(k), counted(countedAsLive) {
    if (counted)
        counters().liveObjects++;
}

Object::~Object() {
    magic = 0xDEADDEAD;
    if (context != nullptr)
        ::operator delete(context);
    if (counted)
        counters().liveObjects--;
}

NTSTATUS initObject(Object* object, PWDF_OBJECT_ATTRIBUTES attributes, Object* defaultParent,
                    Driver* driver) {
    object->driver = driver;
    Object* parent = defaultParent;
    if (attributes != nullptr) {
        if (attributes->Size != sizeof(WDF_OBJECT_ATTRIBUTES)) {
            report("object attributes with a wrong Size (not initialised with WDF_OBJECT_ATTRIBUTES_INIT?)");
            return STATUS_INVALID_PARAMETER;
        }
        if (attributes->ParentObject != nullptr) {
            parent = objectOf(attributes->ParentObject);
            if (parent == nullptr) {
                report("object attributes name an invalid parent object");
                return STATUS_INVALID_PARAMETER;
            }
        }
        object->cleanup = attributes->EvtCleanupCallback;
        object->destroy = attributes->EvtDestroyCallback;
        if (attributes->ContextTypeInfo != nullptr) {
            PCWDF_OBJECT_CONTEXT_TYPE_INFO type = attributes->ContextTypeInfo->UniqueType;
            size_t size = attributes->ContextSizeOverride > type->ContextSize
                              ? attributes->ContextSizeOverride
                              : type->ContextSize;
            // Contexts are zeroed, with the alignment of a pointer-sized field at least.
            object->context = ::operator new(size == 0 ? 1 : size);
            std::memset(object->context, 0, size == 0 ? 1 : size);
            object->contextType = type;
        }
    }
    if (parent != nullptr) {
        std::lock_guard<SpinMutex> guard(treeMutex);
        if (parent->deleted) {
            report(std::string("a new object's parent ") + kindName(parent->kind) + " has been deleted");
            return STATUS_INVALID_DEVICE_STATE;
        }
        object->parent = parent;
        object->prevSibling = parent->lastChild;
        if (parent->lastChild != nullptr)
            parent->lastChild->nextSibling = object;
        else
            parent->firstChild = object;
        parent->lastChild = object;
    }
    return STATUS_SUCCESS;
}

namespace {
// A request's memory objects live and die with the request: their
// references are the request's.
Object* referenceOwner(Object* object) {
    if (object->kind == Kind::Memory && static_cast<Memory*>(object)->request != nullptr)
        return static_cast<Memory*>(object)->request;
    return object;
}
} // namespace

void addRef(Object* object) {
    referenceOwner(object)->refs.fetch_add(1);
}

void release(Object* object) {
    object = referenceOwner(object);
    if (object->refs.fetch_sub(1) == 1) {
        if (object->destroy != nullptr) {
            CallbackScope scope(object->driver, PASSIVE_LEVEL, "EvtDestroyCallback");
            object->destroy(handleOf(object));
        }
        if (object->kind == Kind::Request) {
            // Until it is completed and no longer kept, the framework holds a reference.
            auto* request = static_cast<Request*>(object);
            if (request->state != Request::State::Completed || request->kept)
                report("a WDFREQUEST dereferenced more often than it was referenced");
            else
                recycleRequest(request);
        } else if (object->kind == Kind::Memory) {
            freeMemory(static_cast<Memory*>(object));
        } else {
            delete object;
        }
    }
}

namespace {
// Takes the object out of its parent's children (the tree lock is held).
void unlinkFromParent(Object* object) {
    Object* parent = object->parent;
    if (object->prevSibling != nullptr)
        object->prevSibling->nextSibling = object->nextSibling;
    else
        parent->firstChild = object->nextSibling;
    if (object->nextSibling != nullptr)
        object->nextSibling->prevSibling = object->prevSibling;
    else
        parent->lastChild = object->prevSibling;
    object->prevSibling = nullptr;
    object->nextSibling = nullptr;
    object->parent = nullptr;
}

// Appends the subtree to the doomed list in post-order: children (newest
// first) before their parent. The tree lock is held.
void collectSubtree(Object* object, Object**& tail) {
    object->deleted = true;
    for (Object* child = object->lastChild; child != nullptr; child = child->prevSibling) {
        child->deletedWithParent = true;
        collectSubtree(child, tail);
    }
    object->firstChild = nullptr;
    object->lastChild = nullptr;
    object->nextDoomed = nullptr;
    *tail = object;
    tail = &object->nextDoomed;
}
} // namespace

void deleteObject(Object* object) {
    Object* doomed = nullptr;
    bool alreadyDeleted = false;
    bool deletedWithParent = false;
    {
        std::lock_guard<SpinMutex> guard(treeMutex);
        alreadyDeleted = object->deleted;
        deletedWithParent = object->deletedWithParent;
        if (!alreadyDeleted) {
            if (object->parent != nullptr)
                unlinkFromParent(object);
            Object** tail = &doomed;
            collectSubtree(object, tail);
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
    for (Object* o = doomed; o != nullptr; o = o->nextDoomed) {
        o->dispose();
        if (o->cleanup != nullptr) {
            CallbackScope scope(o->driver, PASSIVE_LEVEL, "EvtCleanupCallback");
            o->cleanup(handleOf(o));
        }
    }
    for (Object* o = doomed; o != nullptr;) {
        Object* next = o->nextDoomed;
        release(o);
        o = next;
    }
}

std::vector<Object*> childrenOf(Object* parent) {
    std::vector<Object*> children;
    std::lock_guard<SpinMutex> guard(treeMutex);
    for (Object* child = parent->firstChild; child != nullptr; child = child->nextSibling)
        children.push_back(child);
    return children;
}

void reportInvalidHandle(const void* handle, const char* api) {
    auto* record = reinterpret_cast<const Object*>(reinterpret_cast<uintptr_t>(handle) & kAddressMask);
    if (record != nullptr && record->magic == Object::kMagic && record->kind == Kind::Request)
        report(std::string(api) + ": invalid handle (a request completed long ago, its record now reused)");
    else
        report(std::string(api) + ": invalid handle");
}

void reportWrongKind(const Object* object, Kind expected, const char* api) {
    report(std::string(api) + ": a " + kindName(object->kind) + " where a " + kindName(expected) +
           " is expected");
}

// ---- Pool ---------------------------------------------------------------------
namespace {
struct PoolHeader {
    uint32_t tag;
    uint32_t state; // kPoolBlockLive while allocated
    size_t bytes;
};
static_assert(sizeof(PoolHeader) == 16, "the header keeps the block's 16-byte alignment");
constexpr uint32_t kPoolBlockLive = 0x4C6F6F50; // "Pool"
constexpr uint32_t kPoolBlockFreed = 0x65657246;

// Bytes per tag, as the kernel's pool tracking keeps them: a fixed table of
// slots claimed once per tag, found from the tag's hash.
struct TagSlot {
    std::atomic<uint64_t> key{0}; // the tag, with bit 32 set once claimed
    std::atomic<int64_t> bytes{0};
};
constexpr size_t kTagSlots = 1024;
TagSlot tagSlots[kTagSlots];
std::atomic<size_t> livePoolBlocks{0};

TagSlot* tagSlot(uint32_t tag, bool claim) {
    const uint64_t key = tag | uint64_t(1) << 32;
    size_t i = (tag * 2654435761u) % kTagSlots;
    for (size_t n = 0; n < kTagSlots; ++n, i = (i + 1) % kTagSlots) {
        uint64_t found = tagSlots[i].key.load(std::memory_order_acquire);
        if (found == 0) {
            if (!claim)
                return nullptr;
            if (tagSlots[i].key.compare_exchange_strong(found, key))
                return &tagSlots[i];
        }
        if (found == key)
            return &tagSlots[i];
    }
    return nullptr;
}
} // namespace

bool reportPoolIrql(bool paged) {
    if (paged)
        report("paged pool allocated at IRQL " + std::to_string(currentIrql()));
    else
        report("pool allocated above DISPATCH_LEVEL");
    return false;
}

void poolCount(uint32_t tag, int64_t bytes) {
    if (bytes >= 0)
        livePoolBlocks.fetch_add(1, std::memory_order_relaxed);
    else
        livePoolBlocks.fetch_sub(1, std::memory_order_relaxed);
    TagSlot* slot = tagSlot(tag, true);
    if (slot == nullptr) {
        report("more pool tags in use than the pool tracks");
        return;
    }
    slot->bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void* poolAllocate(size_t bytes, uint32_t tag, bool paged, bool zeroed) {
    if (!poolAllowed(paged))
        return nullptr;
    const size_t total = sizeof(PoolHeader) + (bytes == 0 ? 1 : bytes);
    auto* header = static_cast<PoolHeader*>(zeroed ? std::calloc(1, total) : std::malloc(total));
    if (header == nullptr)
        return nullptr;
    header->tag = tag;
    header->state = kPoolBlockLive;
    header->bytes = bytes;
    poolCount(tag, static_cast<int64_t>(bytes));
    return header + 1;
}

void poolFree(void* pointer, uint32_t tag, bool checkTag) {
    if (pointer == nullptr)
        return;
    PoolHeader* header = static_cast<PoolHeader*>(pointer) - 1;
    if (header->state != kPoolBlockLive) {
        report("pool block freed twice or never allocated");
        return;
    }
    if (checkTag && header->tag != tag)
        report("pool block freed with a tag other than its own");
    header->state = kPoolBlockFreed;
    poolCount(header->tag, -static_cast<int64_t>(header->bytes));
    std::free(header);
}

// ---- Memory and collections -------------------------------------------------
namespace {
// Never destroyed: objects may still be deleted while the program's statics go.
Lookaside<Memory>& memoryRecords() {
    static auto* records = new Lookaside<Memory>();
    return *records;
}
} // namespace

Memory* newMemory() {
    return memoryRecords().allocate();
}
void freeMemory(Memory* memory) {
    memoryRecords().free(memory);
}

bool Memory::allocateBuffer(size_t bytes, uint32_t poolTag, bool paged, bool zeroed) {
    if (bytes > kRoom) {
        buffer = poolAllocate(bytes, poolTag, paged, zeroed);
        if (buffer == nullptr)
            return false;
    } else {
        if (!poolAllowed(paged))
            return false;
        buffer = room;
        if (zeroed)
            std::memset(room, 0, bytes);
        // What lies past the buffer is not the driver's.
        KMDF_POISON(room + bytes, kRoom - bytes);
        poolCount(poolTag, static_cast<int64_t>(bytes));
    }
    size = bytes;
    tag = poolTag;
    ownsBuffer = true;
    return true;
}

Memory::~Memory() {
    if (ownsBuffer && buffer == room)
        poolCount(tag, -static_cast<int64_t>(size));
    else if (ownsBuffer)
        poolFree(buffer, tag, true);
    // The buffer of a deleted object is no one's.
    KMDF_POISON(room, kRoom);
}

void Collection::dispose() {
    std::vector<Object*> held;
    held.swap(items);
    for (Object* o : held)
        release(o);
}

// ---- Scheduler ------------------------------------------------------------------
namespace {
// The DPCs and work items running on this thread, innermost last.
thread_local std::vector<Deferred*> tlsRunning;
// Whether this thread is one of the scheduler's DPC or worker threads.
thread_local bool tlsDispatchThread = false;

// A DPC or worker thread's own wake: an item queued wakes one idle thread,
// and nothing else wakes it.
struct IdleThread {
    std::condition_variable wake;
    bool woken = false; // guarded by the scheduler
};

// The DPCs, or the work items, waiting to run (oldest first), and the
// threads waiting for them.
struct Lane {
    Deferred* first = nullptr;
    Deferred* last = nullptr;
    std::vector<IdleThread*> idle;

    bool empty() const { return first == nullptr; }
    void push(Deferred* item) {
        item->prevQueued = last;
        item->nextQueued = nullptr;
        if (last != nullptr)
            last->nextQueued = item;
        else
            first = item;
        last = item;
    }
    void remove(Deferred* item) {
        if (item->prevQueued != nullptr)
            item->prevQueued->nextQueued = item->nextQueued;
        else
            first = item->nextQueued;
        if (item->nextQueued != nullptr)
            item->nextQueued->prevQueued = item->prevQueued;
        else
            last = item->prevQueued;
        item->prevQueued = nullptr;
        item->nextQueued = nullptr;
    }
    // Chooses an idle thread to wake, if there is one; the caller notifies it
    // once the scheduler's lock is released.
    IdleThread* takeIdle() {
        if (idle.empty())
            return nullptr;
        IdleThread* thread = idle.back();
        idle.pop_back();
        thread->woken = true;
        return thread;
    }
};

struct Scheduler {
    std::mutex mutex;
    Lane dpcs;
    Lane work;
    int running = 0;
    // Those that wait for runs to finish (unschedule, waitIdle) have their
    // own wake, notified only while one of them waits.
    std::condition_variable finished;
    int finishWaiters = 0;
    uint64_t wakeups = 0;
    Dispatch mode = Dispatch::Manual;
    DispatchThreads counts;
    bool stopping = false;
    std::vector<std::thread> threads;
    // One per thread, kept for the scheduler's life: a wake notified just
    // after its thread stopped still finds its record.
    std::vector<std::unique_ptr<IdleThread>> idleThreads;

    ~Scheduler() { stopThreads(); }

    Lane& laneOf(const Deferred* item) {
        if (item->queuedHere != nullptr)
            return *static_cast<Lane*>(item->queuedHere);
        return item->kind == Kind::Dpc ? dpcs : work;
    }

    void notifyFinished() {
        if (finishWaiters > 0)
            finished.notify_all();
    }
    template <typename Done> void waitForRuns(std::unique_lock<std::mutex>& lock, Done done) {
        ++finishWaiters;
        finished.wait(lock, done);
        --finishWaiters;
    }

    void stopThreads() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        for (auto& idle : idleThreads)
            idle->wake.notify_one();
        for (auto& t : threads)
            if (t.joinable())
                t.join();
        threads.clear();
        std::lock_guard<std::mutex> guard(mutex);
        dpcs.idle.clear();
        work.idle.clear();
        stopping = false;
    }

    // Runs the oldest item of `lane`; the lock is held on entry and on
    // return. The item may be queued again while it runs, and then run again
    // at once on another thread.
    void runOne(std::unique_lock<std::mutex>& lock, Lane& lane) {
        Deferred* item = lane.first;
        lane.remove(item);
        item->queued = false;
        item->queuedHere = nullptr;
        item->running++;
        running++;
        lock.unlock();
        tlsRunning.push_back(item);
        if (item->internal) {
            CallbackScope scope(item->driver, PASSIVE_LEVEL, "framework work item");
            item->internal();
        } else if (item->kind == Kind::Dpc) {
            CallbackScope scope(item->driver, DISPATCH_LEVEL, "EvtDpcFunc");
            item->dpcFunction(handleAs<WDFDPC>(item));
        } else {
            CallbackScope scope(item->driver, PASSIVE_LEVEL, "EvtWorkItemFunc");
            item->workFunction(handleAs<WDFWORKITEM>(item));
        }
        tlsRunning.pop_back();
        lock.lock();
        item->running--;
        notifyFinished();
        lock.unlock();
        release(item); // the reference the queue held
        // Idle only once that reference is gone: whoever waits for idle may
        // count the objects left.
        lock.lock();
        running--;
        notifyFinished();
    }

    void threadLoop(Lane& lane, IdleThread& self) {
        tlsDispatchThread = true;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (!lane.empty()) {
                runOne(lock, lane);
                continue;
            }
            if (stopping)
                return;
            lane.idle.push_back(&self);
            self.wake.wait(lock, [&] { return self.woken || stopping; });
            if (self.woken) {
                self.woken = false;
                ++wakeups;
            } else {
                lane.idle.erase(std::find(lane.idle.begin(), lane.idle.end(), &self));
            }
        }
    }

    // The lock is held.
    void startThreads() {
        const unsigned total = counts.dpcThreads + counts.workerThreads;
        while (idleThreads.size() < total)
            idleThreads.push_back(std::make_unique<IdleThread>());
        for (unsigned i = 0; i < total; ++i) {
            IdleThread* self = idleThreads[i].get();
            self->woken = false;
            Lane* lane = i < counts.dpcThreads ? &dpcs : &work;
            threads.emplace_back([this, lane, self] { threadLoop(*lane, *self); });
        }
    }

    // One more thread for `lane`, until the threads stop. The lock is held.
    void addThread(Lane& lane) {
        idleThreads.push_back(std::make_unique<IdleThread>());
        IdleThread* self = idleThreads.back().get();
        threads.emplace_back([this, &lane, self] { threadLoop(lane, *self); });
    }
};

Scheduler& scheduler() {
    static Scheduler s;
    return s;
}

// The DPCs queued on this thread (not a DPC thread) while it runs driver
// code: as a processor does with the DPCs queued on it, the thread runs them
// itself once it leaves driver code at PASSIVE_LEVEL, with no other thread
// woken. Each counts as running from its queueing, so that idle means they
// have run too.
thread_local Lane tlsQueuedHere;

size_t runsHere(Deferred* item) {
    return static_cast<size_t>(std::count(tlsRunning.begin(), tlsRunning.end(), item));
}
} // namespace

bool schedule(Deferred* item) {
    Scheduler& s = scheduler();
    IdleThread* wake = nullptr;
    bool here = false;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        if (item->deleted || item->queued)
            return false;
        item->queued = true;
        addRef(item);
        here = item->kind == Kind::Dpc && s.mode == Dispatch::Threads && !tlsDispatchThread &&
               tlsCallbackDepth > 0;
        if (here) {
            item->queuedHere = &tlsQueuedHere;
            tlsQueuedHere.push(item);
            tlsDpcsQueuedHere = true;
            s.running++;
        } else {
            Lane& lane = s.laneOf(item);
            lane.push(item);
            wake = lane.takeIdle();
        }
    }
    if (wake != nullptr)
        wake->wake.notify_one();
    // Queued below DISPATCH_LEVEL, a DPC interrupts the thread at once.
    if (here && currentIrql() < DISPATCH_LEVEL)
        runDpcsQueuedHere();
    return true;
}

void runDpcsQueuedHere() {
    // A DPC these runs queue (itself again, or another) runs after them, in
    // this loop: never nested in the end of the run that queued it.
    static thread_local bool running = false;
    if (running)
        return;
    running = true;
    Scheduler& s = scheduler();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!tlsQueuedHere.empty()) {
        s.runOne(lock, tlsQueuedHere);
        s.running--; // counted since its queueing
        s.notifyFinished();
    }
    tlsDpcsQueuedHere = false;
    running = false;
}

bool runsOnThisThread(Deferred* item) {
    return runsHere(item) > 0;
}

bool unschedule(Deferred* item, bool wait) {
    Scheduler& s = scheduler();
    std::unique_lock<std::mutex> lock(s.mutex);
    const bool removed = item->queued;
    if (removed) {
        if (item->queuedHere != nullptr)
            s.running--; // counted since its queueing
        s.laneOf(item).remove(item);
        item->queued = false;
        item->queuedHere = nullptr;
        s.notifyFinished();
        lock.unlock();
        release(item);
        lock.lock();
    }
    // Waits for every run on other threads; one on this thread (an item
    // deleted by its own callback) goes when its callback returns.
    const int here = static_cast<int>(runsHere(item));
    if (wait && item->running > here)
        s.waitForRuns(lock, [&] { return item->running <= here; });
    return removed;
}

void flush(Deferred* item) {
    Scheduler& s = scheduler();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.mode == Dispatch::Manual) {
        // Runs what was queued before it, and it.
        while (item->queued)
            s.runOne(lock, !s.dpcs.empty() ? s.dpcs : s.work);
        return;
    }
    if (!item->queued && item->running == 0)
        return;
    // A worker thread that waits for another item no longer takes work:
    // as the system's worker pool does, one more thread takes its place
    // while no idle one is left for the item.
    Lane& lane = s.laneOf(item);
    if (tlsDispatchThread && item->queued && lane.idle.empty() && !s.stopping)
        s.addThread(lane);
    s.waitForRuns(lock, [&] { return !item->queued && item->running == 0; });
}

void Deferred::dispose() {
    unschedule(this, true);
}

} // namespace detail

// ---- Public runtime API ----------------------------------------------------------
using namespace detail;

void setVerifierHandler(VerifierHandler handler) {
    std::lock_guard<std::mutex> guard(verifierMutex);
    verifierHandler = std::move(handler);
}

size_t verifierReportCount() {
    return verifierReports.load();
}

void failNthCall(uint64_t n) {
    std::lock_guard<std::mutex> guard(faultMutex);
    faultTarget = n;
    faultCalls = 0;
    faultFired = false;
    failureInjectionArmed.store(n != 0);
}

bool injectedFailureHappened() {
    std::lock_guard<std::mutex> guard(faultMutex);
    return faultFired;
}

uint64_t injectableCallsSinceArmed() {
    std::lock_guard<std::mutex> guard(faultMutex);
    return faultCalls;
}

void setDispatch(Dispatch mode, DispatchThreads threads) {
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

Dispatch dispatchMode() {
    Scheduler& s = scheduler();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.mode;
}

size_t pump() {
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

void waitIdle() {
    Scheduler& s = scheduler();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.waitForRuns(lock, [&] { return s.dpcs.empty() && s.work.empty() && s.running == 0; });
}

uint64_t dispatchThreadWakeups() {
    Scheduler& s = scheduler();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.wakeups;
}

unsigned idleDispatchThreads() {
    Scheduler& s = scheduler();
    std::lock_guard<std::mutex> guard(s.mutex);
    return static_cast<unsigned>(s.dpcs.idle.size() + s.work.idle.size());
}

size_t liveObjectCount() {
    return counters().liveObjects.load();
}
size_t liveRequestCount() {
    return counters().liveRequests.load();
}
size_t usbTargetDevicesCreated() {
    return counters().usbTargetsCreated.load();
}
size_t livePoolAllocationCount() {
    return livePoolBlocks.load();
}

size_t livePoolBytesWithTag(uint32_t tag) {
    const TagSlot* slot = tagSlot(tag, false);
    return slot == nullptr ? 0 : static_cast<size_t>(slot->bytes.load());
}

} // namespace kmdf

// ---- Kernel and framework entry points ---------------------------------------------
using namespace kmdf::detail;

extern "C" {

KIRQL KeGetCurrentIrql(void) {
    return currentIrql();
}

void KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql) {
    if (NewIrql < currentIrql())
        report("KeRaiseIrql to a lower IRQL");
    *OldIrql = currentIrql();
    setIrql(NewIrql);
}

void KeLowerIrql(KIRQL NewIrql) {
    if (NewIrql > currentIrql())
        report("KeLowerIrql to a higher IRQL");
    setIrql(NewIrql);
}

PVOID ExAllocatePool2(POOL_FLAGS Flags, SIZE_T NumberOfBytes, ULONG Tag) {
    if (injectFailure())
        return nullptr;
    return poolAllocate(NumberOfBytes, Tag, (Flags & POOL_FLAG_PAGED) != 0);
}

void ExFreePoolWithTag(PVOID P, ULONG Tag) {
    poolFree(P, Tag, true);
}

PVOID WdfObjectGetTypedContextWorker(WDFOBJECT Handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO TypeInfo) {
    auto* object = objectOf(Handle);
    if (object == nullptr) {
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

void WdfObjectDelete(WDFOBJECT Object) {
    auto* object = checkAnyHandle(Object, "WdfObjectDelete");
    if (object == nullptr)
        return;
    // The framework deletes what it created (a request's memory, a pipe, the
    // device's target) and the device, driver and requests it hands over.
    if (object->frameworkOwned || object->kind == Kind::Device || object->kind == Kind::Request ||
        object->kind == Kind::Driver) {
        report(std::string("WdfObjectDelete on a ") + kindName(object->kind) + " that the framework owns");
        return;
    }
    deleteObject(object);
}

void WdfObjectReference(WDFOBJECT Handle) {
    auto* object = checkAnyHandle(Handle, "WdfObjectReference");
    if (object != nullptr)
        addRef(object);
}

void WdfObjectDereference(WDFOBJECT Handle) {
    auto* object = checkAnyHandle(Handle, "WdfObjectDereference");
    if (object != nullptr)
        release(object);
}

NTSTATUS WdfMemoryCreate(PWDF_OBJECT_ATTRIBUTES Attributes, POOL_TYPE PoolType, ULONG PoolTag,
                         size_t BufferSize, WDFMEMORY* Memory, PVOID* Buffer) {
    *Memory = nullptr;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    if (BufferSize == 0)
        return STATUS_INVALID_PARAMETER;
    auto* memory = newMemory();
    // As the framework's, the buffer is not zeroed.
    if (!memory->allocateBuffer(BufferSize, PoolTag, PoolType == PagedPool, false)) {
        release(memory);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NTSTATUS status = initObject(memory, Attributes, currentDriver(), currentDriver());
    if (!NT_SUCCESS(status)) {
        release(memory);
        return status;
    }
    *Memory = handleAs<WDFMEMORY>(memory);
    if (Buffer != nullptr)
        *Buffer = memory->buffer;
    return STATUS_SUCCESS;
}

PVOID WdfMemoryGetBuffer(WDFMEMORY Memory, size_t* BufferSize) {
    auto* memory = usableMemory(Memory, "WdfMemoryGetBuffer");
    if (memory == nullptr)
        return nullptr;
    if (BufferSize != nullptr)
        *BufferSize = memory->size;
    return memory->buffer;
}

NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY DestinationMemory, size_t DestinationOffset, PVOID Buffer,
                                 size_t NumBytesToCopyFrom) {
    auto* memory = usableMemory(DestinationMemory, "WdfMemoryCopyFromBuffer");
    if (memory == nullptr || Buffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (DestinationOffset > memory->size || NumBytesToCopyFrom > memory->size - DestinationOffset)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(static_cast<uint8_t*>(memory->buffer) + DestinationOffset, Buffer, NumBytesToCopyFrom);
    return STATUS_SUCCESS;
}

NTSTATUS WdfMemoryCopyToBuffer(WDFMEMORY SourceMemory, size_t SourceOffset, PVOID Buffer,
                               size_t NumBytesToCopyTo) {
    auto* memory = usableMemory(SourceMemory, "WdfMemoryCopyToBuffer");
    if (memory == nullptr || Buffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (SourceOffset > memory->size || NumBytesToCopyTo > memory->size - SourceOffset)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(Buffer, static_cast<uint8_t*>(memory->buffer) + SourceOffset, NumBytesToCopyTo);
    return STATUS_SUCCESS;
}

NTSTATUS WdfCollectionCreate(PWDF_OBJECT_ATTRIBUTES CollectionAttributes, WDFCOLLECTION* Collection) {
    *Collection = nullptr;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* collection = new kmdf::detail::Collection();
    NTSTATUS status = initObject(collection, CollectionAttributes, currentDriver(), currentDriver());
    if (!NT_SUCCESS(status)) {
        release(collection);
        return status;
    }
    *Collection = handleAs<WDFCOLLECTION>(collection);
    return STATUS_SUCCESS;
}

ULONG WdfCollectionGetCount(WDFCOLLECTION Collection) {
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionGetCount");
    return c == nullptr ? 0 : static_cast<ULONG>(c->items.size());
}

NTSTATUS WdfCollectionAdd(WDFCOLLECTION Collection, WDFOBJECT Object) {
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionAdd");
    auto* item = checkAnyHandle(Object, "WdfCollectionAdd");
    if (c == nullptr || item == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    addRef(item);
    c->items.push_back(item);
    return STATUS_SUCCESS;
}

void WdfCollectionRemove(WDFCOLLECTION Collection, WDFOBJECT Item) {
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionRemove");
    if (c == nullptr)
        return;
    auto it = std::find(c->items.begin(), c->items.end(), objectOf(Item));
    if (it == c->items.end()) {
        report("WdfCollectionRemove of an object the collection does not hold");
        return;
    }
    auto* item = *it;
    c->items.erase(it);
    release(item);
}

void WdfCollectionRemoveItem(WDFCOLLECTION Collection, ULONG Index) {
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

WDFOBJECT WdfCollectionGetItem(WDFCOLLECTION Collection, ULONG Index) {
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionGetItem");
    if (c == nullptr || Index >= c->items.size())
        return nullptr;
    return handleOf(c->items[Index]);
}

WDFOBJECT WdfCollectionGetFirstItem(WDFCOLLECTION Collection) {
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionGetFirstItem");
    return c == nullptr || c->items.empty() ? nullptr : handleOf(c->items.front());
}

WDFOBJECT WdfCollectionGetLastItem(WDFCOLLECTION Collection) {
    auto* c = as<kmdf::detail::Collection>(Collection, Kind::Collection, "WdfCollectionGetLastItem");
    return c == nullptr || c->items.empty() ? nullptr : handleOf(c->items.back());
}

NTSTATUS WdfSpinLockCreate(PWDF_OBJECT_ATTRIBUTES SpinLockAttributes, WDFSPINLOCK* SpinLock) {
    *SpinLock = nullptr;
    if (injectFailure())
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* lock = new kmdf::detail::SpinLock();
    NTSTATUS status = initObject(lock, SpinLockAttributes, currentDriver(), currentDriver());
    if (!NT_SUCCESS(status)) {
        release(lock);
        return status;
    }
    *SpinLock = handleAs<WDFSPINLOCK>(lock);
    return STATUS_SUCCESS;
}

void WdfSpinLockAcquire(WDFSPINLOCK SpinLock) {
    auto* lock = as<kmdf::detail::SpinLock>(SpinLock, Kind::SpinLock, "WdfSpinLockAcquire");
    if (lock == nullptr)
        return;
    // Only this thread stores its own mark: a relaxed read is exact for it.
    if (lock->owner.load(std::memory_order_relaxed) == thisThread()) {
        report("WdfSpinLockAcquire: recursive acquisition of a spin lock this thread holds");
        return;
    }
    if (currentIrql() > DISPATCH_LEVEL)
        report("WdfSpinLockAcquire above DISPATCH_LEVEL");
    lock->mutex.lock();
    lock->owner.store(thisThread(), std::memory_order_relaxed);
    lock->savedIrql = currentIrql();
    setIrql(DISPATCH_LEVEL);
}

void WdfSpinLockRelease(WDFSPINLOCK SpinLock) {
    auto* lock = as<kmdf::detail::SpinLock>(SpinLock, Kind::SpinLock, "WdfSpinLockRelease");
    if (lock == nullptr)
        return;
    if (lock->owner.load(std::memory_order_relaxed) != thisThread()) {
        report("WdfSpinLockRelease of a spin lock this thread does not hold");
        return;
    }
    KIRQL restore = lock->savedIrql;
    lock->owner.store(nullptr, std::memory_order_relaxed);
    lock->mutex.unlock();
    setIrql(restore);
}

NTSTATUS WdfDpcCreate(PWDF_DPC_CONFIG Config, PWDF_OBJECT_ATTRIBUTES Attributes, WDFDPC* Dpc) {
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
    *Dpc = handleAs<WDFDPC>(dpc);
    return STATUS_SUCCESS;
}

BOOLEAN WdfDpcEnqueue(WDFDPC Dpc) {
    auto* dpc = as<Deferred>(Dpc, Kind::Dpc, "WdfDpcEnqueue");
    if (dpc == nullptr)
        return FALSE;
    return schedule(dpc) ? TRUE : FALSE;
}

BOOLEAN WdfDpcCancel(WDFDPC Dpc, BOOLEAN Wait) {
    auto* dpc = as<Deferred>(Dpc, Kind::Dpc, "WdfDpcCancel");
    if (dpc == nullptr)
        return FALSE;
    if (Wait && currentIrql() != PASSIVE_LEVEL)
        report("WdfDpcCancel waits above PASSIVE_LEVEL");
    // TRUE only when a queued run was taken off the queue.
    return unschedule(dpc, Wait != FALSE) ? TRUE : FALSE;
}

WDFOBJECT WdfDpcGetParentObject(WDFDPC Dpc) {
    auto* dpc = as<Deferred>(Dpc, Kind::Dpc, "WdfDpcGetParentObject");
    return dpc == nullptr ? nullptr : handleOf(dpc->parent);
}

NTSTATUS WdfWorkItemCreate(PWDF_WORKITEM_CONFIG Config, PWDF_OBJECT_ATTRIBUTES Attributes,
                           WDFWORKITEM* WorkItem) {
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
    *WorkItem = handleAs<WDFWORKITEM>(item);
    return STATUS_SUCCESS;
}

void WdfWorkItemEnqueue(WDFWORKITEM WorkItem) {
    auto* item = as<Deferred>(WorkItem, Kind::WorkItem, "WdfWorkItemEnqueue");
    if (item != nullptr)
        schedule(item);
}

WDFOBJECT WdfWorkItemGetParentObject(WDFWORKITEM WorkItem) {
    auto* item = as<Deferred>(WorkItem, Kind::WorkItem, "WdfWorkItemGetParentObject");
    return item == nullptr ? nullptr : handleOf(item->parent);
}

void WdfWorkItemFlush(WDFWORKITEM WorkItem) {
    auto* item = as<Deferred>(WorkItem, Kind::WorkItem, "WdfWorkItemFlush");
    if (item == nullptr)
        return;
    if (currentIrql() != PASSIVE_LEVEL)
        report("WdfWorkItemFlush waits above PASSIVE_LEVEL");
    if (runsOnThisThread(item)) {
        report("WdfWorkItemFlush from the work item's own callback");
        return;
    }
    // Waits for this work item only: its queued run and any run under way.
    flush(item);
}

} // extern "C"
