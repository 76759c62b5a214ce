// The debugger-output sink of the simulated PC: where OutputDebugString goes.
//
// Quiet unless asked: YARVO_DEBUG_OUTPUT=stderr writes every string to
// standard error, any other value names a file that the strings are appended
// to. Tests capture the output of their own process.
#pragma once

#include <string>

namespace machine {

// One OutputDebugString call: the text as it was given, nothing added.
void writeDebugOutput(const std::string& text);

// Tests: while capturing, every string is also kept in memory.
void startDebugOutputCapture();
std::string takeDebugOutput(); // what was captured since the start or the last take
void stopDebugOutputCapture();

} // namespace machine
