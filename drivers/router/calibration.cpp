/*
 * padrelay: the four-point projective calibration and the pressure curve on
 * the forwarding path. The arithmetic is defined operation by operation; the
 * target is built without floating-point contraction.
 */
#include "router.h"

#include <math.h>

// Row-major 4x4 access: element (row, column) sits at row*4 + column, so MATRIX(m, 3, 1) is m[13];
// RouterInvertProjective uses these flat indices directly.
#define MATRIX(m, row, column) ((m)[(row)*4 + (column)])

// Turns a projective result into a coordinate that RouterTransformPenReport then clamps; for
// example -3.7 gives -3 and 3e10 gives 2147483647.
LONG RouterDoubleToLong(double Value)
{
    /* Truncation toward zero with saturation: NaN gives 0, values beyond the
     * range give the nearer limit. */
    if (Value != Value)
        return 0;
    if (Value >= 2147483647.0)
        return 2147483647;
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit a LONG literal.
    if (Value <= -2147483648.0)
        return (LONG)(-2147483647 - 1);
    return (LONG)Value;
}

// Converts the pressure curve's output back to the 16-bit field; for example 5324.8 gives 5324 and
// -0.1 gives 0.
USHORT RouterDoubleToPressure(double Value)
{
    /* Truncation toward zero; NaN and negative values give 0, values above
     * the field's range give its maximum. */
    if (Value != Value || Value <= 0.0)
        return 0;
    if (Value >= 65535.0)
        return 0xFFFF;
    return (USHORT)(ULONG)Value;
}

VOID RouterZeroCalibration(PDEVICE_EXTENSION DeviceExtension)
{
    RtlZeroMemory(DeviceExtension->CalibrationSnapshot, sizeof(DeviceExtension->CalibrationSnapshot));
    RtlZeroMemory(DeviceExtension->SourceMatrix, sizeof(DeviceExtension->SourceMatrix));
    RtlZeroMemory(DeviceExtension->TargetMatrix, sizeof(DeviceExtension->TargetMatrix));
    RtlZeroMemory(DeviceExtension->CalibrationMatrix, sizeof(DeviceExtension->CalibrationMatrix));
}

// These maxima bound the clamping in RouterTransformPenReport, and hardware preparation sets them
// again on every start.
VOID RouterSetLogicalMaxima(PDEVICE_EXTENSION DeviceExtension)
{
    DeviceExtension->MaxX = TABLET_MAX_X;
    DeviceExtension->MaxY = TABLET_MAX_Y;
    DeviceExtension->MaxPressure = TABLET_MAX_PRESSURE;
}

/* Heckbert's projective mapping of the unit square onto P0..P3, points as row vectors. */
VOID RouterSquareToQuad(const ROUTER_POINT* Points, double* Matrix)
{
    // Example: corners (0,0), (100,0), (100,100), (0,100) give sx = sy = 0, so g = h = 0 and the
    // matrix only scales both axes by 100. The unit square's corners (0,0), (1,0), (1,1), (0,1) go
    // to P0, P1, P2, P3 in that order.
    const LONG x0 = Points[0].X, y0 = Points[0].Y;
    const LONG x1 = Points[1].X, y1 = Points[1].Y;
    const LONG x2 = Points[2].X, y2 = Points[2].Y;
    const LONG x3 = Points[3].X, y3 = Points[3].Y;
    const double dx1 = (double)(x1 - x2), dy1 = (double)(y1 - y2);
    const double dx2 = (double)(x3 - x2), dy2 = (double)(y3 - y2);
    const double sx = (double)(x0 - x1 + x2 - x3), sy = (double)(y0 - y1 + y2 - y3);
    // g and h are the perspective terms. They are 0 exactly when sx and sy are 0, that is when the
    // quadrilateral is a parallelogram, and the mapping is then affine.
    const double del = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - sy * dx2) / del;
    const double h = (sy * dx1 - sx * dy1) / del;

    MATRIX(Matrix, 0, 0) = (double)(x1 - x0) + g * (double)x1;
    MATRIX(Matrix, 0, 1) = (double)(y1 - y0) + g * (double)y1;
    MATRIX(Matrix, 0, 2) = 0.0;
    MATRIX(Matrix, 0, 3) = g;
    MATRIX(Matrix, 1, 0) = (double)(x3 - x0) + h * (double)x3;
    MATRIX(Matrix, 1, 1) = (double)(y3 - y0) + h * (double)y3;
    MATRIX(Matrix, 1, 2) = 0.0;
    MATRIX(Matrix, 1, 3) = h;
    MATRIX(Matrix, 2, 0) = 0.0;
    MATRIX(Matrix, 2, 1) = 0.0;
    MATRIX(Matrix, 2, 2) = 1.0;
    MATRIX(Matrix, 2, 3) = 0.0;
    MATRIX(Matrix, 3, 0) = (double)x0;
    MATRIX(Matrix, 3, 1) = (double)y0;
    MATRIX(Matrix, 3, 2) = 0.0;
    MATRIX(Matrix, 3, 3) = 1.0;
}

/* Inverts a projective matrix in place: rows 0, 1 and 3, columns 0, 1 and 3,
 * with m15 taken as 1. */
static VOID RouterInvertProjective(double* m)
{
    // Only the 3x3 part in rows and columns 0, 1 and 3 carries the mapping. r is one over its
    // determinant, expanded along column 0, and each entry below is r times the matching adjugate
    // entry.
    const double m0 = m[0], m1 = m[1], m3 = m[3];
    const double m4 = m[4], m5 = m[5], m7 = m[7];
    const double m12 = m[12], m13 = m[13];
    const double r = 1.0 / (m0 * (m5 - m7 * m13) + m4 * (m3 * m13 - m1) + m12 * (m1 * m7 - m3 * m5));

    m[0] = r * (m5 - m7 * m13);
    m[1] = r * (m3 * m13 - m1);
    m[3] = r * (m1 * m7 - m3 * m5);
    m[4] = r * (m7 * m12 - m4);
    m[5] = r * (m0 - m3 * m12);
    m[7] = r * (m3 * m4 - m0 * m7);
    m[12] = r * (m4 * m13 - m5 * m12);
    m[13] = r * (m1 * m12 - m0 * m13);
    m[15] = r * (m0 * m5 - m1 * m4);
    // Row and column 2 return to the identity that RouterSquareToQuad gave them, so the product in
    // RouterComputeCalibration keeps them out of the mapping.
    m[2] = m[6] = m[8] = m[9] = m[11] = m[14] = 0.0;
    m[10] = 1.0;
}

/* Called with Lock held. */
VOID RouterComputeCalibration(PDEVICE_EXTENSION DeviceExtension)
{
    ROUTER_POINT* snapshot = DeviceExtension->CalibrationSnapshot;
    const double* s = DeviceExtension->SourceMatrix;
    const double* t = DeviceExtension->TargetMatrix;

    // Each coordinate is read once into the snapshot, so both matrices come from the same corner
    // values even if CalibrationSource or CalibrationTarget changes meanwhile. Source corners fill
    // the first CALIBRATION_CORNERS slots and target corners the next ones.
    for (int i = 0; i < CALIBRATION_CORNERS; ++i) {
        snapshot[i].X = ReadNoFence(&DeviceExtension->CalibrationSource[i].X);
        snapshot[i].Y = ReadNoFence(&DeviceExtension->CalibrationSource[i].Y);
        snapshot[CALIBRATION_CORNERS + i].X = ReadNoFence(&DeviceExtension->CalibrationTarget[i].X);
        snapshot[CALIBRATION_CORNERS + i].Y = ReadNoFence(&DeviceExtension->CalibrationTarget[i].Y);
    }
    RouterSquareToQuad(&snapshot[0], DeviceExtension->SourceMatrix);
    RouterInvertProjective(DeviceExtension->SourceMatrix);
    RouterSquareToQuad(&snapshot[CALIBRATION_CORNERS], DeviceExtension->TargetMatrix);
    // CalibrationMatrix is the inverted source mapping times the target mapping. A raw point,
    // taken as a row vector, goes from the source quadrilateral to the unit square and from there
    // to the target one, so source corner i lands on target corner i.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += MATRIX(s, i, k) * MATRIX(t, k, j);
            MATRIX(DeviceExtension->CalibrationMatrix, i, j) = sum;
        }
    }
}

/* Called with Lock held. The packet has at least ROUTER_MIN_PACKET_LENGTH bytes. */
VOID RouterTransformPenReport(PDEVICE_EXTENSION DeviceExtension, const UCHAR* Packet, size_t PacketLength,
                              PenReport* Report)
{
    // Coordinates are little-endian 16-bit values: bytes 0x34 then 0x12 give 0x1234, which is
    // 4660.
    const LONG rawX = (LONG)(USHORT)(Packet[2] | (Packet[3] << 8));
    const LONG rawY = (LONG)(USHORT)(Packet[4] | (Packet[5] << 8));
    LONG x = rawX;
    LONG y = rawY;

    if (ReadUCharNoFence(&DeviceExtension->CalibrationEnabled)) {
        const double* c = DeviceExtension->CalibrationMatrix;
        const double dx = (double)rawX;
        const double dy = (double)rawY;
        // w is the homogeneous divisor taken from column 3. For an affine calibration it is 1, and
        // the division changes nothing.
        const double w = MATRIX(c, 0, 3) * dx + MATRIX(c, 1, 3) * dy + MATRIX(c, 3, 3);
        x = RouterDoubleToLong((MATRIX(c, 0, 0) * dx + MATRIX(c, 1, 0) * dy + MATRIX(c, 3, 0)) / w);
        y = RouterDoubleToLong((MATRIX(c, 0, 1) * dx + MATRIX(c, 1, 1) * dy + MATRIX(c, 3, 1)) / w);
    }
    // Clamping applies with or without calibration, so MaxX and MaxY bound every reported position
    // from above and 0 bounds it from below.
    if (x > DeviceExtension->MaxX)
        x = DeviceExtension->MaxX;
    if (x < 0)
        x = 0;
    if (y > DeviceExtension->MaxY)
        y = DeviceExtension->MaxY;
    if (y < 0)
        y = 0;

    Report->reportId = Packet[0];
    Report->status = Packet[1];
    Report->x = (uint16_t)x;
    Report->y = (uint16_t)y;
    Report->pressure = (uint16_t)(Packet[6] | (Packet[7] << 8));
    Report->tiltX = PacketLength >= TABLET_TILT_PEN_PACKET_LENGTH ? (int8_t)Packet[8] : 0;
    Report->tiltY = PacketLength >= TABLET_TILT_PEN_PACKET_LENGTH ? (int8_t)Packet[9] : 0;
}

/* Called with Lock held, for a non-zero pressure. */
VOID RouterApplyPressureCurve(PDEVICE_EXTENSION DeviceExtension, PenReport* Report)
{
    // A pressure of 8192 maps to t = 1, the end of the curve, and only y is used, at parameter t.
    // Example with damping 2, whose middle point is (0.2, 0.8): pressure 4096 gives t = 0.5, the
    // curve's y there is 0.65, and the result is 5324.
    const double t = (double)Report->pressure * (1.0 / 8192.0);
    const ROUTER_CURVE_POINT point = RouterEvalBezier(DeviceExtension->CurvePoints, DeviceExtension->CurvePointCount, t);
    Report->pressure = RouterDoubleToPressure(point.y * 8192.0);
}

// Builds a quadratic curve from (0,0) through (Damping/10, (10-Damping)/10) to (1,1). Damping 5
// leaves pressures unchanged apart from truncation; smaller values raise light pressures and
// larger values lower them.
VOID RouterSetPressureDamping(PDEVICE_EXTENSION DeviceExtension, UCHAR Damping)
{
    LONG count = 0;

    WriteUCharNoFence(&DeviceExtension->CurveDamping, Damping);
    // The points are rewritten under Lock, which RouterApplyPressureCurve also runs under, so a
    // packet never sees a half-built curve.
    WdfSpinLockAcquire(DeviceExtension->Lock);
    DeviceExtension->CurvePointCount = 0;
    DeviceExtension->CurvePoints[count].x = 0.0;
    DeviceExtension->CurvePoints[count].y = 0.0;
    ++count;
    DeviceExtension->CurvePoints[count].x = (double)Damping / 10.0;
    DeviceExtension->CurvePoints[count].y = (double)(10 - (LONG)Damping) / 10.0;
    ++count;
    DeviceExtension->CurvePoints[count].x = 1.0;
    DeviceExtension->CurvePoints[count].y = 1.0;
    ++count;
    DeviceExtension->CurvePointCount = count;
    WdfSpinLockRelease(DeviceExtension->Lock);
}

/* P + t (Q - P), one fused multiply-add per coordinate. */
static ROUTER_CURVE_POINT RouterLerp(ROUTER_CURVE_POINT P, ROUTER_CURVE_POINT Q, double t)
{
    ROUTER_CURVE_POINT r;
    // fma rounds once per coordinate, so the result does not depend on whether the compiler would
    // contract a multiply and an add.
    r.x = fma(t, Q.x - P.x, P.x);
    r.y = fma(t, Q.y - P.y, P.y);
    return r;
}

/* De Casteljau's evaluation. */
ROUTER_CURVE_POINT RouterEvalBezier(const ROUTER_CURVE_POINT* Points, LONG PointCount, double t)
{
    ROUTER_CURVE_POINT a, b, c, d, e;

    // Counts 0, 1 and 3 have their own cases. For three points, two rounds of interpolation give
    // the quadratic curve that RouterSetPressureDamping builds; the path after them evaluates a
    // cubic from Points[0..3].
    if (PointCount == 0) {
        a.x = 0.0;
        a.y = 0.0;
        return a;
    }
    if (PointCount == 1)
        return Points[0];
    if (PointCount == 3) {
        a = RouterLerp(Points[0], Points[1], t);
        b = RouterLerp(Points[1], Points[2], t);
        return RouterLerp(a, b, t);
    }
    a = RouterLerp(Points[0], Points[1], t);
    b = RouterLerp(Points[1], Points[2], t);
    c = RouterLerp(Points[2], Points[3], t);
    d = RouterLerp(a, b, t);
    e = RouterLerp(b, c, t);
    return RouterLerp(d, e, t);
}
