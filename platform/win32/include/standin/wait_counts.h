// For tests of the stand-in's waits: which threads a signal wakes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace standin {

// How often the calling thread has been woken out of a wait of the stand-in
// (an object wait, an internal wait for an I/O or for a thread's start, a
// wait for messages or for a sent message's reply). A wait's time-out, and
// its own looks at the manual clock or at named objects, are no wake-ups.
uint64_t wakeupsOfThisThread();

// How many wait blocks of this process's threads are linked to the object
// behind `handle` at this moment: one for each thread waiting on it (0 for a
// handle that names no object).
size_t waitersOn(HANDLE handle);

// Whether thread `threadId` sleeps waiting on its message queue (in
// GetMessage, or for the reply to a message it sent) and nothing has woken
// it since it went to sleep.
bool waitsOnMessageQueue(DWORD threadId);

} // namespace standin
