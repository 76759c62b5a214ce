/*
 * Turns the reports the tablet hands to Windows into moves of the machine's cursor. moveCursor
 * picks the report layout by the collection's name and copies the bytes into the matching struct
 * only when the length matches exactly. Pen and absolute pointer positions are scaled with across;
 * pen reports map onto the primary display, absolute pointer reports onto the box around all
 * displays, and mouse reports add their motion to the current cursor position. followWindowsInput
 * drains the queued reports and applies them one by one.
 */
#include "windows_pointer.h"

#include "primary_display.h"

#include <machine/desktop.h>
#include <machine/hid_class.h>
#include <padrelay.h>

#include <algorithm>
#include <cstring>

namespace desk {

namespace {

// memcpy asks only that the lengths match, not that the stored bytes are aligned for the struct;
// any other length is refused.
template <class Report> bool read(const machine::WindowsInput& input, Report* report) {
    if (input.report.size() != sizeof(Report))
        return false;
    std::memcpy(report, input.report.data(), sizeof(Report));
    return true;
}

// A value of 0..range over a span of pixels from `start`.
int32_t across(int32_t start, int32_t span, int value, int range) {
    // The product is taken in 64 bits so that value times span cannot overflow 32; e.g. value 4096
    // of range 8192 over a span of 1920 from 0 gives 960, rounded toward zero.
    return start + static_cast<int32_t>(static_cast<int64_t>(value) * span / range);
}

} // namespace

bool moveCursor(const machine::WindowsInput& input) {
    machine::Desktop& desktop = machine::Desktop::instance();
    const std::vector<machine::Display> displays = desktop.displays();
    // With no display there is nothing to map a position onto, so even a mouse report moves
    // nothing.
    if (displays.empty())
        return false;
    if (input.collection == "pen") {
        PenReport pen;
        if (!read(input, &pen) || (pen.status & PEN_IN_RANGE) == 0)
            return false;
        const Box primary = primaryDisplay();
        desktop.setCursorPos({across(primary.x, primary.width, pen.x, TABLET_MAX_X),
                              across(primary.y, primary.height, pen.y, TABLET_MAX_Y)});
        return true;
    }
    if (input.collection == "pointer") {
        AbsoluteMouseReport pointer;
        if (!read(input, &pointer))
            return false;
        // Starting from the first display and widening by every one gives the bounding box; e.g.
        // displays at 0..1920 and 1920..3200 give left 0 and right 3200.
        machine::Display screen = displays.front();
        for (const machine::Display& d : displays) {
            screen.left = std::min(screen.left, d.left);
            screen.top = std::min(screen.top, d.top);
            screen.right = std::max(screen.right, d.right);
            screen.bottom = std::max(screen.bottom, d.bottom);
        }
        desktop.setCursorPos({across(screen.left, screen.right - screen.left, pointer.x, ABSOLUTE_MOUSE_MAX),
                              across(screen.top, screen.bottom - screen.top, pointer.y, ABSOLUTE_MOUSE_MAX)});
        return true;
    }
    if (input.collection == "mouse") {
        RelativeMouseReport mouse;
        // A report with no motion counts as moving nothing, so the caller sees false.
        if (!read(input, &mouse) || (mouse.x == 0 && mouse.y == 0))
            return false;
        const machine::ScreenPoint at = desktop.cursorPos();
        desktop.setCursorPos({at.x + mouse.x, at.y + mouse.y});
        return true;
    }
    return false;
}

void followWindowsInput(machine::HidClass& hid) {
    // The result is not checked: reports that move nothing are simply dropped.
    for (const machine::WindowsInput& input : hid.takeWindowsInput())
        moveCursor(input);
}

} // namespace desk
