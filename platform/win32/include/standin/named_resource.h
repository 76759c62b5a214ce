// The named resources of the running program, as the build compiles them in
// (win32_named_resource() in CMake): what a Windows program carries from the
// lines "NAME TYPE file" of its .rc file. FindResourceA on the program's
// module finds them.
#pragma once

#include <cstddef>

namespace standin {

struct NamedResourceRegistration {
    // `type` and `name` as FindResourceA takes them: "#n" for the number n.
    // The data stays where it is while the program runs.
    NamedResourceRegistration(const char* type, const char* name, const unsigned char* data, size_t size);
};

} // namespace standin
