// Where the simulated PC's primary display lies (the first display when none
// is marked primary), in virtual-screen pixels: the demo makes it the X
// screen, so these are the X screen's pixels too.
#pragma once

#include "box.h"

namespace desk {

// The task bar along the display's bottom, where the notification area is
// (machine::NotificationArea lays its icons out in it).
constexpr int kTaskBarHeight = 40;

Box primaryDisplay();

} // namespace desk
