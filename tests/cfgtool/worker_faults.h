// Test switches for the device worker's system calls. A binary that links
// `cfgtool_worker_faults` has its calls to WaitForMultipleObjects, ReadFile,
// GetOverlappedResult and CreateSemaphoreA routed through these switches
// (the linker's --wrap); untouched, every call goes through unchanged.
#pragma once

#include <windows.h>

#include <functional>

namespace workerfaults {

// While on, every WaitForMultipleObjects fails at once with WAIT_FAILED and
// ERROR_INVALID_HANDLE, as a wait on a closed handle does.
void failWaits(bool on);
// WaitForMultipleObjects calls so far.
long waitCalls();

// The next overlapped ReadFile fails at once with `error` and starts nothing,
// as a read the system refuses before it reaches the device.
void failNextRead(DWORD error);

// The next CreateSemaphoreA fails with ERROR_NOT_ENOUGH_MEMORY.
void failNextSemaphore();

// Runs `edit` after the next GetOverlappedResult on `ov` that succeeds, on
// the caller's thread, with its byte count (which it may change).
void editNextResult(const OVERLAPPED* ov, std::function<void(DWORD& bytes)> edit);

} // namespace workerfaults
