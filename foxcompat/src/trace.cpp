/*
 * Reads a trace level from FOX_TRACE_LEVEL once at start-up and writes each trace message below
 * that level to the debugger and to stderr.
 */
#include "fxtrace_compat.h"

#include <windows.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace FX {

FXuint fxTraceLevelFromText(const FXchar* text) {
    if (text == nullptr)
        return 0;
    // Null text gives 0, leading blanks and tabs are skipped, and text not starting with a digit
    // gives 0.
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text < '0' || *text > '9')
        return 0;
    unsigned long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        // Saturates rather than wraps, so "4294967296" gives UINT_MAX.
        if (value > UINT_MAX)
            return UINT_MAX;
    }
    return static_cast<FXuint>(value);
}

namespace {

// Start-up: the trace level from the environment.
const bool levelRead = [] {
    fxTraceLevel = fxTraceLevelFromText(std::getenv("FOX_TRACE_LEVEL"));
    return true;
}();

} // namespace

void fxtraceCompat(FXuint level, const FXchar* format, ...) {
    // Only levels below the set one are written, so a level of 0 writes nothing.
    if (level >= fxTraceLevel)
        return;
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 1023 characters and stay terminated.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    OutputDebugStringA(message);
    std::fputs(message, stderr);
    std::fflush(stderr);
}

} // namespace FX
