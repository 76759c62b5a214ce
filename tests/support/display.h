// A display of the simulated desktop, for test tables.
#pragma once

#include <machine/desktop.h>

#include <cstdint>

namespace testsupport {

inline machine::Display display(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                bool primary = false, int orientation = 0) {
    machine::Display d;
    d.deviceName = name;
    d.left = left;
    d.top = top;
    d.right = right;
    d.bottom = bottom;
    d.primary = primary;
    d.orientation = orientation;
    return d;
}

} // namespace testsupport
