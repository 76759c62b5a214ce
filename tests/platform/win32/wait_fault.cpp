/*
 * Routes WaitForSingleObject through a wrapper that, once armed, fails the calling thread's next
 * wait with a chosen last error and counts it process-wide; otherwise the real call runs.
 */
#include "wait_fault.h"

#include <atomic>

namespace {

thread_local bool failNext = false;
thread_local DWORD failError = 0;
std::atomic<int> failed{0};

} // namespace

extern "C" DWORD __real_WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

extern "C" DWORD __wrap_WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (failNext) {
        // Disarms before failing, so each failNextWait fails one wait only.
        failNext = false;
        ++failed;
        SetLastError(failError);
        return WAIT_FAILED;
    }
    return __real_WaitForSingleObject(hHandle, dwMilliseconds);
}

namespace win32fake {

void failNextWait(DWORD error) {
    failError = error;
    failNext = true;
}

int failedWaits() {
    return failed.load();
}

} // namespace win32fake
