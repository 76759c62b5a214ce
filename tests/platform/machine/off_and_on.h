// The two ways a device leaves its working state and comes back, as tests of
// the HID class walk them: Plug and Play stop and start, and D3 and D0.
#pragma once

#include <vector>

#include "machine/hid_class.h"

namespace machinetest {

struct OffAndOn {
    const char* name;
    NTSTATUS (*off)(machine::HidClass&, int device);
    NTSTATUS (*on)(machine::HidClass&, int device);
};

inline std::vector<OffAndOn> offAndOnRows()
{
    return {
        {"stop and start", [](machine::HidClass& c, int d) { return c.stopDevice(d); },
         [](machine::HidClass& c, int d) { return c.startDevice(d); }},
        {"D3 and D0", [](machine::HidClass& c, int d) { return c.setDevicePower(d, false); },
         [](machine::HidClass& c, int d) { return c.setDevicePower(d, true); }},
    };
}

} // namespace machinetest
