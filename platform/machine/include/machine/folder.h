// The folder that holds the simulated PC's lasting state: the registry, the
// application-data folder, and the named objects that work across processes.
// YARVO_MACHINE_DIR names it (every test process gets a fresh one); without
// it a folder under the user's home is used.
#pragma once

#include <string>

namespace machine {

// The folder, created if missing. Never ends with a separator.
std::string machineFolder();

} // namespace machine
