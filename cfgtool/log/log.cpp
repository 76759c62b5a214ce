/*
 * Formats a log line into a fixed buffer, stamps it with the local time to the millisecond, and
 * passes it to FOX's trace output at the same level.
 */
#include "log.h"

#include <windows.h>

#include <fx.h>
#include <fxtrace_compat.h>

#include <cstdarg>
#include <cstdio>

void logMessage(int level, const char* format, ...) {
    // A line the trace level leaves out costs no formatting.
    if (static_cast<FX::FXuint>(level) >= FX::fxTraceLevel)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf truncates to 1,023 characters plus the terminator, so a longer message loses its
    // tail, including its line feed.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);

    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[64];
    // The bracketed stamp is 25 characters, well within the 64-byte prefix.
    std::snprintf(prefix, sizeof prefix, "[%04d-%02d-%02d %02d:%02d:%02d.%03d]", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    FX::fxtraceCompat(static_cast<FX::FXuint>(level), "%s %s", prefix, text);
}
