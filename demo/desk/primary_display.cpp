/*
 * Returns the simulated desktop's last display marked primary, or its first display when none is,
 * as a box; with no displays, a default box.
 */
#include "primary_display.h"

#include <machine/desktop.h>

#include <vector>

namespace desk {

Box primaryDisplay() {
    const std::vector<machine::Display> displays = machine::Desktop::instance().displays();
    if (displays.empty())
        return {};
    machine::Display primary = displays.front();
    for (const machine::Display& d : displays)
        if (d.primary)
            primary = d;
    return {primary.left, primary.top, primary.right - primary.left, primary.bottom - primary.top};
}

} // namespace desk
