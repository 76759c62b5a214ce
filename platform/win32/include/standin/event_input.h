// An event handle as an input source of an event loop that waits on file
// descriptors (FOX's FXApp::addInput takes a descriptor here, where it takes
// a HANDLE on Windows and waits on it together with the message queue).
#pragma once

#include <windows.h>

namespace standin {

// The descriptor of event handle `event`: it polls readable exactly while the
// event is signalled, whether the event is set in this process or, for a
// named event, by another process of the machine (which this process notices
// through the machine's objects folder, within a few milliseconds), and
// unreadable once it is reset. Only readability has a meaning (an input
// registered for reading, INPUT_READ); nothing is to be read from it.
//
// The same handle always gives the same descriptor; another handle to the
// same event gives another one. The descriptor belongs to the handle: when
// the handle is closed, the descriptor stops following the event and never
// becomes readable again, and its number stays taken for the rest of the
// process, so that an input still registered on it (an error of the program,
// as on Windows) sees nothing rather than some other file opened later.
//
// A manual-reset event stays readable until ResetEvent. An auto-reset event
// is readable while it is set; unlike Windows, where the loop's own wait
// takes the signal, here the handler takes it (WaitForSingleObject with a
// time-out of 0, or ResetEvent), and the loop calls the handler again for as
// long as it leaves the event set.
//
// Returns -1 with ERROR_INVALID_HANDLE when `event` is not an event handle,
// or with the error of the system when no descriptor can be made.
int eventInputDescriptor(HANDLE event);

} // namespace standin
