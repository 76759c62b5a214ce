/*
 * Holds the arithmetic and tables behind the digitizer configuration: Bezier evaluation for the
 * pressure curve, a projective calibration transform, the point-list text, the configuration's
 * defaults and the button function table with its lookups. A PerspectiveTransform is fed through
 * setPoints, which stores the measured sources and the targets and calls computeMatrix.
 * computeMatrix multiplies a source-quad-to-unit-square matrix by a unit-square-to-target-quad
 * matrix into one 4×4 matrix, applied to row vectors. Point sets with three points on a line, or
 * with any non-finite matrix, mark the transform unusable, and mapPoint then returns its input.
 * The function table is a list of rows ending in a row with null text, whose submenus are searched
 * depth-first.
 */
#include "digitizerconfig.h"

#include "log.h"
#include "settingsdoc.h"

#include <cmath>
#include <cstring>
#include <string>

// ---- pressure curve ----------------------------------------------------------

namespace {

// At t = 0 it gives first, at t = 1 second; for example, lerp(2, 6, 0.25) = 3.
double lerp(double first, double second, double t) {
    return first + t * (second - first);
}

CurvePoint lerp(const CurvePoint& first, const CurvePoint& second, double t) {
    return {lerp(first.x, second.x, t), lerp(first.y, second.y, t)};
}

} // namespace

// De Casteljau evaluation by repeated lerp; the default branch handles the four-point cubic.
// Quadratic example: (0,0), (0.5,1), (1,1) at t = 0.5 gives a = (0.25,0.5) and b = (0.75,1), so
// the result is (0.5,0.75).
CurvePoint evalBezier(const BezierCurve& curve, double t) {
    const CurvePoint* p = curve.points;
    switch (curve.count) {
    case 0:
        return {0.0, 0.0};
    case 1:
        return p[0];
    case 3: {
        const CurvePoint a = lerp(p[0], p[1], t);
        const CurvePoint b = lerp(p[1], p[2], t);
        return lerp(a, b, t);
    }
    default: {
        const CurvePoint a = lerp(p[0], p[1], t);
        const CurvePoint b = lerp(p[1], p[2], t);
        const CurvePoint c = lerp(p[2], p[3], t);
        const CurvePoint d = lerp(a, b, t);
        const CurvePoint e = lerp(b, c, t);
        return lerp(d, e, t);
    }
    }
}

// ---- calibration transform ---------------------------------------------------

namespace {

// The coefficients of the projective mapping of the unit square onto a
// quadrilateral: x' = (a·u + b·v + c) / w, y' = (d·u + e·v + f) / w with
// w = g·u + h·v + 1.
struct SquareToQuad {
    double a, b, c, d, e, f, g, h;
};

SquareToQuad squareToQuadCoefficients(double x0, double y0, double x1, double y1, double x2, double y2,
                                      double x3, double y3) {
    // The unit-square corners (0,0), (1,0), (1,1) and (0,1) map to points 0, 1, 2 and 3. For a
    // parallelogram, sx = sy = 0, so g = h = 0 and the mapping is affine. For example, the square
    // (0,0), (2,0), (2,2), (0,2) gives a = e = 2 and every other coefficient 0, so x' = 2u and y'
    // = 2v. A zero den makes g and h non-finite, which computeMatrix detects.
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2;
    const double dx2 = x3 - x2;
    const double dy1 = y1 - y2;
    const double dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    SquareToQuad q;
    q.g = (sx * dy2 - dx2 * sy) / den;
    q.h = (dx1 * sy - sx * dy1) / den;
    q.a = x1 - x0 + q.g * x1;
    q.b = x3 - x0 + q.h * x3;
    q.c = x0;
    q.d = y1 - y0 + q.g * y1;
    q.e = y3 - y0 + q.h * y3;
    q.f = y0;
    return q;
}

void squareToQuad(const CalibrationPoint quad[4], double m[4][4]) {
    const SquareToQuad q = squareToQuadCoefficients(quad[0].x, quad[0].y, quad[1].x, quad[1].y, quad[2].x,
                                                    quad[2].y, quad[3].x, quad[3].y);
    // The layout is for a row vector [u v z 1]: the columns give x, y, z and w, and the z row and
    // column pass z through unchanged.
    const double rows[4][4] = {{q.a, q.d, 0, q.g}, {q.b, q.e, 0, q.h}, {0, 0, 1, 0}, {q.c, q.f, 0, 1}};
    std::memcpy(m, rows, sizeof rows);
}

// The exact comparison of the two products of a cross product: whether
// (ax, ay) and (bx, by) are parallel. The differences of 32-bit coordinates
// need 33 bits, so each product is formed as a sign and a 64-bit magnitude.
bool parallel(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    // The differences of 32-bit coordinates have magnitudes below 2^32, so each product of
    // magnitudes fits in 64 bits. A zero product counts as non-negative, so 0 equals 0 whatever
    // the signs. Example: (2,4) and (1,2) give 4 and 4 with equal signs, so they are parallel.
    auto magnitude = [](int64_t v) { return v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v); };
    const uint64_t left = magnitude(ax) * magnitude(by);
    const uint64_t right = magnitude(ay) * magnitude(bx);
    const bool leftNegative = left != 0 && ((ax < 0) != (by < 0));
    const bool rightNegative = right != 0 && ((ay < 0) != (bx < 0));
    return left == right && leftNegative == rightNegative;
}

// Whether any three of the four points lie on one line (two equal points
// included). Such a quadrilateral has no projective mapping; in floating
// point its matrices come out either not finite or finite but meaningless,
// depending on rounding, so it is recognised from the integer points.
bool hasThreeOnALine(const CalibrationPoint quad[4]) {
    // Each triple is formed by skipping one of the four points. Both vectors start at the triple's
    // first point, so two equal points give a zero vector, which is parallel to any vector.
    for (int skip = 0; skip < 4; ++skip) {
        const CalibrationPoint* p[3];
        for (int i = 0, n = 0; i < 4; ++i)
            if (i != skip)
                p[n++] = &quad[i];
        if (parallel(int64_t{p[1]->x} - p[0]->x, int64_t{p[1]->y} - p[0]->y, int64_t{p[2]->x} - p[0]->x,
                     int64_t{p[2]->y} - p[0]->y))
            return true;
    }
    return false;
}

bool allFinite(const double m[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(m[i][j]))
                return false;
    return true;
}

} // namespace

int32_t roundToInt32(double value) {
    // Non-finite values and results outside the int32 range both give 0. std::round rounds halves
    // away from zero, so 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return 0;
    return static_cast<int32_t>(rounded);
}

void quadToSquare(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                  double m[4][4]) {
    const SquareToQuad q = squareToQuadCoefficients(x0, y0, x1, y1, x2, y2, x3, y3);
    const double a = q.a, b = q.b, c = q.c, d = q.d, e = q.e, f = q.f, g = q.g, h = q.h;
    // The inverse of [[a, d, g], [b, e, h], [c, f, 1]].
    const double det = a * (e - h * f) + b * (g * f - d) + c * (h * d - e * g);
    const double rows[4][4] = {{(e - h * f) / det, (g * f - d) / det, 0, (h * d - e * g) / det},
                               {(h * c - b) / det, (a - g * c) / det, 0, (b * g - h * a) / det},
                               {0, 0, 1, 0},
                               {(b * f - e * c) / det, (d * c - a * f) / det, 0, (a * e - b * d) / det}};
    std::memcpy(m, rows, sizeof rows);
}

PerspectiveTransform::PerspectiveTransform() {
    // Four equal points lie on one line, so a new transform is unusable and maps every point to
    // itself.
    const CalibrationPoint zero[4] = {};
    setPoints(zero, zero);
}

void PerspectiveTransform::setPoints(const CalibrationPoint targets[4], const CalibrationPoint sources[4]) {
    std::memcpy(source, sources, sizeof source);
    std::memcpy(target, targets, sizeof target);
    // Offsets are reset by every setPoints, so any offset must be set after it.
    offsetX = 0;
    offsetY = 0;
    logMessage(LOG_TRACE, "source points: %d:%d %d:%d %d:%d %d:%d\n", source[0].x, source[0].y, source[1].x,
               source[1].y, source[2].x, source[2].y, source[3].x, source[3].y);
    logMessage(LOG_TRACE, "target points: %d:%d %d:%d %d:%d %d:%d\n", target[0].x, target[0].y, target[1].x,
               target[1].y, target[2].x, target[2].y, target[3].x, target[3].y);
    computeMatrix();
}

void PerspectiveTransform::computeMatrix() {
    quadToSquare(source[0].x, source[0].y, source[1].x, source[1].y, source[2].x, source[2].y, source[3].x,
                 source[3].y, quadToSquareMatrix);
    squareToQuad(target, squareToQuadMatrix);
    // A row vector times quadToSquare and then squareToQuad goes from the source quad to the unit
    // square and on to the target quad; the product does both steps at once.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += quadToSquareMatrix[i][k] * squareToQuadMatrix[k][j];
            matrix[i][j] = sum;
        }
    // The integer checks come first, because degenerate floating-point matrices can still be
    // finite.
    usable = !hasThreeOnALine(source) && !hasThreeOnALine(target) && allFinite(quadToSquareMatrix) &&
             allFinite(squareToQuadMatrix) && allFinite(matrix);
    if (!usable)
        logMessage(LOG_WARNING, "calibration points are degenerate, calibration not applied\n");
}

CalibrationPoint PerspectiveTransform::mapPoint(int32_t x, int32_t y) const {
    if (!usable)
        return {x, y};
    const double* m[4] = {matrix[0], matrix[1], matrix[2], matrix[3]};
    // The point enters as [x y 0 1] and is divided by w. When w is 0, the non-finite result rounds
    // to 0. The offsets are added after rounding.
    const double w = x * m[0][3] + y * m[1][3] + 0.0 * m[2][3] + m[3][3];
    const double mappedX = (x * m[0][0] + y * m[1][0] + 0.0 * m[2][0] + m[3][0]) / w;
    const double mappedY = (x * m[0][1] + y * m[1][1] + 0.0 * m[2][1] + m[3][1]) / w;
    return {roundToInt32(mappedX) + offsetX, roundToInt32(mappedY) + offsetY};
}

void parsePointList(const char* text, CalibrationPoint points[4]) {
    const char* rest = text != nullptr ? text : "";
    for (int i = 0; i < 4; ++i) {
        // Sections are split at commas, and each runs up to its colon and after it. Once the
        // commas run out, rest points at the string's end, so missing sections parse as empty
        // text. A section without a colon gets y = 0, and text past the fourth section is ignored.
        // For example, "10:20, 30:40" fills points 0 and 1 from their sections and points 2 and 3
        // from empty text.
        const char* comma = std::strchr(rest, ',');
        const std::string section = comma != nullptr ? std::string(rest, comma) : std::string(rest);
        rest = comma != nullptr ? comma + 1 : rest + std::strlen(rest);
        const size_t colon = section.find(':');
        points[i].x = saturatedIntValue(section.substr(0, colon).c_str());
        points[i].y = colon != std::string::npos ? saturatedIntValue(section.c_str() + colon + 1) : 0;
    }
}

FXString pointListText(const CalibrationPoint points[4]) {
    // Writes the form parsePointList reads.
    return FXStringFormat("%d:%d, %d:%d, %d:%d, %d:%d", points[0].x, points[0].y, points[1].x, points[1].y,
                          points[2].x, points[2].y, points[3].x, points[3].y);
}

// ---- the configuration -------------------------------------------------------------

DigitizerConfig::DigitizerConfig()
    : calibrationValid(0), windowsInkEnabled(0), tabletRotation(0), pressureDamping(0),
      pressureDampingMaxValue(10), pressureMaxValue(8192), penType(0), extendedPressureValue(8192),
      pressureRatio(0.5), touchFlags(0), dynamicTouchFlags(0), pressureCurve() {
    // Every button is disabled until a configuration names a function.
    for (ButtonSetting& button : buttons)
        button.functionId = FUNCTION_DISABLED;
}

// ---- button function table ---------------------------------------------------------

namespace {

// Each list ends with a row whose text is null.
const ButtonFunctionRow mouseFunctions[] = {
    {"Mouse Left Click", "MouseLeftClick", FUNCTION_MOUSE_LEFT_CLICK, nullptr},
    {"Mouse Middle Click", "MouseMiddleClick", FUNCTION_MOUSE_MIDDLE_CLICK, nullptr},
    {"Mouse Right Click", "MouseRightClick", FUNCTION_MOUSE_RIGHT_CLICK, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const ButtonFunctionRow keyboardFunctions[] = {
    {"Undo", "Undo", FUNCTION_UNDO, nullptr},
    {"Redo", "Redo", FUNCTION_REDO, nullptr},
    {"Keystroke ...", "Keystroke", FUNCTION_KEYSTROKE, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

template <typename Matches>
const ButtonFunctionRow* findFunction(const ButtonFunctionRow* rows, const Matches& matches) {
    // A row with a submenu is never matched itself, so its functionId of 0 is never returned; only
    // its child rows are. The first match in depth-first order wins, and a null list gives null.
    for (const ButtonFunctionRow* row = rows; row != nullptr && row->text != nullptr; ++row) {
        if (row->submenu != nullptr) {
            if (const ButtonFunctionRow* found = findFunction(row->submenu, matches))
                return found;
        } else if (matches(*row)) {
            return row;
        }
    }
    return nullptr;
}

} // namespace

// Disabled is a top-level row; Mouse and Keyboard lead to submenus.
const ButtonFunctionRow buttonFunctionTable[] = {
    {"Disabled", "Disabled", FUNCTION_DISABLED, nullptr},
    {"Mouse", "Mouse", 0, mouseFunctions},
    {"Keyboard", "Keyboard", 0, keyboardFunctions},
    {nullptr, nullptr, 0, nullptr},
};

const ButtonFunctionRow* findFunctionById(const ButtonFunctionRow* rows, int functionId) {
    return findFunction(rows,
                        [functionId](const ButtonFunctionRow& row) { return row.functionId == functionId; });
}

const ButtonFunctionRow* findFunctionByText(const ButtonFunctionRow* rows, const char* text) {
    // A null text matches nothing. The display text, the first column, is compared exactly and
    // case-sensitively.
    if (text == nullptr)
        return nullptr;
    return findFunction(rows,
                        [text](const ButtonFunctionRow& row) { return std::strcmp(row.text, text) == 0; });
}
