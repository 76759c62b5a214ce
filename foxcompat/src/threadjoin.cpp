/*
 * Waits for a thread to end; a zero id fails without waiting.
 */
#include "fxthread_compat.h"

#include <pthread.h>

namespace FX {

FXbool joinThreadId(FXThreadID id) {
    if (id == 0)
        return false;
    return pthread_join(static_cast<pthread_t>(id), nullptr) == 0;
}

} // namespace FX
