// The pen settings the device service works with: the digitizer
// configuration rebuilt from the settings text, the pressure curve, the
// four-point calibration transform and the table of button functions from
// which the menus are built and a stored setting is resolved.
#pragma once

#include <fx.h>

#include <stdint.h>

#include "buttonfunction.h"

// Button slots: 0..7 are the tablet's eight buttons (bits 0..7 of a button
// packet's button byte); then the pen's third button, its barrel button and
// the second side button the tablet reports as the eraser bit.
enum ButtonSlot {
    TABLET_BUTTON_COUNT = 8,
    BUTTON_SLOT_PEN_BUTTON3 = 8,
    BUTTON_SLOT_PEN_BARREL = 9,
    BUTTON_SLOT_PEN_ERASER = 10,
    BUTTON_SLOT_COUNT = 11,
};

// The function of one slot as the settings name it, and the detail text its
// function object gives (ButtonFunction::name).
struct ButtonSetting {
    int functionId; // a ButtonFunctionId
    FXString label;
};

// ---- pressure curve ----------------------------------------------------------

struct CurvePoint {
    double x;
    double y;
};

// A Bezier curve of up to four control points; `count` of them are valid.
struct BezierCurve {
    CurvePoint points[4];
    int count;
};

// The point of the curve at parameter t, by de Casteljau's method: (0, 0)
// for no points, the point itself for one, the quadratic for three, the
// cubic over all four for any other count.
CurvePoint evalBezier(const BezierCurve& curve, double t);

// ---- calibration transform ---------------------------------------------------

// The nearest integer, halves away from zero; 0 for a value that is not
// finite or does not fit 32 bits.
int32_t roundToInt32(double value);

struct CalibrationPoint {
    int32_t x;
    int32_t y;
};

// Fills `matrix` with the projective mapping that carries the quadrilateral
// (x0, y0) .. (x3, y3) onto the unit square, its corners in the order (0, 0),
// (1, 0), (1, 1), (0, 1). Matrices act on row vectors [x, y, 0, 1].
void quadToSquare(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                  double matrix[4][4]);

// The four-point calibration: maps the source quadrilateral (tablet units)
// onto the target quadrilateral.
class PerspectiveTransform {
  public:
    // All eight points (0, 0): a degenerate transform that maps nothing.
    PerspectiveTransform();

    // Note the order: the targets first. Logs both sets and computes the matrices.
    void setPoints(const CalibrationPoint targets[4], const CalibrationPoint sources[4]);
    // Source to unit square, unit square to target, and their product. A
    // degenerate transform (two equal points or three on a line in either
    // quadrilateral, as with all zeros, or matrices that are not all finite)
    // is logged once and never applied.
    void computeMatrix();
    // The mapped point, each coordinate to the nearest integer (halves away
    // from zero); a coordinate that is not finite or out of the 32-bit range
    // gives 0. A degenerate transform returns the point unchanged.
    CalibrationPoint mapPoint(int32_t x, int32_t y) const;
    // False while the transform is degenerate.
    bool applicable() const { return usable; }

    CalibrationPoint source[4];
    CalibrationPoint target[4];
    double quadToSquareMatrix[4][4];
    double squareToQuadMatrix[4][4];
    double matrix[4][4];
    int32_t offsetX;
    int32_t offsetY;

  private:
    bool usable;
};

// Reads "x:y, x:y, x:y, x:y": the i-th comma-separated section gives point i,
// its part before the first colon x and the part after it y, each in the
// integer text form of the settings (clamped to the 32-bit range). Missing
// sections and parts give 0.
void parsePointList(const char* text, CalibrationPoint points[4]);
// Writes the four points in that form: "x:y, x:y, x:y, x:y".
FXString pointListText(const CalibrationPoint points[4]);

// ---- the configuration -------------------------------------------------------------

// Touch-screen flags of the settings and the run-time bit the pen pipeline sets.
#define DYNAMIC_TOUCH_PEN_ACTIVE 0x04

struct DigitizerConfig {
    DigitizerConfig();

    int calibrationValid;
    int windowsInkEnabled;
    int tabletRotation;
    int pressureDamping;
    int pressureDampingMaxValue;
    int pressureMaxValue;
    int penType;
    int extendedPressureValue;
    double pressureRatio;
    uint8_t touchFlags;
    uint8_t dynamicTouchFlags;
    ButtonSetting buttons[BUTTON_SLOT_COUNT];
    BezierCurve pressureCurve;
    PerspectiveTransform calibration;
};

// ---- button function table ---------------------------------------------------------

// One entry of a function menu. A list ends with a row whose text is null; a
// row with a submenu carries id 0 and is never matched itself.
struct ButtonFunctionRow {
    const char* text; // display text, as the settings store it in `type`
    const char* translationKey;
    int functionId;
    const ButtonFunctionRow* submenu;
};

extern const ButtonFunctionRow buttonFunctionTable[];

// Depth-first through the submenus; the first row without a submenu whose id
// (text, compared byte for byte) matches wins. Null when none does.
const ButtonFunctionRow* findFunctionById(const ButtonFunctionRow* rows, int functionId);
const ButtonFunctionRow* findFunctionByText(const ButtonFunctionRow* rows, const char* text);
