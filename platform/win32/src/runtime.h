// Internals of the Win32 stand-in's runtime: the process's handle table, the
// kernel objects behind the handles, the one lock under which every waitable
// object changes state (so that a wait sees a consistent picture of all the
// objects it waits on), and the waits themselves.
#pragma once

#include <windows.h>

#include <ntstatus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win32rt {

// The lock of every waitable object's state.
std::mutex& stateLock();

// The calling thread's id, asked of the system once per thread.
DWORD currentThreadId();

class Mutex;

// A thread as the owner of mutexes: one record per thread, in the thread's
// own storage. Ownership is the record's, never the thread's id, which the
// system may give a later thread. When the thread ends, every mutex it still
// owns is abandoned: for a thread of CreateThread just before its handle is
// signalled, for any other thread once its thread-local objects are gone.
class ThreadRecord {
  public:
    static ThreadRecord& current();
    // Under stateLock(): abandons every mutex the thread owns.
    void abandonMutexes();
    // The mutexes the thread owns, under stateLock().
    Mutex* firstOwned = nullptr;

  private:
    static void ended(void* record);
    bool watched_ = false; // the thread's end will abandon its mutexes
};

// A thread's own wake-up: a futex word in the thread's own storage. A thread
// that must wait sleeps on its ThreadWake, under the lock of what it waits
// for, after leaving a pointer to it where the one who ends the wait finds
// it; that one calls wake() under the same lock. Only that thread is woken.
class ThreadWake {
  public:
    static ThreadWake& current();
    // Releases the lock that `lock` holds, blocks until woken (callers look
    // at their condition again after), and takes the lock again.
    void sleep(std::unique_lock<std::mutex>& lock);
    // The same, until `deadline` at the latest.
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline);
    // Under the lock the sleeper gave up.
    void wake();
    // How often this thread has been woken (for tests); read by the thread
    // itself.
    uint64_t wakeups() const { return wakeups_; }

  private:
    void block(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* deadline);
    uint32_t woken_ = 0; // 1 once woken, until the next sleep
    uint64_t wakeups_ = 0;
};

struct Wait;

// One object of a thread's wait, linked into that object's list of waits.
struct WaitBlock {
    Wait* wait = nullptr;
    DWORD index = 0; // the object's place in the wait's list of handles
    WaitBlock* prev = nullptr;
    WaitBlock* next = nullptr;
    bool linked = false;
};

class Object {
  public:
    virtual ~Object() = default;
    // Waitable objects answer these under stateLock(), for the waiting
    // `thread` (null where no thread waits: the object's state alone).
    virtual bool waitable() const { return false; }
    virtual bool isSignalled(const ThreadRecord* thread) {
        (void)thread;
        return false;
    }
    // Takes what a satisfied wait takes (an auto-reset event's signal, a
    // semaphore count, a mutex ownership). True when that was an abandoned
    // mutex, which the wait's result tells.
    virtual bool acquire(ThreadRecord& thread) {
        (void)thread;
        return false;
    }
    // State kept outside this process (named objects across processes, the
    // machine's process table): waits look at it again every few
    // milliseconds.
    virtual bool polled() const { return false; }

    // Under stateLock(), after every change that may let waits on this
    // object end: ends each such wait, in the order the waits began, taking
    // for it what it takes, and wakes its thread. An auto-reset event set
    // with several waiters so releases one, a semaphore released by n at
    // most n, a manual-reset event all.
    void wakeWaiters();
    // Under stateLock(): the waits linked here.
    size_t waiterCount() const;

    // The wait blocks of the threads waiting on this object, under stateLock().
    WaitBlock* firstWait = nullptr;
    WaitBlock* lastWait = nullptr;
};

HANDLE insertHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> lookupHandle(HANDLE handle);
template <class T> std::shared_ptr<T> lookupAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
bool eraseHandle(HANDLE handle);

// Sets the event behind `handle` if it is one (used by I/O completions).
void signalEventHandle(HANDLE handle);
void resetEventHandle(HANDLE handle);

// The status an OVERLAPPED holds. It is stored last, after the byte count,
// and read as HasOverlappedIoCompleted reads it (the I/O may complete on
// another thread at any moment).
inline NTSTATUS ioStatus(const OVERLAPPED* ov) {
    return static_cast<NTSTATUS>(static_cast<uint32_t>(__atomic_load_n(&ov->Internal, __ATOMIC_ACQUIRE)));
}
inline void setIoStatus(OVERLAPPED* ov, NTSTATUS status) {
    __atomic_store_n(&ov->Internal, static_cast<ULONG_PTR>(static_cast<uint32_t>(status)), __ATOMIC_RELEASE);
}

// Win32 error of an NT status, as the system maps the ones the machine gives.
DWORD errorFromStatus(NTSTATUS status);

// Sets the calling thread's last error and returns `result`.
template <class R> R fail(DWORD error, R result) {
    SetLastError(error);
    return result;
}

// Text conversions for the A and W entry points.
std::string narrowFromWide(const WCHAR* text);
std::wstring wideFromNarrow(const char* text);

// Lower-case ASCII copy, for names that Windows compares without case.
std::string lowerAscii(std::string text);

// Gives the calling thread an alternate signal stack, so that its stack's
// overflow reaches the unhandled-exception filter (exceptions.cpp).
void prepareThreadExceptionStack();

// Thrown by ExitThread and FreeLibraryAndExitThread; a thread made by
// CreateThread ends with `code` and then frees `module`, if any.
struct ThreadExit {
    DWORD code;
    HMODULE module;
};

} // namespace win32rt

namespace win32rt {

class NamedPresence;

// An event; a named one keeps its state in the machine's folder, where every
// process of the machine sees it.
class Event : public Object {
  public:
    Event(bool manualReset, bool initial);
    bool waitable() const override { return true; }
    bool isSignalled(const ThreadRecord* thread) override;
    bool acquire(ThreadRecord& thread) override;
    bool polled() const override { return shared_ != nullptr; }
    void set();
    void reset();
    void attachShared(NamedPresence* shared) { shared_ = shared; }
    NamedPresence* shared() const { return shared_; }
    std::shared_ptr<NamedPresence> presence;

    // The input descriptors of handles to this event (event_input.cpp),
    // under stateLock(): each is readable exactly while the event is
    // signalled. syncInputs brings them in line after every change.
    struct Input {
        HANDLE handle;
        int fd;
        bool readable;
    };
    std::vector<Input> inputs;
    void syncInputs();

  private:
    bool manual_;
    bool signalled_;
    NamedPresence* shared_ = nullptr;
};

// Called for every handle leaving the handle table, with its object: the
// handle's input descriptor, if any, stops following the event.
void dropEventInput(HANDLE handle, Object& object);

} // namespace win32rt

namespace win32rt {

// USB hubs and host controllers of the machine's USB tree (usb_io.cpp).
// usbOpen returns false when the path names none of them.
bool usbOpen(const char* path, DWORD flags, HANDLE* handle);
bool isUsbFile(HANDLE handle);
BOOL usbDeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                        LPDWORD returned, LPOVERLAPPED overlapped);
// Cancels the calling thread's pending requests (callerOnly) or all, or only
// those of `only`; ERROR_NOT_FOUND when CancelIoEx finds none.
BOOL usbCancelIo(HANDLE handle, bool callerOnly, LPOVERLAPPED only);

} // namespace win32rt

namespace win32rt {

// Files on the disk (disk_files.cpp): every path that is not a device path.
DWORD errorFromErrno(int error);
bool isDiskPath(const char* path);
HANDLE diskCreateFile(const char* path, DWORD access, DWORD disposition, DWORD flags);
bool isDiskFile(HANDLE handle);
BOOL diskWriteFile(HANDLE handle, const void* buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);

} // namespace win32rt

namespace win32rt {

// Finding the file of a program to start (shell_execute.cpp), shared by the
// shell and by CreateProcess.
std::string joinPath(const std::string& folder, const std::string& name);
// The folders PATH names, in order (empty entries skipped).
std::vector<std::string> searchPathFolders();
// The first of "<folder>/<name>" that exists ("" is the current folder): its
// path and attributes, or INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND.
DWORD findInFolders(const std::string& name, const std::vector<std::string>& folders, std::string& path);

// Handles on a program this process started (processes.cpp), with every
// access right: they are signalled once the process has left the machine's
// process table.
HANDLE startedProcessHandle(uint32_t processId, const std::string& imagePath);
HANDLE startedThreadHandle(uint32_t processId);

} // namespace win32rt

namespace win32rt {

// The stack unwinder of the symbol handler (dbghelp.cpp), loaded on first
// use; the exception filter's set-up loads it ahead of any crash, since a
// library is best not loaded from inside a signal handler. False when it
// cannot be had.
bool loadUnwinder();

} // namespace win32rt
