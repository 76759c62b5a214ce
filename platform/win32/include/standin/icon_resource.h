// The icon resources of the running program, as the build compiles them in
// (win32_icon_resource() in CMake): what a Windows program carries from the
// ICON lines of its .rc file. LoadIconA on the program's module finds them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

struct IconResourceRegistration {
    IconResourceRegistration(uint16_t id, const unsigned char* data, size_t size);
};

// The file of the program's icon resource `id` as the build compiled it in
// (a PNG or an icon file), for a shell that draws the icon; false when the
// program has no such icon. The bytes stay while the program runs.
bool iconResourceFile(uint16_t id, const unsigned char** data, size_t* size);

} // namespace standin
