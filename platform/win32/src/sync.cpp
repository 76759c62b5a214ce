// Kernel objects and waits: the handle table, events, semaphores, mutexes,
// threads, critical sections, the last error, sleeping and the tick count.
//
// Every waitable object changes state under one lock, so a wait on several
// objects sees them together. As in Windows, each object keeps a list of the
// waits on it: a waiting thread links one wait block per object and blocks
// on its own wake-up; a change of an object's state walks that object's list,
// ends the waits it satisfies (a wait on all objects only when all of them
// are signalled, taking all at once) and wakes those threads only.
// Time-outs run on the machine's clock: in manual time a wait ends as soon as
// the clock has been stepped past its deadline. A mutex belongs to its
// owner's ThreadRecord; the owner's end abandons it to the next waiter.
#include "named_objects.h"
#include "runtime.h"

#include <machine/clock.h>
#include <standin/wait_counts.h>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <chrono>
#include <ctime>
#include <thread>
#include <unordered_map>
#include <vector>

namespace win32rt {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    uintptr_t next = 0x100;
};

HandleTable& table() {
    static HandleTable* t = new HandleTable; // lives to the end of the process
    return *t;
}

} // namespace

std::mutex& stateLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

namespace {

thread_local DWORD cachedThreadId = 0;

// A child made by fork() is a new thread: it asks for its own id again.
[[maybe_unused]] const int forgetThreadIdInChild =
    pthread_atfork(nullptr, nullptr, [] { cachedThreadId = 0; });

} // namespace

DWORD currentThreadId() {
    if (cachedThreadId == 0)
        cachedThreadId = static_cast<DWORD>(syscall(SYS_gettid));
    return cachedThreadId;
}

// Kept with no destructor, so that a thread may still wait while its other
// thread-local objects are being destroyed (the main thread's, at exit).
ThreadWake& ThreadWake::current() {
    thread_local ThreadWake wake;
    return wake;
}

void ThreadWake::sleep(std::unique_lock<std::mutex>& lock) {
    block(lock, nullptr);
}

void ThreadWake::sleepUntil(std::unique_lock<std::mutex>& lock,
                            std::chrono::steady_clock::time_point deadline) {
    block(lock, &deadline);
}

void ThreadWake::block(std::unique_lock<std::mutex>& lock,
                       const std::chrono::steady_clock::time_point* deadline) {
    __atomic_store_n(&woken_, 0, __ATOMIC_RELAXED);
    lock.unlock();
    while (__atomic_load_n(&woken_, __ATOMIC_ACQUIRE) == 0) {
        timespec timeout{};
        if (deadline != nullptr) {
            const auto left = *deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                break;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        syscall(SYS_futex, &woken_, FUTEX_WAIT_PRIVATE, 0, deadline != nullptr ? &timeout : nullptr, nullptr,
                0);
    }
    lock.lock();
    // The waker sets the word under the lock: it is settled now.
    if (__atomic_load_n(&woken_, __ATOMIC_RELAXED) != 0)
        ++wakeups_;
}

void ThreadWake::wake() {
    __atomic_store_n(&woken_, 1, __ATOMIC_RELEASE);
    syscall(SYS_futex, &woken_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

HANDLE insertHandle(std::shared_ptr<Object> object) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    const uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> lookupHandle(HANDLE handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool eraseHandle(HANDLE handle) {
    std::shared_ptr<Object> object; // destroyed outside the table's lock
    HandleTable& t = table();
    {
        std::lock_guard<std::mutex> guard(t.mutex);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.objects.end())
            return false;
        object = std::move(it->second);
        t.objects.erase(it);
    }
    dropEventInput(handle, *object);
    return true;
}

// ---------------------------------------------------------------- events

Event::Event(bool manualReset, bool initial) : manual_(manualReset), signalled_(initial) {}

bool Event::isSignalled(const ThreadRecord*) {
    if (shared_)
        return shared_->eventSignalled();
    return signalled_;
}

bool Event::acquire(ThreadRecord&) {
    if (shared_)
        shared_->eventConsume();
    else if (!manual_)
        signalled_ = false;
    syncInputs();
    return false;
}

void Event::set() {
    std::lock_guard<std::mutex> guard(stateLock());
    if (shared_)
        shared_->eventSet();
    else
        signalled_ = true;
    wakeWaiters();
    syncInputs();
}

void Event::reset() {
    std::lock_guard<std::mutex> guard(stateLock());
    if (shared_)
        shared_->eventReset();
    else
        signalled_ = false;
    syncInputs();
}

void signalEventHandle(HANDLE handle) {
    if (auto event = lookupAs<Event>(handle))
        event->set();
}

void resetEventHandle(HANDLE handle) {
    if (auto event = lookupAs<Event>(handle))
        event->reset();
}

// ---------------------------------------------------------------- semaphores

class Semaphore : public Object {
  public:
    Semaphore(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}
    bool waitable() const override { return true; }
    bool isSignalled(const ThreadRecord*) override { return count_ > 0; }
    bool acquire(ThreadRecord&) override {
        --count_;
        return false;
    }
    // Under stateLock().
    bool release(LONG n, LONG* previous) {
        if (n <= 0)
            return fail(ERROR_INVALID_PARAMETER, false);
        if (static_cast<int64_t>(count_) + n > maximum_)
            return fail(ERROR_TOO_MANY_POSTS, false);
        if (previous != nullptr)
            *previous = count_;
        count_ += n;
        wakeWaiters();
        return true;
    }
    std::shared_ptr<NamedPresence> presence;

  private:
    LONG count_;
    LONG maximum_;
};

// ---------------------------------------------------------------- mutexes

// Owned by one thread (its ThreadRecord), which may take it again and again.
// The owned mutexes of a thread are linked from its record, so that the
// thread's end abandons them: each is then free, and the wait that takes it
// next is told (WAIT_ABANDONED), as on Windows.
class Mutex : public Object {
  public:
    // Deleted while owned (its last handle closed): it leaves its owner.
    ~Mutex() override {
        std::lock_guard<std::mutex> guard(stateLock());
        if (owner_ != nullptr)
            disown();
    }
    bool waitable() const override { return true; }
    bool isSignalled(const ThreadRecord* thread) override { return owner_ == nullptr || owner_ == thread; }
    bool acquire(ThreadRecord& thread) override {
        if (owner_ == nullptr) {
            owner_ = &thread;
            nextOwned_ = thread.firstOwned;
            prevOwned_ = nullptr;
            if (nextOwned_ != nullptr)
                nextOwned_->prevOwned_ = this;
            thread.firstOwned = this;
        }
        ++recursion_;
        const bool abandoned = abandoned_;
        abandoned_ = false;
        return abandoned;
    }
    bool release(ThreadRecord& thread) {
        if (owner_ != &thread || recursion_ == 0)
            return fail(ERROR_NOT_OWNER, false);
        if (--recursion_ == 0) {
            disown();
            wakeWaiters();
        }
        return true;
    }
    // The owner has ended.
    void abandon() {
        recursion_ = 0;
        disown();
        abandoned_ = true;
        wakeWaiters();
    }
    std::shared_ptr<NamedPresence> presence;

  private:
    void disown() {
        (prevOwned_ != nullptr ? prevOwned_->nextOwned_ : owner_->firstOwned) = nextOwned_;
        if (nextOwned_ != nullptr)
            nextOwned_->prevOwned_ = prevOwned_;
        prevOwned_ = nextOwned_ = nullptr;
        owner_ = nullptr;
    }
    ThreadRecord* owner_ = nullptr;
    Mutex* prevOwned_ = nullptr; // in the owner's list
    Mutex* nextOwned_ = nullptr;
    uint32_t recursion_ = 0;
    bool abandoned_ = false; // since its owner ended, until a wait takes it
};

void ThreadRecord::abandonMutexes() {
    while (firstOwned != nullptr)
        firstOwned->abandon();
}

// Trivially destructible, so that it outlives the thread's thread-local
// objects, whose destructors may still take and release mutexes. A thread's
// end is learnt from a key of the thread's own, whose destructor runs after
// every thread-local object is gone.
ThreadRecord& ThreadRecord::current() {
    static const pthread_key_t endKey = [] {
        pthread_key_t key;
        pthread_key_create(&key, &ThreadRecord::ended);
        return key;
    }();
    thread_local ThreadRecord record;
    if (!record.watched_) {
        pthread_setspecific(endKey, &record);
        record.watched_ = true;
    }
    return record;
}

// The thread's key destructor: it runs once every thread-local object of the
// thread is gone, and again if a later key destructor takes a mutex.
void ThreadRecord::ended(void* value) {
    auto* record = static_cast<ThreadRecord*>(value);
    {
        std::lock_guard<std::mutex> guard(stateLock());
        record->abandonMutexes();
    }
    record->watched_ = false;
}

// ---------------------------------------------------------------- threads

// Under stateLock().
class Thread : public Object {
  public:
    bool waitable() const override { return true; }
    bool isSignalled(const ThreadRecord*) override { return finished; }
    bool finished = false;
    bool suspended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD threadId = 0;
    ThreadWake* creator = nullptr; // CreateThread's caller, until the thread has its id
    ThreadWake* held = nullptr;    // the thread itself while it waits to be resumed
};

namespace {

// Ends a thread made by CreateThread: its handle is signalled, with the exit
// code, from this thread-local object's destructor. The object is the first
// of the thread's own, so it is destroyed last, after every thread-local
// object the thread made later (the stand-in's, the program's, its
// libraries'), as Windows signals a thread only after its TLS callbacks and
// DLL detach notifications have run.
struct ThreadEnd {
    std::shared_ptr<Thread> thread;
    DWORD code = 0;
    ~ThreadEnd() {
        ThreadRecord& self = ThreadRecord::current();
        std::lock_guard<std::mutex> guard(stateLock());
        // As on Windows, the mutexes it still owns are abandoned before a
        // wait on the thread ends.
        self.abandonMutexes();
        thread->exitCode = code;
        thread->finished = true;
        thread->wakeWaiters();
    }
};

} // namespace

// ---------------------------------------------------------------- named objects

namespace {

// Objects of this process by name, so that a second create or an open in the
// same process reaches the same object.
struct LocalNames {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<Object>> objects;
};

LocalNames& localNames() {
    static LocalNames* names = new LocalNames;
    return *names;
}

template <class T>
HANDLE createNamed(const char* name, NamedKind kind, bool openOnly,
                   const std::function<std::shared_ptr<T>()>& make,
                   const std::function<void(T&, NamedPresence&, bool created)>& attach) {
    if (*name == '\0')
        return fail(ERROR_INVALID_NAME, static_cast<HANDLE>(nullptr));
    LocalNames& names = localNames();
    std::lock_guard<std::mutex> guard(names.mutex);
    const std::string key = std::string(name);
    if (auto it = names.objects.find(key); it != names.objects.end()) {
        if (auto existing = it->second.lock()) {
            auto typed = std::dynamic_pointer_cast<T>(existing);
            if (!typed)
                return fail(ERROR_INVALID_HANDLE, static_cast<HANDLE>(nullptr));
            HANDLE handle = insertHandle(typed);
            SetLastError(openOnly ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
            return handle;
        }
    }
    std::shared_ptr<NamedPresence> presence;
    bool created = false;
    const DWORD error = NamedPresence::acquire(kind, name, openOnly, presence, created);
    if (error != ERROR_SUCCESS)
        return fail(error, static_cast<HANDLE>(nullptr));
    std::shared_ptr<T> object = make();
    attach(*object, *presence, created);
    object->presence = std::move(presence);
    names.objects[key] = object;
    HANDLE handle = insertHandle(object);
    SetLastError(created || openOnly ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

} // namespace

// ---------------------------------------------------------------- waits

// A thread's wait on one or more objects, under stateLock().
struct Wait {
    Wait(ThreadRecord& thread, bool all, const std::vector<std::shared_ptr<Object>>& objects)
        : thread(thread), all(all), objects(objects), blocks(objects.size()) {}
    ThreadRecord& thread;
    const bool all;
    const std::vector<std::shared_ptr<Object>>& objects;
    std::vector<WaitBlock> blocks; // one per object, linked while the thread waits
    ThreadWake* wake = nullptr;
    bool ended = false;
    DWORD result = WAIT_TIMEOUT;
};

namespace {

// Ends `wait` if it can end now, seen from its object `index`: a wait on any
// object when that one is signalled, a wait on all when all are. Takes what
// the wait takes, on the waiting thread's behalf.
bool tryEnd(Wait& wait, DWORD index) {
    if (wait.all) {
        for (const auto& object : wait.objects)
            if (!object->isSignalled(&wait.thread))
                return false;
        bool abandoned = false;
        for (const auto& object : wait.objects)
            abandoned = object->acquire(wait.thread) || abandoned;
        // All objects are signalled; that one of them was an abandoned
        // mutex shows in the result, not which one.
        wait.result = abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    } else {
        if (!wait.objects[index]->isSignalled(&wait.thread))
            return false;
        const bool abandoned = wait.objects[index]->acquire(wait.thread);
        wait.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + index;
    }
    wait.ended = true;
    return true;
}

// Ends `wait` if any of its objects lets it, the lowest index first.
bool tryEndAny(Wait& wait) {
    if (wait.all)
        return tryEnd(wait, 0);
    for (DWORD i = 0; i < wait.objects.size(); ++i)
        if (tryEnd(wait, i))
            return true;
    return false;
}

void link(Wait& wait) {
    for (DWORD i = 0; i < wait.blocks.size(); ++i) {
        WaitBlock& block = wait.blocks[i];
        Object& object = *wait.objects[i];
        block.wait = &wait;
        block.index = i;
        block.prev = object.lastWait;
        block.next = nullptr;
        if (object.lastWait != nullptr)
            object.lastWait->next = &block;
        else
            object.firstWait = &block;
        object.lastWait = &block;
        block.linked = true;
    }
}

void unlink(Wait& wait) {
    for (DWORD i = 0; i < wait.blocks.size(); ++i) {
        WaitBlock& block = wait.blocks[i];
        if (!block.linked)
            continue;
        Object& object = *wait.objects[i];
        (block.prev != nullptr ? block.prev->next : object.firstWait) = block.next;
        (block.next != nullptr ? block.next->prev : object.lastWait) = block.prev;
        block.prev = block.next = nullptr;
        block.linked = false;
    }
}

// How often a wait that includes a named object looks at it again.
constexpr std::chrono::milliseconds kNamedPoll{5};
// How often a timed wait looks at the clock in manual time (as the machine
// clock's own waits do).
constexpr std::chrono::milliseconds kManualPoll{1};

// A wait's time-out, running from the call. In real time the deadline is
// taken from the monotonic clock at its own resolution, never before the
// call's time plus the time-out: the machine's millisecond count, cut down
// at both ends, would let a wait end up to a millisecond early. In manual
// time it runs on the machine's milliseconds, which only the test steps.
class TimeOut {
  public:
    TimeOut(const machine::Clock& clock, DWORD ms)
        : clock_(clock), ms_(ms), machineStart_(ms == INFINITE ? 0 : clock.nowMs()),
          deadline_(ms == INFINITE ? std::chrono::steady_clock::time_point::max()
                                   : std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    // When to look again: the deadline, or in manual time the next look at
    // the machine's clock; nothing once the time-out has passed.
    std::optional<std::chrono::steady_clock::time_point> next() const {
        if (ms_ == INFINITE)
            return std::chrono::steady_clock::time_point::max();
        if (clock_.isManual()) {
            if (clock_.nowMs() - machineStart_ >= ms_)
                return std::nullopt;
            return std::chrono::steady_clock::now() + kManualPoll;
        }
        if (std::chrono::steady_clock::now() >= deadline_)
            return std::nullopt;
        return deadline_;
    }

  private:
    const machine::Clock& clock_;
    const DWORD ms_;
    const uint64_t machineStart_;
    const std::chrono::steady_clock::time_point deadline_;
};

DWORD waitFor(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr)
        return fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    std::vector<std::shared_ptr<Object>> objects;
    objects.reserve(count);
    bool polled = false;
    for (DWORD i = 0; i < count; ++i) {
        auto object = lookupHandle(handles[i]);
        if (!object || !object->waitable())
            return fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
        // As on Windows, a wait on all objects names each object once.
        if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end())
            return fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
        polled = polled || object->polled();
        objects.push_back(std::move(object));
    }
    ThreadRecord& self = ThreadRecord::current();
    machine::Clock& clock = machine::Clock::instance();
    const TimeOut timeOut(clock, timeoutMs);
    std::optional<machine::Clock::TimedWait> counted;
    if (timeoutMs != INFINITE && timeoutMs != 0)
        counted.emplace(clock);
    std::unique_lock<std::mutex> lock(stateLock());
    Wait wait(self, waitAll, objects);
    if (tryEndAny(wait))
        return wait.result;
    if (timeoutMs == 0)
        return WAIT_TIMEOUT;
    wait.wake = &ThreadWake::current();
    link(wait);
    for (;;) {
        // Woken only by a change that ended the wait; the thread itself
        // looks again only at the manual clock and at named objects.
        auto until = timeOut.next();
        if (!until)
            break;
        if (polled)
            until = std::min(*until, std::chrono::steady_clock::now() + kNamedPoll);
        if (*until == std::chrono::steady_clock::time_point::max())
            wait.wake->sleep(lock);
        else
            wait.wake->sleepUntil(lock, *until);
        if (wait.ended)
            return wait.result;
        if (polled && tryEndAny(wait))
            break;
    }
    unlink(wait);
    return wait.result;
}

} // namespace

void Object::wakeWaiters() {
    WaitBlock* block = firstWait;
    while (block != nullptr) {
        Wait& wait = *block->wait;
        if (!tryEnd(wait, block->index)) {
            block = block->next;
            continue;
        }
        unlink(wait);
        wait.wake->wake();
        // The ended wait's blocks are gone from this list, perhaps more than
        // one: the walk starts again from the front.
        block = firstWait;
    }
}

size_t Object::waiterCount() const {
    size_t count = 0;
    for (const WaitBlock* block = firstWait; block != nullptr; block = block->next)
        ++count;
    return count;
}

} // namespace win32rt

namespace standin {

uint64_t wakeupsOfThisThread() {
    return win32rt::ThreadWake::current().wakeups();
}

size_t waitersOn(HANDLE handle) {
    auto object = win32rt::lookupHandle(handle);
    if (!object)
        return 0;
    std::lock_guard<std::mutex> guard(win32rt::stateLock());
    return object->waiterCount();
}

} // namespace standin

namespace win32rt {

// Critical sections, kept in the section's own fields as Windows keeps them:
// LockCount is -1 while the section is free, 0 while a thread owns it, and 1
// while a thread owns it and others may be asleep waiting for it; the owner's
// id is in OwningThread and its depth of entry in RecursionCount. Entering a
// free section and leaving one that no thread waits for take an atomic
// operation on LockCount and no system call. A thread that finds the section
// owned spins for SpinCount turns, then sleeps on a futex on LockCount;
// leaving a section that others wait for wakes one of them.
namespace {

constexpr LONG kSectionFree = -1;
constexpr LONG kSectionOwned = 0;
constexpr LONG kSectionWaitedFor = 1;
// The spin of a section initialised without a spin count.
constexpr DWORD kDefaultSpinCount = 200;

DWORD sectionOwner(LPCRITICAL_SECTION cs) {
    return static_cast<DWORD>(
        reinterpret_cast<uintptr_t>(__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED)));
}

void setSectionOwner(LPCRITICAL_SECTION cs, DWORD thread) {
    __atomic_store_n(&cs->OwningThread, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(thread)),
                     __ATOMIC_RELAXED);
}

bool takeFreeSection(LPCRITICAL_SECTION cs) {
    LONG expected = kSectionFree;
    return __atomic_compare_exchange_n(&cs->LockCount, &expected, kSectionOwned, false, __ATOMIC_ACQUIRE,
                                       __ATOMIC_RELAXED);
}

void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes a section that another thread owns, once that thread has left it.
void takeOwnedSection(LPCRITICAL_SECTION cs) {
    for (ULONG_PTR spin = cs->SpinCount; spin > 0; --spin) {
        if (__atomic_load_n(&cs->LockCount, __ATOMIC_RELAXED) == kSectionFree && takeFreeSection(cs))
            return;
        spinPause();
    }
    // From here on the section is marked as waited for, so whoever leaves it
    // wakes a sleeper; a thread that takes it this way keeps the mark, since
    // others may still sleep.
    while (__atomic_exchange_n(&cs->LockCount, kSectionWaitedFor, __ATOMIC_ACQUIRE) != kSectionFree)
        syscall(SYS_futex, &cs->LockCount, FUTEX_WAIT_PRIVATE, kSectionWaitedFor, nullptr, nullptr, 0);
}

} // namespace
} // namespace win32rt

using namespace win32rt;

extern "C" {

DWORD WINAPI GetLastError(void) {
    return lastError;
}
void WINAPI SetLastError(DWORD dwErrCode) {
    lastError = dwErrCode;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (!eraseHandle(hObject))
        return fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return waitFor(1, &hHandle, false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds) {
    return waitFor(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    if (lpName == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return insertHandle(std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE));
    }
    return createNamed<Event>(
        lpName, NamedKind::Event, false,
        [&] { return std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE); },
        [&](Event& event, NamedPresence& presence, bool created) {
            if (created)
                presence.initEvent(bManualReset != FALSE, bInitialState != FALSE);
            event.attachShared(&presence);
        });
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    if (lpName == nullptr)
        return CreateEventA(sa, bManualReset, bInitialState, nullptr);
    return CreateEventA(sa, bManualReset, bInitialState, narrowFromWide(lpName).c_str());
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName) {
    if (lpName == nullptr)
        return fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    return createNamed<Event>(
        lpName, NamedKind::Event, true, [] { return std::make_shared<Event>(false, false); },
        [](Event& event, NamedPresence& presence, bool) { event.attachShared(&presence); });
}

HANDLE WINAPI OpenEventW(DWORD access, BOOL inherit, LPCWSTR lpName) {
    if (lpName == nullptr)
        return fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    return OpenEventA(access, inherit, narrowFromWide(lpName).c_str());
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto event = lookupAs<Event>(hEvent);
    if (!event)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    event->set();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto event = lookupAs<Event>(hEvent);
    if (!event)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    event->reset();
    return TRUE;
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount)
        return fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    if (lpName == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return insertHandle(std::make_shared<Semaphore>(lInitialCount, lMaximumCount));
    }
    return createNamed<Semaphore>(
        lpName, NamedKind::Semaphore, false,
        [&] { return std::make_shared<Semaphore>(lInitialCount, lMaximumCount); },
        [](Semaphore&, NamedPresence&, bool) {});
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG lInitialCount, LONG lMaximumCount,
                               LPCWSTR lpName) {
    if (lpName == nullptr)
        return CreateSemaphoreA(sa, lInitialCount, lMaximumCount, nullptr);
    return CreateSemaphoreA(sa, lInitialCount, lMaximumCount, narrowFromWide(lpName).c_str());
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    auto semaphore = lookupAs<Semaphore>(hSemaphore);
    if (!semaphore)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    std::lock_guard<std::mutex> guard(stateLock());
    return semaphore->release(lReleaseCount, lpPreviousCount) ? TRUE : FALSE;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    HANDLE handle = nullptr;
    if (lpName == nullptr) {
        handle = insertHandle(std::make_shared<Mutex>());
        SetLastError(ERROR_SUCCESS);
    } else {
        handle = createNamed<Mutex>(
            lpName, NamedKind::Mutex, false, [] { return std::make_shared<Mutex>(); },
            [](Mutex&, NamedPresence&, bool) {});
    }
    // Like Windows, the initial ownership is taken only by the creator.
    if (handle != nullptr && bInitialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
        auto mutex = lookupAs<Mutex>(handle);
        std::lock_guard<std::mutex> guard(stateLock());
        mutex->acquire(ThreadRecord::current());
    }
    return handle;
}

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCWSTR lpName) {
    if (lpName == nullptr)
        return CreateMutexA(sa, bInitialOwner, nullptr);
    return CreateMutexA(sa, bInitialOwner, narrowFromWide(lpName).c_str());
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    if (lpName == nullptr)
        return fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    return createNamed<Mutex>(
        lpName, NamedKind::Mutex, true, [] { return std::make_shared<Mutex>(); },
        [](Mutex&, NamedPresence&, bool) {});
}

HANDLE WINAPI OpenMutexW(DWORD access, BOOL inherit, LPCWSTR lpName) {
    if (lpName == nullptr)
        return fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    return OpenMutexA(access, inherit, narrowFromWide(lpName).c_str());
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto mutex = lookupAs<Mutex>(hMutex);
    if (!mutex)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    std::lock_guard<std::mutex> guard(stateLock());
    return mutex->release(ThreadRecord::current()) ? TRUE : FALSE;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr)
        return fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    auto thread = std::make_shared<Thread>();
    thread->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;
    thread->creator = &ThreadWake::current();
    HANDLE handle = insertHandle(thread);
    std::thread([thread, lpStartAddress, lpParameter] {
        thread_local ThreadEnd end;
        end.thread = thread;
        win32rt::prepareThreadExceptionStack();
        {
            // The creator learns the id; a suspended thread then waits here.
            std::unique_lock<std::mutex> lock(stateLock());
            thread->threadId = currentThreadId();
            thread->creator->wake();
            thread->creator = nullptr;
            while (thread->suspended) {
                thread->held = &ThreadWake::current();
                thread->held->sleep(lock);
            }
            thread->held = nullptr;
        }
        DWORD code = 0;
        HMODULE moduleToFree = nullptr;
        try {
            code = lpStartAddress(lpParameter);
        } catch (const win32rt::ThreadExit& exit) {
            // ExitThread or FreeLibraryAndExitThread: the thread's frames are
            // unwound while its module is still loaded; only then is the
            // module freed.
            code = exit.code;
            moduleToFree = exit.module;
        }
        if (moduleToFree != nullptr)
            FreeLibrary(moduleToFree);
        end.code = code;
    }).detach();
    std::unique_lock<std::mutex> lock(stateLock());
    while (thread->threadId == 0)
        ThreadWake::current().sleep(lock);
    if (lpThreadId != nullptr)
        *lpThreadId = thread->threadId;
    SetLastError(ERROR_SUCCESS);
    return handle;
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
    auto thread = lookupAs<Thread>(hThread);
    if (!thread)
        return fail(ERROR_INVALID_HANDLE, static_cast<DWORD>(-1));
    std::lock_guard<std::mutex> guard(stateLock());
    const DWORD previous = thread->suspended ? 1 : 0;
    thread->suspended = false;
    if (thread->held != nullptr)
        thread->held->wake();
    return previous;
}

void WINAPI ExitThread(DWORD dwExitCode) {
    throw win32rt::ThreadExit{dwExitCode, nullptr};
}

HANDLE WINAPI GetCurrentProcess(void) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

// The calling thread's pseudo handle; only the symbol handler's stack walk
// takes it here.
HANDLE WINAPI GetCurrentThread(void) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = lookupAs<Thread>(hThread);
    if (!thread || lpExitCode == nullptr)
        return fail(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, FALSE);
    std::lock_guard<std::mutex> guard(stateLock());
    *lpExitCode = thread->exitCode;
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) {
    return currentThreadId();
}
DWORD WINAPI GetCurrentProcessId(void) {
    return static_cast<DWORD>(getpid());
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    machine::Clock::instance().sleepMs(dwMilliseconds == INFINITE ? machine::Clock::kForever
                                                                  : dwMilliseconds);
}

DWORD WINAPI GetTickCount(void) {
    return static_cast<DWORD>(machine::Clock::instance().nowMs());
}
ULONGLONG WINAPI GetTickCount64(void) {
    return machine::Clock::instance().nowMs();
}

static void fillSystemTime(LPSYSTEMTIME out, bool local) {
    if (out == nullptr)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    if (local)
        localtime_r(&seconds, &parts);
    else
        gmtime_r(&seconds, &parts);
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    fillSystemTime(lpSystemTime, true);
}
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    fillSystemTime(lpSystemTime, false);
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    InitializeCriticalSectionAndSpinCount(cs, kDefaultSpinCount);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
    cs->DebugInfo = nullptr;
    cs->LockCount = kSectionFree;
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
    cs->LockSemaphore = nullptr;
    // The high byte holds flags on Windows, not spins.
    cs->SpinCount = dwSpinCount & 0x00FFFFFF;
    return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD self = currentThreadId();
    if (sectionOwner(cs) == self) {
        ++cs->RecursionCount;
        return;
    }
    if (!takeFreeSection(cs))
        takeOwnedSection(cs);
    setSectionOwner(cs, self);
    cs->RecursionCount = 1;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD self = currentThreadId();
    if (sectionOwner(cs) == self) {
        ++cs->RecursionCount;
        return TRUE;
    }
    if (!takeFreeSection(cs))
        return FALSE;
    setSectionOwner(cs, self);
    cs->RecursionCount = 1;
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (--cs->RecursionCount > 0)
        return;
    setSectionOwner(cs, 0);
    if (__atomic_exchange_n(&cs->LockCount, kSectionFree, __ATOMIC_RELEASE) == kSectionWaitedFor)
        syscall(SYS_futex, &cs->LockCount, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// The section keeps nothing outside its own fields.
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    (void)cs;
}

} // extern "C"
