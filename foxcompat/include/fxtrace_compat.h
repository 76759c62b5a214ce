// FOX 1.7's trace output on FOX 1.6.
//
// The one trace level is FOX's own `fxTraceLevel`; at start-up it is read
// from the environment variable "FOX_TRACE_LEVEL" (0 when absent), which
// FOX 1.6 does not do. A line is written when its level is below the trace
// level: formatted to at most 1,023 characters, sent to the debugger output
// and written to standard error, which is flushed. No newline is added.
#pragma once

#include <fxver.h>
#include <fxdefs.h>

namespace FX {

void fxtraceCompat(FXuint level, const FXchar* format, ...) FX_PRINTF(2, 3);

// The trace level a value of "FOX_TRACE_LEVEL" gives: its decimal number,
// 0 for a missing or unreadable value, saturated at the largest level.
FXuint fxTraceLevelFromText(const FXchar* text);

} // namespace FX
