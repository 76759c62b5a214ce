// Windows' pointer on the simulated PC: the reports the tablet's collections
// hand to Windows move the machine's cursor (machine::Desktop), as Windows
// moves the pointer for a pen digitizer (its range over the primary
// display, while the pen is in range), an absolute pointer (0..8192 over the
// virtual screen) and a mouse (by its motion).
#pragma once

namespace machine {
class HidClass;
struct WindowsInput;
} // namespace machine

namespace desk {

// Moves the cursor for one report; false for a report that moves nothing
// (the keyboard, a pen out of range, a report of another length).
bool moveCursor(const machine::WindowsInput& input);

// Takes the reports Windows has received since the last call and moves the
// cursor for each, in order.
void followWindowsInput(machine::HidClass& hid);

} // namespace desk
