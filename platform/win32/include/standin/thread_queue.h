// For a message loop that is not GetMessage: an engine whose own main loop
// also serves a thread's message queue learns through this wake-up that
// something arrived for that thread (a posted message, a sent message, a
// WinEvent), and then retrieves it with PeekMessage as usual.
#pragma once

#include <windows.h>

namespace standin {

typedef void (*ThreadQueueWakeup)(void* context);

// Sets (or, with a null `wake`, clears) the wake-up of thread `thread`. It is
// called on the posting thread, after the item is queued, and must not call
// back into the message functions.
void setThreadQueueWakeup(DWORD thread, ThreadQueueWakeup wake, void* context);

} // namespace standin
