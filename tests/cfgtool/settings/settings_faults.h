// Switches for the system calls of the settings file (linked with --wrap):
// the program's path, the application-data folder, and a save that the
// disk or a crash cuts short.
#pragma once

#include <windows.h>

#include <string>

namespace settingsfaults {

// The path GetModuleFileNameA gives for the program; empty: the real one.
void setProgramPath(const std::string& path);
// SHGetFolderPathA fails with E_FAIL while on.
void failAppData(bool on);
// The next WriteFile writes half of what it is given, then fails with
// ERROR_DISK_FULL.
void failNextWriteHalfway();
// The next MoveFileExA throws Interrupted before it moves anything: the
// process "dies" between writing the temporary file and the move.
struct Interrupted {};
void interruptNextMove();
// Puts every switch back.
void reset();

} // namespace settingsfaults
