// The program log, its trace levels and the program's version words.
#pragma once

#include <cstdint>

// Levels of logMessage.
enum LogLevel { LOG_ERROR = 0, LOG_WARNING = 1, LOG_INFO = 2, LOG_TRACE = 3 };

// Writes one line, prefixed with the local time, through FOX's trace output
// when `level` is below the trace level. Callable from any thread. The text
// (printf conventions) carries its own line feed; it is cut at 1,023
// characters.
void logMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Major, minor, build and revision of the program file's fixed version; zero
// until the FOX thread has read them.
extern uint16_t programVersion[4];

// Reads the version resource of a program file; logs its failures.
void queryFileVersion(const char* path);
