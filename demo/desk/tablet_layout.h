// The tablet window as a person sees it: the surface (the tablet's active
// area, one pixel for 32 tablet units), the pressure slider beside it, a
// status line, and two rows of controls, each with a short label under it
// that names its key and what it does.
#pragma once

#include "box.h"

#include <padrelay.h>

#include <cstdint>
#include <string>
#include <vector>

namespace desk {

constexpr int kUnitsPerPixel = 32;
constexpr int kSurfaceWidth = TABLET_MAX_X / kUnitsPerPixel;  // 560
constexpr int kSurfaceHeight = TABLET_MAX_Y / kUnitsPerPixel; // 320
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
    Box window;  // size only
    Box surface; // the child window the pen plays on
    Box slider;  // the pressure bar
    int sliderTextX;
    int statusBaseline; // the pen's state
    int hintBaseline;   // what the mouse does on the surface
    std::vector<Control> controls;
};

const TabletLayout& tabletLayout();

// The tablet point under a pixel of the surface; the edge pixels reach 0 and
// the tablet's maximum. Pixels off the surface give the nearest edge.
uint16_t tabletX(int pixel);
uint16_t tabletY(int pixel);

// The pressure a point of the slider sets (the bar's top is the maximum),
// and the height of the bar's fill for a pressure.
int pressureAtSlider(int y);
int sliderFill(int pressure);

} // namespace desk
