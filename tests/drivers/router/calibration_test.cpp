// The router's calibration and pressure curve: the numbers, the bit-exact
// Bezier evaluation, and commands 3 to 8 through the HID class.
#include "router_fixture.h"
#include "support/homography.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <utility>

using namespace routertest;

namespace {

// Four bytes, x then y, each little-endian: x = 0x1234 gives 0x34, 0x12.
Bytes point(uint16_t x, uint16_t y) { return {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)}; }

// Fixture with a device already plugged in; tests drive the router with command 0xEE control
// requests and read back the forwarded pen reports.
class Calibration : public RouterTest {
protected:
    void SetUp() override
    {
        RouterTest::SetUp();
        plug();
    }

    // Sends the four source corners with command 3 and the four target corners with command 4,
    // corner index i in the third byte, then command 5 with 0. Coordinates are cast to 16 bits, so
    // every corner here must lie in 0..65535.
    void setQuads(const ROUTER_POINT (&source)[4], const ROUTER_POINT (&target)[4])
    {
        for (uint8_t i = 0; i < 4; ++i) {
            ASSERT_EQ(control(command(0xEE, 3, i, point(uint16_t(source[i].X), uint16_t(source[i].Y)))),
                      STATUS_SUCCESS);
            ASSERT_EQ(control(command(0xEE, 4, i, point(uint16_t(target[i].X), uint16_t(target[i].Y)))),
                      STATUS_SUCCESS);
        }
        ASSERT_EQ(control(command(0xEE, 5, 0)), STATUS_SUCCESS);
    }

    // The forwarded pen report of one pen packet.
    Bytes forward(uint16_t x, uint16_t y, uint16_t pressure)
    {
        // Cleared first, so the one report expected is the one from this packet.
        hid_->clearWindowsInput();
        EXPECT_TRUE(play(penPacket(0x11, x, y, pressure, 10)));
        auto input = windows();
        EXPECT_EQ(input.size(), 1u);
        // Gives an empty buffer when no report arrived; the size check above has then already
        // failed.
        return input.empty() ? Bytes() : input[0].report;
    }
};

// The corners of the rectangle from (0, 0) to (17920, 10240), in the order the quadrilateral tests
// use.
const ROUTER_POINT kCorners[4] = {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}};

TEST_F(Calibration, IdenticalQuadsGiveTheIdentity)
{
    setQuads(kCorners, kCorners);
    // Command 6 with 1 turns calibration on; the table test turns it off again with 0 at the end.
    ASSERT_EQ(control(command(0xEE, 6, 1)), STATUS_SUCCESS);
    const double* m = extension()->CalibrationMatrix;
    // Over the 16 entries of the 4x4 matrix, i % 5 == 0 picks 0, 5, 10 and 15, its diagonal, which
    // must be 1 while the rest are 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-12) << i;
    Bytes r = forward(1000, 2000, 100);
    EXPECT_EQ(le16(r, 2), 1000);
    EXPECT_EQ(le16(r, 4), 2000);
}

// ---- The transform against an independent evaluation -----------------------

// The projective map of the four corners, from the shared reference.
testsupport::Homography projectiveBetween(const ROUTER_POINT (&source)[4], const ROUTER_POINT (&target)[4])
{
    // The corners are copied into the long double arrays Homography::between takes.
    long double from[4][2], to[4][2];
    for (int i = 0; i < 4; ++i) {
        from[i][0] = source[i].X, from[i][1] = source[i].Y;
        to[i][0] = target[i].X, to[i][1] = target[i].Y;
    }
    return testsupport::Homography::between(from, to);
}

// What the router must forward for an exact coordinate v: truncated toward
// zero, then clamped to 0..max. `exact` is false when v lies so close to an
// integer that the router's double arithmetic may land on either side.
struct Expected {
    long value;
    bool exact;
};
// Example: v = 1234.5 gives 1234, exact; v = 1234.9995 has fraction 0.9995, so 1234 or 1235
// passes; v = -0.5 truncates to 0.
Expected expectedCoordinate(long double v, long max)
{
    const long double truncated = std::trunc(v);
    const long double fraction = std::fabs(v - truncated);
    Expected out;
    out.value = truncated > max ? max : truncated < 0 ? 0 : static_cast<long>(truncated);
    // An image more than 1 beyond either end is exact whatever its fraction, because the clamp
    // gives the same value on either side of an integer.
    out.exact = (fraction > 0.001L && fraction < 0.999L) || v > max + 1 || v < -1;
    return out;
}

struct Point16 {
    uint16_t x, y;
};

struct QuadCase {
    const char* what;
    ROUTER_POINT source[4];
    ROUTER_POINT target[4];
    // Tablet coordinates played through the router for this case.
    std::vector<Point16> points;
};

// Perspective quadrilaterals on either side, source corners away from the
// origin, mirrored and shifted targets, and points whose images fall beyond
// both ends of X and of Y.
const std::vector<QuadCase>& quadCases()
{
    // Built once and shared by both table tests.
    static const std::vector<QuadCase> cases = {
        {"targets shifted by +100 in X",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{100, 0}, {18020, 0}, {18020, 10240}, {100, 10240}},
         {{1000, 2000}, {17900, 5000}, {0, 10240}, {8765, 4321}}},
        {"perspective source away from the origin onto the whole tablet",
         {{1000, 800}, {16000, 1200}, {16500, 9000}, {1500, 9500}},
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{1000, 800}, {5000, 3000}, {12345, 6789}, {16001, 8999}, {0, 0}, {17920, 10240}, {400, 5000},
          {9000, 300}, {17500, 5000}, {9000, 10000}}},
        {"whole tablet onto a perspective target",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{2000, 1000}, {15000, 500}, {17000, 9800}, {500, 9000}},
         {{0, 0}, {8960, 5120}, {17920, 10240}, {3333, 7777}, {15111, 1234}, {17000, 6000}}},
        {"perspective onto perspective",
         {{3000, 2000}, {14000, 2500}, {13000, 8000}, {2500, 8500}},
         {{100, 300}, {17500, 50}, {17900, 10000}, {0, 10200}},
         {{3000, 2000}, {7000, 5000}, {13500, 3000}, {2600, 8400}, {1000, 5000}, {16000, 5000}, {8000, 500},
          {8000, 9800}, {11111, 7000}}},
        {"mirrored in X",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{17920, 0}, {0, 0}, {0, 10240}, {17920, 10240}},
         {{1000, 2000}, {17919, 1}, {4567, 8910}, {12001, 10239}}},
        {"a small source onto a target beyond the tablet",
         {{2000, 2000}, {16000, 2000}, {16000, 8000}, {2000, 8000}},
         {{0, 0}, {20000, 0}, {20000, 12000}, {0, 12000}},
         {{9000, 5000}, {1000, 5000}, {9000, 1000}, {17000, 5000}, {9000, 9000}, {15999, 7999}, {2345, 3456}}},
        {"a perspective target beyond the tablet in Y only",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{500, 2000}, {17000, 1500}, {17900, 11500}, {0, 12000}},
         {{0, 0}, {9000, 9000}, {9000, 500}, {17920, 10240}, {4000, 6000}}},
    };
    return cases;
}

class CalibrationTable : public Calibration {
protected:
    // Plays every point of a case; the number of coordinates that differ
    // from the independent evaluation (each reported when `report` is set).
    int mismatches(const QuadCase& c, bool report)
    {
        const testsupport::Homography projective = projectiveBetween(c.source, c.target);
        int wrong = 0;
        for (const Point16& p : c.points) {
            long double X, Y;
            projective.map(p.x, p.y, &X, &Y);
            const Expected ex = expectedCoordinate(X, TABLET_MAX_X);
            const Expected ey = expectedCoordinate(Y, TABLET_MAX_Y);
            const Bytes r = forward(p.x, p.y, 100);
            // A report too short to hold X at offset 2 and Y at offset 4 counts as one more
            // mismatch and ends the case.
            if (r.size() < 6)
                return wrong + 1;
            const long gotX = le16(r, 2), gotY = le16(r, 4);
            // An exact expectation must match; a near-integer one may be off by 1 either way.
            const bool xOk = ex.exact ? gotX == ex.value : std::labs(gotX - ex.value) <= 1;
            const bool yOk = ey.exact ? gotY == ey.value : std::labs(gotY - ey.value) <= 1;
            wrong += !xOk + !yOk;
            if (report) {
                EXPECT_TRUE(xOk && yOk) << "(" << p.x << ", " << p.y << ") -> (" << gotX << ", " << gotY
                                        << "), expected (" << ex.value << ", " << ey.value << ") from ("
                                        << double(X) << ", " << double(Y) << ")";
            }
        }
        return wrong;
    }
};

TEST_F(CalibrationTable, ForwardedPointsMatchAnIndependentProjectiveMapping)
{
    // Set when some image in the table lies beyond -1 or beyond max + 1, so each clamp is shown to
    // have been exercised.
    bool below[2] = {false, false}, above[2] = {false, false}; // by axis, X then Y
    ASSERT_EQ(control(command(0xEE, 6, 1)), STATUS_SUCCESS);
    for (const QuadCase& c : quadCases()) {
        SCOPED_TRACE(c.what);
        // Calibration stays on across cases; setQuads replaces all eight corners for each one.
        setQuads(c.source, c.target);
        // The independent mapping itself takes the corners onto the corners.
        const testsupport::Homography projective = projectiveBetween(c.source, c.target);
        // The reference is checked before it is trusted: each source corner must map to its target
        // corner within 1e-6.
        for (int i = 0; i < 4; ++i) {
            long double X, Y;
            projective.map(c.source[i].X, c.source[i].Y, &X, &Y);
            ASSERT_NEAR(double(X), c.target[i].X, 1e-6);
            ASSERT_NEAR(double(Y), c.target[i].Y, 1e-6);
        }
        for (const Point16& p : c.points) {
            long double X, Y;
            projective.map(p.x, p.y, &X, &Y);
            below[0] |= X < -1;
            above[0] |= X > TABLET_MAX_X + 1;
            below[1] |= Y < -1;
            above[1] |= Y > TABLET_MAX_Y + 1;
        }
        mismatches(c, true);
    }
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_TRUE(below[axis]) << "the table clamps at 0 in " << "XY"[axis];
        EXPECT_TRUE(above[axis]) << "the table clamps at the maximum of " << "XY"[axis];
    }
    ASSERT_EQ(control(command(0xEE, 6, 0)), STATUS_SUCCESS);
    // With calibration off the raw X of 1000 is forwarded unchanged.
    EXPECT_EQ(le16(forward(1000, 2000, 100), 2), 1000) << "calibration off";
}

// The table is strong enough to see a sign error in any coefficient of the
// matrix the transform uses: each one, flipped, makes some point come out
// wrong.
TEST_F(CalibrationTable, ASignErrorInAnyCoefficientIsSeen)
{
    ASSERT_EQ(control(command(0xEE, 6, 1)), STATUS_SUCCESS);
    // Index k is row k / 4, column k % 4 of the 4x4 matrix: rows 0, 1 and 3 by columns 0, 1 and 3,
    // the entries CalibrationModel::image reads; row and column 2 are left out.
    const int coefficients[] = {0, 1, 3, 4, 5, 7, 12, 13, 15}; // rows 0, 1, 3 by columns 0, 1, 3
    std::map<int, int> seen;
    for (const QuadCase& c : quadCases()) {
        SCOPED_TRACE(c.what);
        setQuads(c.source, c.target);
        double* matrix = extension()->CalibrationMatrix;
        for (int k : coefficients) {
            // The live matrix is negated in place, the wrong coordinates are counted, then it is
            // negated back before the next coefficient.
            matrix[k] = -matrix[k];
            seen[k] += mismatches(c, false);
            matrix[k] = -matrix[k];
        }
    }
    // Each coefficient must have caused at least one wrong coordinate over all cases together.
    for (int k : coefficients)
        EXPECT_GT(seen[k], 0) << "coefficient " << k / 4 << "," << k % 4;
}

TEST_F(Calibration, EnabledBeforeAnyMatrixSendsTheOrigin)
{
    // With calibration on before any corners were sent, a pen point is forwarded at (0, 0).
    ASSERT_EQ(control(command(0xEE, 6, 1)), STATUS_SUCCESS);
    Bytes r = forward(5000, 6000, 100);
    EXPECT_EQ(le16(r, 2), 0);
    EXPECT_EQ(le16(r, 4), 0);
}

TEST_F(Calibration, DegenerateQuadsGiveClampedPositionsNotGarbage)
{
    // All four source corners lie on the x axis; the forwarded position must still stay within
    // 17920 by 10240.
    const ROUTER_POINT collinear[4] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    setQuads(collinear, kCorners);
    ASSERT_EQ(control(command(0xEE, 6, 1)), STATUS_SUCCESS);
    Bytes r = forward(5000, 6000, 100);
    EXPECT_LE(le16(r, 2), 17920);
    EXPECT_LE(le16(r, 4), 10240);
}

// ---- Degenerate quadrilaterals against a model of the formulas --------------

// The calibration as its formulas define it, in doubles, one operation at a
// time in the order the formulas give, so that a degenerate shape's
// infinities, NaNs and signed zeros come out as the router's must: the unit
// square onto each quadrilateral (Heckbert's mapping), the source's matrix
// inverted as a projective 3x3 one, their product, then a point's transform,
// its truncation toward zero with saturation (a NaN gives 0) and the clamp.
class CalibrationModel {
  public:
    // Row vectors: a point times s, now source onto unit square, times t, unit square onto target,
    // takes the source quadrilateral onto the target; c_ is that product s · t.
    CalibrationModel(const ROUTER_POINT (&source)[4], const ROUTER_POINT (&target)[4]) {
        double s[4][4], t[4][4];
        squareToQuad(source, s);
        invert(s);
        squareToQuad(target, t);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                c_[i][j] = 0.0;
                for (int k = 0; k < 4; ++k)
                    c_[i][j] += s[i][k] * t[k][j];
            }
    }

    // The image of (x, y) before conversion and clamping.
    void image(double x, double y, double* X, double* Y) const {
        // w is the projective denominator; when it is 0, X and Y come out infinite or NaN, as the
        // router's must.
        const double w = c_[0][3] * x + c_[1][3] * y + c_[3][3];
        *X = (c_[0][0] * x + c_[1][0] * y + c_[3][0]) / w;
        *Y = (c_[0][1] * x + c_[1][1] * y + c_[3][1]) / w;
    }

    // The forwarded coordinate of an image coordinate v.
    static long position(double v, long max) {
        // Saturating to the 32-bit range matches RouterDoubleToLong in SaturatingConversions and
        // keeps NaN and infinities out of the cast, where converting them would be undefined.
        long p;
        if (std::isnan(v))
            p = 0;
        else if (v >= 2147483647.0)
            p = 2147483647L;
        else if (v <= -2147483648.0)
            p = -2147483648L;
        else
            p = long(std::trunc(v));
        // The clamp comes last: -5 gives 0, and 2147483647 gives max.
        return std::max(0L, std::min(p, max));
    }

  private:
    // Heckbert's mapping sends the unit square's (0,0), (1,0), (1,1), (0,1) to p[0], p[1], p[2],
    // p[3]; for a parallelogram sx and sy are 0, so g and h are 0 and the map is affine.
    static void squareToQuad(const ROUTER_POINT (&p)[4], double (&m)[4][4]) {
        const double dx1 = p[1].X - p[2].X, dy1 = p[1].Y - p[2].Y;
        const double dx2 = p[3].X - p[2].X, dy2 = p[3].Y - p[2].Y;
        const double sx = p[0].X - p[1].X + p[2].X - p[3].X, sy = p[0].Y - p[1].Y + p[2].Y - p[3].Y;
        const double del = dx1 * dy2 - dx2 * dy1;
        // When del is 0, as for collinear corners, these divisions give infinite or NaN g and h,
        // which then spread into the matrix.
        const double g = (sx * dy2 - sy * dx2) / del, h = (sy * dx1 - sx * dy1) / del;
        const double a = (p[1].X - p[0].X) + g * p[1].X, b = (p[3].X - p[0].X) + h * p[3].X;
        const double d = (p[1].Y - p[0].Y) + g * p[1].Y, e = (p[3].Y - p[0].Y) + h * p[3].Y;
        const double rows[4][4] = {
            {a, d, 0, g}, {b, e, 0, h}, {0, 0, 1, 0}, {double(p[0].X), double(p[0].Y), 0, 1}};
        std::memcpy(m, rows, sizeof rows);
    }

    // Rows 0, 1 and 3 by columns 0, 1 and 3, with m[3][3] taken as 1.
    static void invert(double (&m)[4][4]) {
        const double a = m[0][0], b = m[0][1], c = m[0][3];
        const double d = m[1][0], e = m[1][1], f = m[1][3];
        const double g = m[3][0], h = m[3][1];
        const double r = 1.0 / (a * (e - f * h) + d * (c * h - b) + g * (b * f - c * e));
        const double rows[4][4] = {{r * (e - f * h), r * (c * h - b), 0, r * (b * f - c * e)},
                                   {r * (f * g - d), r * (a - c * g), 0, r * (c * d - a * f)},
                                   {0, 0, 1, 0},
                                   {r * (d * h - e * g), r * (b * g - a * h), 0, r * (a * e - b * d)}};
        std::memcpy(m, rows, sizeof rows);
    }

    // The source-to-target matrix, indexed [row][column] like the router's CalibrationMatrix read
    // as 4x4.
    double c_[4][4];
};

// Collinear corners, corners that meet, and self-crossing shapes of zero
// area: each point is forwarded at exactly the position the model gives,
// whether its image is finite, infinite (a zero denominator) or NaN.
TEST_F(Calibration, DegenerateQuadsForwardThePositionsTheFormulasGive) {
    struct Shape {
        const char* what;
        ROUTER_POINT source[4];
        ROUTER_POINT target[4];
    };
    const Shape shapes[] = {
        {"source corners on one line",
         {{0, 0}, {100, 0}, {200, 0}, {300, 0}},
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}}},
        {"source corners on one diagonal",
         {{0, 0}, {1000, 1000}, {2000, 2000}, {3000, 3000}},
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}}},
        {"all four source corners one point",
         {{5000, 5000}, {5000, 5000}, {5000, 5000}, {5000, 5000}},
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}}},
        {"two source corners equal",
         {{1000, 1000}, {1000, 1000}, {16000, 9000}, {2000, 9000}},
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}}},
        {"two target corners equal",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{2000, 1000}, {2000, 1000}, {16000, 9000}, {1000, 9500}}},
        {"three target corners on one line",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{0, 0}, {9000, 0}, {17920, 0}, {0, 10240}}},
        {"target corners on one line",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{0, 5000}, {6000, 5000}, {12000, 5000}, {17920, 5000}}},
        {"a crossed source of zero area",
         {{2000, 1000}, {16000, 9000}, {16000, 1000}, {2000, 9000}},
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}}},
        {"a crossed source of zero area onto a mirrored target",
         {{2000, 1000}, {16000, 9000}, {16000, 1000}, {2000, 9000}},
         {{17920, 10240}, {0, 10240}, {0, 0}, {17920, 0}}},
        {"a crossed target of zero area",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{0, 0}, {17920, 10240}, {17920, 0}, {0, 10240}}},
    };
    // Corners, inner points, the crossing point of the crossed shapes and its
    // neighbours (where the denominator is zero or nearly), the far corner.
    const Point16 points[] = {{0, 0},        {1000, 2000}, {2000, 1000},  {5000, 6000}, {17920, 10240},
                              {16000, 9000}, {150, 0},     {3000, 1},     {9000, 5000}, {9001, 5000},
                              {9000, 4999},  {9000, 5001}, {65535, 65535}};
    // What the images were: the table must reach every branch of the conversion.
    int nan = 0, infinite = 0, clamped = 0, inside = 0;
    ASSERT_EQ(control(command(0xEE, 6, 1)), STATUS_SUCCESS);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        setQuads(shape.source, shape.target);
        const CalibrationModel model(shape.source, shape.target);
        for (const Point16& p : points) {
            double X, Y;
            model.image(p.x, p.y, &X, &Y);
            const Bytes r = forward(p.x, p.y, 100);
            // Every forwarded report has the full PenReport size, degenerate shape or not.
            ASSERT_EQ(r.size(), sizeof(PenReport));
            EXPECT_EQ(le16(r, 2), CalibrationModel::position(X, TABLET_MAX_X))
                << "(" << p.x << ", " << p.y << ") -> X " << X;
            EXPECT_EQ(le16(r, 4), CalibrationModel::position(Y, TABLET_MAX_Y))
                << "(" << p.x << ", " << p.y << ") -> Y " << Y;
            for (const auto& [v, max] : {std::pair<double, long>{X, TABLET_MAX_X}, {Y, TABLET_MAX_Y}}) {
                nan += std::isnan(v);
                infinite += std::isinf(v);
                // clamped counts finite images below 0 or at max + 1 and above; inside counts
                // those from 1 up to, but not including, max.
                clamped += std::isfinite(v) && (v < 0 || v >= max + 1);
                inside += v >= 1 && v < max;
            }
        }
    }
    // Each kind of image must occur at least once, so every branch of position is reached.
    EXPECT_GT(nan, 0);
    EXPECT_GT(infinite, 0);
    EXPECT_GT(clamped, 0);
    EXPECT_GT(inside, 0);
}

TEST_F(Calibration, PressureCurveByDamping)
{
    struct Row {
        uint8_t damping;
        uint16_t pressure;
        uint16_t expected;
    };
    // Damping 5 keeps every listed pressure; damping 0 and 3 raise 2048 and 4096, damping 10
    // lowers them; 8192 and 0 stay put; damping 200 gives 0 for 1 and keeps 0xFFFF.
    const Row rows[] = {
        {0, 1, 1},       {0, 2048, 3584},  {0, 4096, 6144},  {0, 8192, 8192},
        {3, 1, 1},       {3, 2048, 2662},  {3, 4096, 4915},  {3, 8192, 8192},
        {5, 1, 1},       {5, 2048, 2048},  {5, 4096, 4096},  {5, 8192, 8192},
        {10, 1, 0},      {10, 2048, 512},  {10, 4096, 2048}, {10, 8192, 8192},
        {0, 0, 0},       {200, 1, 0},      {200, 0xFFFF, 0xFFFF},
    };
    // Command 7 with 1 turns the curve on; command 8 sets the damping for each row.
    ASSERT_EQ(control(command(0xEE, 7, 1)), STATUS_SUCCESS);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "damping " << int(row.damping) << " pressure " << row.pressure);
        ASSERT_EQ(control(command(0xEE, 8, row.damping)), STATUS_SUCCESS);
        EXPECT_EQ(le16(forward(1000, 1000, row.pressure), 6), row.expected);
    }
    // 8192 comes out unchanged at every damping from 0 to 10.
    for (uint8_t d = 0; d <= 10; ++d) {
        ASSERT_EQ(control(command(0xEE, 8, d)), STATUS_SUCCESS);
        EXPECT_EQ(le16(forward(1000, 1000, 8192), 6), 8192) << int(d);
    }
    ASSERT_EQ(control(command(0xEE, 8, 3)), STATUS_SUCCESS);
    // Damping 3 leaves control point 1 at (0.3, 0.7) and CurveDamping at 3.
    EXPECT_DOUBLE_EQ(extension()->CurvePoints[1].x, 0.3);
    EXPECT_DOUBLE_EQ(extension()->CurvePoints[1].y, 0.7);
    EXPECT_EQ(extension()->CurveDamping, 3);
    ASSERT_EQ(control(command(0xEE, 7, 0)), STATUS_SUCCESS);
    // With the curve off, 2048 is forwarded as it came.
    EXPECT_EQ(le16(forward(1000, 1000, 2048), 6), 2048) << "curve off";
}

TEST_F(Calibration, CurveWithoutControlPointsGivesZeroPressure)
{
    ASSERT_EQ(control(command(0xEE, 7, 1)), STATUS_SUCCESS);
    // The curve is on, but no damping command has set control points, and the pressure comes out
    // 0.
    EXPECT_EQ(le16(forward(1000, 1000, 4096), 6), 0);
}

TEST(CalibrationArithmetic, SaturatingConversions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct LongRow {
        double in;
        LONG out;
    };
    // -2147483647 - 1 spells the 32-bit minimum because 2147483648 alone is not an int literal;
    // conversion truncates toward zero, so -1.9 gives -1 and 1099.9999 gives 1099.
    for (const LongRow& r : {LongRow{nan, 0}, LongRow{inf, 2147483647}, LongRow{-inf, -2147483647 - 1},
                             LongRow{1e12, 2147483647}, LongRow{-1e12, -2147483647 - 1}, LongRow{-1.9, -1},
                             LongRow{1099.9999, 1099}, LongRow{2147483646.5, 2147483646}})
        EXPECT_EQ(RouterDoubleToLong(r.in), r.out) << r.in;
    struct PressureRow {
        double in;
        USHORT out;
    };
    // Pressure saturates to 0..0xFFFF: negatives, -inf and NaN give 0, 65535.9 and above give
    // 0xFFFF, 4915.2 truncates to 4915.
    for (const PressureRow& r : {PressureRow{nan, 0}, PressureRow{-5.0, 0}, PressureRow{-inf, 0},
                                 PressureRow{inf, 0xFFFF}, PressureRow{70000.0, 0xFFFF}, PressureRow{65535.9, 0xFFFF},
                                 PressureRow{4915.2, 4915}})
        EXPECT_EQ(RouterDoubleToPressure(r.in), r.out) << r.in;
}

// The evaluation is de Casteljau's with one fused multiply-add per lerp,
// bit for bit, on inputs where a separate multiply and add round differently.
TEST(CalibrationArithmetic, BezierMatchesFusedMultiplyAddBitForBit)
{
    // fma(t, q - p, p) rounds t · (q - p) + p once, not twice.
    auto lerp = [](ROUTER_CURVE_POINT p, ROUTER_CURVE_POINT q, double t) {
        return ROUTER_CURVE_POINT{std::fma(t, q.x - p.x, p.x), std::fma(t, q.y - p.y, p.y)};
    };
    auto unfused = [](ROUTER_CURVE_POINT p, ROUTER_CURVE_POINT q, double t) {
        // volatile makes the product be stored and rounded before the add, so the compiler cannot
        // contract the two into a fused multiply-add.
        volatile double dx = t * (q.x - p.x), dy = t * (q.y - p.y);
        return ROUTER_CURVE_POINT{dx + p.x, dy + p.y};
    };
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // A fixed seed gives the same 2000 inputs on every run.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> coord(-3.0, 3.0), param(0.0, 1.0);
    int differing = 0;
    for (int n = 0; n < 2000; ++n) {
        ROUTER_CURVE_POINT p[4];
        for (auto& q : p)
            q = {coord(rng), coord(rng)};
        const double t = param(rng);
        // Three control points take two levels of lerps, four take three, as de Casteljau's scheme
        // builds them.
        for (LONG count : {3, 4}) {
            ROUTER_CURVE_POINT expected, plain;
            if (count == 3) {
                expected = lerp(lerp(p[0], p[1], t), lerp(p[1], p[2], t), t);
                plain = unfused(unfused(p[0], p[1], t), unfused(p[1], p[2], t), t);
            } else {
                auto a = lerp(p[0], p[1], t), b = lerp(p[1], p[2], t), c = lerp(p[2], p[3], t);
                expected = lerp(lerp(a, b, t), lerp(b, c, t), t);
                auto ua = unfused(p[0], p[1], t), ub = unfused(p[1], p[2], t), uc = unfused(p[2], p[3], t);
                plain = unfused(unfused(ua, ub, t), unfused(ub, uc, t), t);
            }
            ROUTER_CURVE_POINT got = RouterEvalBezier(p, count, t);
            ASSERT_EQ(bits(got.x), bits(expected.x)) << n;
            ASSERT_EQ(bits(got.y), bits(expected.y)) << n;
            // Counts the inputs where separate rounding gives other bits, proving the comparison
            // can tell the two evaluations apart.
            if (bits(plain.y) != bits(expected.y) || bits(plain.x) != bits(expected.x))
                ++differing;
        }
    }
    EXPECT_GT(differing, 100) << "the inputs must tell a fused evaluation from an unfused one";
    // One control point gives that point for any t; a count of 0 gives a y of 0.
    ROUTER_CURVE_POINT one[1] = {{0.25, 0.75}};
    EXPECT_EQ(RouterEvalBezier(one, 1, 0.5).y, 0.75);
    EXPECT_EQ(RouterEvalBezier(one, 0, 0.5).y, 0.0);
}

} // namespace
