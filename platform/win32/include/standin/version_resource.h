// The version resource of the running program, as the build gives it
// (win32_version_resource() in CMake): what a Windows program carries in its
// VERSIONINFO resource. GetFileVersionInfo on the program's own file reads it.
#pragma once

#include <cstdint>

namespace standin {

struct VersionResourceRegistration {
    VersionResourceRegistration(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision);
};

} // namespace standin
