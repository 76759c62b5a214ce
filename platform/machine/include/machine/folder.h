// The folder that holds the simulated PC's lasting state: the registry, the
// application-data folder, the Windows folder, and the named objects that
// work across processes. YARVO_MACHINE_DIR names it (every test process gets
// a fresh one); without it a folder under the user's home is used.
#pragma once

#include <string>

namespace machine {

// The folder, created if missing. Never ends with a separator.
std::string machineFolder();

// The Windows folder "<machine>/Windows" and its system folder
// "<machine>/Windows/System32". A machine without a Windows folder is a fresh
// one: the first look lays the folder out, with the system tools that
// programs start present as files (systemTools()). From then on the folder
// is the machine's own: a test may remove the system folder or a tool, and
// nothing brings it back.
std::string windowsFolder();
std::string systemFolder();
const char* const* systemTools(); // null-terminated list of file names

} // namespace machine
