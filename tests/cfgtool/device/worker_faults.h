// Test switches for the device worker's system calls. A binary that links
// `cfgtool_worker_faults` has its calls to WaitForMultipleObjects, ReadFile,
// GetOverlappedResult and CreateSemaphoreA routed through these switches
// (the linker's --wrap); untouched, every call goes through unchanged.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

namespace workerfaults {

// While on, every WaitForMultipleObjects fails at once with WAIT_FAILED and
// ERROR_INVALID_HANDLE, as a wait on a closed handle does.
void failWaits(bool on);
// WaitForMultipleObjects calls so far.
long waitCalls();

// The wait the worker is in now: its number (waitCalls() when it began), its
// time-out and its deadline on the machine clock. False while no timed wait
// is in progress. A timed wait here ends exactly when the machine clock
// reaches its deadline (the handles are polled meanwhile), so a test that
// steps the clock to the deadline knows the wait timed out there.
struct TimedWait {
    long number;
    DWORD timeoutMs;
    uint64_t deadline;
};
bool currentWait(TimedWait& wait);

// The next overlapped ReadFile on `file` (on any file when null) fails at
// once with `error` and starts nothing, as a read the system refuses before
// it reaches the device.
void failNextRead(DWORD error, HANDLE file = nullptr);

// The next CreateSemaphoreA fails with ERROR_NOT_ENOUGH_MEMORY.
void failNextSemaphore();

// Runs `edit` after the next GetOverlappedResult on `ov` that succeeds, on
// the caller's thread, with its byte count (which it may change).
void editNextResult(const OVERLAPPED* ov, std::function<void(DWORD& bytes)> edit);

} // namespace workerfaults
