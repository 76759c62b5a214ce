/*
 * Fault switches for the device worker's system calls. Each __wrap_ function runs in place of its
 * system call, reads switches that the workerfaults functions set, and then either fails with a
 * chosen error or calls the __real_ function. The read, result-edit and semaphore switches are
 * cleared by the call they fire on, while failWaits stays on until turned off. Timed waits become
 * polls against the machine clock, and the wait in progress is kept under waitLock for
 * currentWait.
 */
#include "worker_faults.h"

#include <machine/clock.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

extern "C" {
DWORD __real_WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);
BOOL __real_ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED ov);
BOOL __real_GetOverlappedResult(HANDLE file, LPOVERLAPPED ov, LPDWORD bytes, BOOL wait);
HANDLE __real_CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCSTR name);
}

namespace {
std::atomic<bool> waitsFail{false};
std::atomic<long> waits{0};
std::mutex readLock;
DWORD readError = 0;
HANDLE readFile = nullptr; // null: any file
std::atomic<bool> semaphoreFails{false};
std::mutex waitLock;
bool waiting = false;
// Holds meaningful data only while waiting is true, and both are read and written under waitLock.
workerfaults::TimedWait inProgress;
std::mutex editLock;
const OVERLAPPED* editOverlapped = nullptr;
std::function<void(DWORD&)> nextEdit;
} // namespace

namespace workerfaults {
void failWaits(bool on) {
    waitsFail = on;
}
long waitCalls() {
    return waits.load();
}
bool currentWait(TimedWait& wait) {
    std::lock_guard<std::mutex> guard(waitLock);
    if (waiting)
        wait = inProgress;
    return waiting;
}
void failNextRead(DWORD error, HANDLE file) {
    std::lock_guard<std::mutex> guard(readLock);
    readError = error;
    readFile = file;
}
void failNextSemaphore() {
    semaphoreFails = true;
}
void editNextResult(const OVERLAPPED* ov, std::function<void(DWORD&)> edit) {
    std::lock_guard<std::mutex> guard(editLock);
    editOverlapped = ov;
    nextEdit = std::move(edit);
}
} // namespace workerfaults

extern "C" {

DWORD __wrap_WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    // Every call is counted, including failed and infinite ones, so number matches waitCalls() at
    // the moment the wait begins.
    const long number = ++waits;
    if (waitsFail.load()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // Infinite waits pass straight through and are not recorded, so currentWait reports false
    // while one runs.
    if (ms == INFINITE)
        return __real_WaitForMultipleObjects(count, handles, waitAll, ms);
    machine::Clock& clock = machine::Clock::instance();
    const uint64_t deadline = clock.nowMs() + ms;
    {
        std::lock_guard<std::mutex> guard(waitLock);
        inProgress = {number, ms, deadline};
        waiting = true;
    }
    DWORD result;
    for (;;) {
        // The zero time-out poll lets the machine clock end the wait: with ms 500 at clock 1000,
        // the deadline is 1500 and the wait returns WAIT_TIMEOUT once the clock reads 1500.
        result = __real_WaitForMultipleObjects(count, handles, waitAll, 0);
        if (result != WAIT_TIMEOUT || clock.nowMs() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::lock_guard<std::mutex> guard(waitLock);
    waiting = false;
    return result;
}

BOOL __wrap_ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED ov) {
    DWORD error = 0;
    if (ov != nullptr) {
        std::lock_guard<std::mutex> guard(readLock);
        // A read on another file leaves the switch set, and clearing readError means only one read
        // fails.
        if (readFile == nullptr || readFile == file) {
            error = readError;
            readError = 0;
        }
    }
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return __real_ReadFile(file, buffer, length, read, ov);
}

BOOL __wrap_GetOverlappedResult(HANDLE file, LPOVERLAPPED ov, LPDWORD bytes, BOOL wait) {
    const BOOL ok = __real_GetOverlappedResult(file, ov, bytes, wait);
    if (ok && bytes != nullptr) {
        std::function<void(DWORD&)> edit;
        {
            std::lock_guard<std::mutex> guard(editLock);
            if (ov == editOverlapped) {
                // The edit is taken out under the lock and run after it is released, so an edit
                // that calls editNextResult does not block on editLock.
                edit.swap(nextEdit);
                editOverlapped = nullptr;
            }
        }
        if (edit)
            edit(*bytes);
    }
    return ok;
}

HANDLE __wrap_CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCSTR name) {
    // Exchanging the flag with false clears it in the same step, so exactly one call fails.
    if (semaphoreFails.exchange(false)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return __real_CreateSemaphoreA(sa, initial, maximum, name);
}

} // extern "C"
