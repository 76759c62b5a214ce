// The tablet window as a person sees it: the surface (the tablet's active
// area, its shape kept: one pixel for 32 tablet units at full size, more on
// a smaller one), the pressure slider beside it, and to their right a status
// line, a hint and two rows of controls, each with a short label under it
// that names its key and what it does. The window is wide and low, so that
// it fits below a program's window.
#pragma once

#include "box.h"

#include <padrelay.h>

#include <cstdint>
#include <string>
#include <vector>

namespace desk {

constexpr int kUnitsPerPixel = 32;
// The surface at full size.
constexpr int kSurfaceWidth = TABLET_MAX_X / kUnitsPerPixel;  // 560
constexpr int kSurfaceHeight = TABLET_MAX_Y / kUnitsPerPixel; // 320
// The lowest surface a window is given where the room is smaller.
constexpr int kSmallestSurfaceHeight = 96;
// One notch of the mouse wheel changes the pressure by this much.
constexpr int kPressureStep = 256;

enum class ControlKind {
    Barrel,       // held: the pen's barrel button (PEN_BARREL)
    SecondBarrel, // held: the pen's third button (PEN_BUTTON3)
    Eraser,       // toggled: the eraser bit (PEN_ERASER)
    SideButton,   // held: the side button that opens the quick-tool menu
    WheelLeft,    // one notch counterclockwise (the wheel's second direction)
    WheelRight,   // one notch clockwise (its first direction)
    TabletButton, // held: one of the tablet's eight buttons
};

struct Control {
    ControlKind kind;
    int index;           // the tablet button (0..7); 0 for the others
    std::string caption; // on the button
    std::string label;   // under it
    char key;            // the key that does the same (a lower-case letter or a digit)
    Box box;
    int labelBaseline;
};

struct TabletLayout {
    Box window;  // its place on the screen; the parts below are in the window
    Box surface; // the child window the pen plays on
    Box slider;  // the pressure bar
    int sliderTextX;
    int textX;          // the status line and the hint
    int statusBaseline; // the pen's state
    int hintBaseline;   // what the mouse does on the surface
    std::vector<Control> controls;

    // The tablet point under a pixel of the surface; the edge pixels reach 0
    // and the tablet's maximum. Pixels off the surface give the nearest edge.
    uint16_t tabletX(int pixel) const;
    uint16_t tabletY(int pixel) const;
    // The pressure a point of the slider sets (the bar's top is the
    // maximum), and the height of the bar's fill for a pressure.
    int pressureAtSlider(int y) const;
    int sliderFill(int pressure) const;
};

// The window with a surface this high (kSmallestSurfaceHeight up to
// kSurfaceHeight), at the screen's top left corner.
TabletLayout tabletLayout(int surfaceHeight = kSurfaceHeight);

// The window on a display below a program's window (`program` empty: no
// program), with the largest surface, up to full size, that lets it fit
// between the two and within the display's width; at the display's bottom,
// above the task bar where there is room for it, and centred across, so
// that the calibration's targets in the bottom corners stay in sight. Where
// the room is too small even for the smallest surface, the window lies over
// the program's lower part.
TabletLayout tabletBelow(const Box& display, const Box& program);

} // namespace desk
