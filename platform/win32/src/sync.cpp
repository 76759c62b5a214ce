// Kernel objects and waits: the handle table, events, semaphores, mutexes,
// threads, critical sections, the last error, sleeping and the tick count.
//
// Every waitable object changes state under one lock, so a wait on several
// objects sees them together. Time-outs run on the machine's clock: in manual
// time a wait ends as soon as the clock has been stepped past its deadline.
#include "named_objects.h"
#include "runtime.h"

#include <machine/clock.h>

#include <sys/syscall.h>
#include <unistd.h>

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

// How often a wait that includes a named object looks at it again.
constexpr std::chrono::milliseconds kNamedPoll{5};

} // namespace

std::mutex& stateLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::condition_variable& stateChanged() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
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

bool Event::isSignalled(DWORD) {
    if (shared_)
        return shared_->eventSignalled();
    return signalled_;
}

void Event::acquire(DWORD) {
    if (shared_)
        shared_->eventConsume();
    else if (!manual_)
        signalled_ = false;
    syncInputs();
}

void Event::set() {
    std::lock_guard<std::mutex> guard(stateLock());
    if (shared_)
        shared_->eventSet();
    else
        signalled_ = true;
    syncInputs();
    stateChanged().notify_all();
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
    bool isSignalled(DWORD) override { return count_ > 0; }
    void acquire(DWORD) override { --count_; }
    // Under stateLock().
    bool release(LONG n, LONG* previous) {
        if (n <= 0)
            return fail(ERROR_INVALID_PARAMETER, false);
        if (static_cast<int64_t>(count_) + n > maximum_)
            return fail(ERROR_TOO_MANY_POSTS, false);
        if (previous != nullptr)
            *previous = count_;
        count_ += n;
        return true;
    }
    std::shared_ptr<NamedPresence> presence;

private:
    LONG count_;
    LONG maximum_;
};

// ---------------------------------------------------------------- mutexes

class Mutex : public Object {
public:
    bool waitable() const override { return true; }
    bool isSignalled(DWORD threadId) override { return owner_ == 0 || owner_ == threadId; }
    void acquire(DWORD threadId) override {
        owner_ = threadId;
        ++recursion_;
    }
    bool release(DWORD threadId) {
        if (owner_ != threadId || recursion_ == 0)
            return fail(ERROR_NOT_OWNER, false);
        if (--recursion_ == 0)
            owner_ = 0;
        return true;
    }
    std::shared_ptr<NamedPresence> presence;

private:
    DWORD owner_ = 0;
    uint32_t recursion_ = 0;
};

// ---------------------------------------------------------------- threads

class Thread : public Object {
public:
    bool waitable() const override { return true; }
    bool isSignalled(DWORD) override { return finished; }
    bool finished = false;
    bool suspended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD threadId = 0;
};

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
HANDLE createNamed(const char* name, NamedKind kind, bool openOnly, const std::function<std::shared_ptr<T>()>& make,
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

namespace {

DWORD currentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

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
        polled = polled || object->polled();
        objects.push_back(std::move(object));
    }
    const DWORD self = currentThreadId();
    machine::Clock& clock = machine::Clock::instance();
    const uint64_t start = clock.nowMs();
    std::optional<machine::Clock::TimedWait> counted;
    if (timeoutMs != INFINITE && timeoutMs != 0)
        counted.emplace(clock);
    std::unique_lock<std::mutex> lock(stateLock());
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (auto& object : objects)
                all = all && object->isSignalled(self);
            if (all) {
                for (auto& object : objects)
                    object->acquire(self);
                return WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->isSignalled(self)) {
                    objects[i]->acquire(self);
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        const uint64_t elapsed = clock.nowMs() - start;
        if (timeoutMs != INFINITE && elapsed >= timeoutMs)
            return WAIT_TIMEOUT;
        std::chrono::milliseconds slice = std::chrono::hours(24);
        if (timeoutMs != INFINITE)
            slice = std::chrono::milliseconds(timeoutMs - elapsed);
        if (clock.isManual())
            slice = std::min(slice, std::chrono::milliseconds(1));
        if (polled)
            slice = std::min<std::chrono::milliseconds>(slice, kNamedPoll);
        stateChanged().wait_for(lock, slice);
    }
}

} // namespace

} // namespace win32rt

using namespace win32rt;

extern "C" {

DWORD WINAPI GetLastError(void) { return lastError; }
void WINAPI SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (!eraseHandle(hObject))
        return fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return waitFor(1, &hHandle, false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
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

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
    if (lpName == nullptr)
        return CreateSemaphoreA(sa, lInitialCount, lMaximumCount, nullptr);
    return CreateSemaphoreA(sa, lInitialCount, lMaximumCount, narrowFromWide(lpName).c_str());
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    auto semaphore = lookupAs<Semaphore>(hSemaphore);
    if (!semaphore)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    std::lock_guard<std::mutex> guard(stateLock());
    if (!semaphore->release(lReleaseCount, lpPreviousCount))
        return FALSE;
    stateChanged().notify_all();
    return TRUE;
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
        mutex->acquire(currentThreadId());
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
    if (!mutex->release(currentThreadId()))
        return FALSE;
    stateChanged().notify_all();
    return TRUE;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr)
        return fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
    auto thread = std::make_shared<Thread>();
    thread->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;
    HANDLE handle = insertHandle(thread);
    std::thread([thread, lpStartAddress, lpParameter] {
        win32rt::prepareThreadExceptionStack();
        {
            std::unique_lock<std::mutex> lock(stateLock());
            thread->threadId = currentThreadId();
            stateChanged().notify_all();
            stateChanged().wait(lock, [&] { return !thread->suspended; });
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
        std::lock_guard<std::mutex> guard(stateLock());
        thread->exitCode = code;
        thread->finished = true;
        stateChanged().notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(stateLock());
    stateChanged().wait(lock, [&] { return thread->threadId != 0; });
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
    stateChanged().notify_all();
    return previous;
}

void WINAPI ExitThread(DWORD dwExitCode) { throw win32rt::ThreadExit{dwExitCode, nullptr}; }

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// The calling thread's pseudo handle; only the symbol handler's stack walk
// takes it here.
HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = lookupAs<Thread>(hThread);
    if (!thread || lpExitCode == nullptr)
        return fail(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, FALSE);
    std::lock_guard<std::mutex> guard(stateLock());
    *lpExitCode = thread->exitCode;
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) { return currentThreadId(); }
DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    machine::Clock::instance().sleepMs(dwMilliseconds == INFINITE ? machine::Clock::kForever : dwMilliseconds);
}

DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(machine::Clock::instance().nowMs()); }
ULONGLONG WINAPI GetTickCount64(void) { return machine::Clock::instance().nowMs(); }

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

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) { fillSystemTime(lpSystemTime, true); }
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) { fillSystemTime(lpSystemTime, false); }

// Critical sections: a recursive lock kept behind LockSemaphore.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    cs->DebugInfo = nullptr;
    cs->LockCount = -1;
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
    cs->SpinCount = 0;
    cs->LockSemaphore = new std::recursive_mutex;
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
    InitializeCriticalSection(cs);
    cs->SpinCount = dwSpinCount;
    return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    static_cast<std::recursive_mutex*>(cs->LockSemaphore)->lock();
    cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(currentThreadId()));
    ++cs->RecursionCount;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (!static_cast<std::recursive_mutex*>(cs->LockSemaphore)->try_lock())
        return FALSE;
    cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(currentThreadId()));
    ++cs->RecursionCount;
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (--cs->RecursionCount == 0)
        cs->OwningThread = nullptr;
    static_cast<std::recursive_mutex*>(cs->LockSemaphore)->unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    delete static_cast<std::recursive_mutex*>(cs->LockSemaphore);
    cs->LockSemaphore = nullptr;
}

} // extern "C"
