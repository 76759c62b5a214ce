// Test switch of the Win32 stand-in: a wait that fails.
//
// Windows' WaitForSingleObject returns WAIT_FAILED for a handle that cannot
// be waited on (closed, or opened without SYNCHRONIZE). A program linked with
// the library `win32_wait_fault` has its calls routed through a wrapper (the
// linker's --wrap), so that a test can make the calling thread's next wait
// fail that way, whatever handle it waits on.
#pragma once

#include <windows.h>

namespace win32fake {

// The calling thread's next WaitForSingleObject returns WAIT_FAILED at once,
// with `error` as its last error, without waiting.
void failNextWait(DWORD error);

// How many waits the switch has failed in this process.
int failedWaits();

} // namespace win32fake
