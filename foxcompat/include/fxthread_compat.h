// Joining a FOX thread on FOX 1.6.
//
// FOX 1.6's FXThread::join returns at once, neither waiting for the thread
// nor reaping it, when the thread has already cleared its id on its way out
// of run(). A caller that kept the id from the start joins it here instead.
#pragma once

#include <fx.h>

namespace FX {

// Waits until the thread with this id has ended and releases it; false for
// an id of 0 or one that cannot be joined.
FXbool joinThreadId(FXThreadID id);

} // namespace FX
