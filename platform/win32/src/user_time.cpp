// Multimedia time of the stand-in: the machine's clock in milliseconds.
#include <windows.h>

#include "machine/clock.h"

extern "C" DWORD WINAPI timeGetTime(void) {
    return static_cast<DWORD>(machine::Clock::instance().nowMs());
}
