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

} // namespace standin
