// The pressure curve, the calibration transform, the point lists and the
// button function table.
#include "digitizerconfig.h"

#include "cfgtool/log/logged_test.h"
#include "support/homography.h"

#include <fxtrace_compat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <cmath>
#include <string>
#include <vector>

namespace {

// ---- pressure curve ------------------------------------------------------------------

// The Bernstein form of a Bezier curve of degree n over points[0..n].
CurvePoint bernstein(const CurvePoint* p, int degree, double t) {
    // Only degree 2 takes the quadratic form; any other degree falls through to the cubic over
    // four points, so callers pass 2 or 3.
    const double s = 1.0 - t;
    if (degree == 2)
        return {s * s * p[0].x + 2 * s * t * p[1].x + t * t * p[2].x,
                s * s * p[0].y + 2 * s * t * p[1].y + t * t * p[2].y};
    return {s * s * s * p[0].x + 3 * s * s * t * p[1].x + 3 * s * t * t * p[2].x + t * t * t * p[3].x,
            s * s * s * p[0].y + 3 * s * s * t * p[1].y + 3 * s * t * t * p[2].y + t * t * t * p[3].y};
}

// The count decides the curve: 0 gives the origin, 1 gives the first point, 3 a quadratic over the
// first three points and 4 a cubic. The counts 2, 7 and -1 are all expected to evaluate as the
// cubic over all four points.
TEST(PressureCurve, EvaluatesByCount) {
    const CurvePoint points[4] = {{0.1, 0.2}, {0.3, 0.9}, {0.8, 0.4}, {1.0, 1.0}};
    struct Case {
        int count;
        // Any positive value is the Bernstein degree used for the expected point.
        int degree; // 0: the origin, -1: the first point
    };
    for (const Case& c :
         {Case{0, 0}, Case{1, -1}, Case{3, 2}, Case{4, 3}, Case{2, 3}, Case{7, 3}, Case{-1, 3}}) {
        // All four points are copied whatever the count, so a count below four still leaves the
        // unused points filled rather than zero.
        BezierCurve curve{};
        std::copy(points, points + 4, curve.points);
        curve.count = c.count;
        for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            SCOPED_TRACE(testing::Message() << "count " << c.count << " t " << t);
            const CurvePoint got = evalBezier(curve, t);
            // The origin stays as the expectation for degree 0, the count-0 case.
            CurvePoint want = {0.0, 0.0};
            if (c.degree == -1)
                want = points[0];
            else if (c.degree > 0)
                want = bernstein(points, c.degree, t);
            // The tolerance of 1e-12 allows only rounding differences between evalBezier and the
            // Bernstein form.
            EXPECT_NEAR(got.x, want.x, 1e-12);
            EXPECT_NEAR(got.y, want.y, 1e-12);
        }
    }
}

TEST(PressureCurve, DampingControlPointAtTheMiddle) {
    // The count of 3 makes this a quadratic, and the fourth point is ignored. At t = 0.5 each
    // weight is 0.25, 0.5, 0.25, so x = 0.5*0.3 + 0.25*1 = 0.4 and y = 0.5*0.7 + 0.25*1 = 0.6.
    BezierCurve curve{{{0, 0}, {0.3, 0.7}, {1, 1}, {0, 0}}, 3};
    const CurvePoint middle = evalBezier(curve, 0.5);
    EXPECT_DOUBLE_EQ(middle.y, 0.6);
    EXPECT_DOUBLE_EQ(middle.x, 0.4);
    // The ends of the curve are compared exactly: t = 0 lands on the first point and t = 1 on the
    // last.
    EXPECT_EQ(evalBezier(curve, 0.0).y, 0.0);
    EXPECT_EQ(evalBezier(curve, 1.0).y, 1.0);
}

// ---- calibration transform ---------------------------------------------------

using Quad = std::vector<CalibrationPoint>;

// The projective mapping of four source points onto four targets, from the
// shared reference.
testsupport::Homography homography(const Quad& source, const Quad& target) {
    // Only the first four entries are read, so both quads must hold at least four points.
    long double from[4][2], to[4][2];
    for (int i = 0; i < 4; ++i) {
        from[i][0] = source[i].x, from[i][1] = source[i].y;
        to[i][0] = target[i].x, to[i][1] = target[i].y;
    }
    return testsupport::Homography::between(from, to);
}

// The tests call log() once to drop earlier output and again to read what the step under test
// wrote.
class Transform : public cfgtest::LoggedTest {
  protected:
    Transform() : LoggedTest(4) {}
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        // The search restarts one past each hit, so overlapping occurrences are also counted.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    static void set(PerspectiveTransform& t, const Quad& source, const Quad& target) {
        // setPoints takes the target before the source. This helper swaps them so the tests can
        // list source then target.
        t.setPoints(target.data(), source.data());
    }
};

// Counts match this whole line, newline included, so any change to the message text must be made
// here too.
const char* const degenerateLine = "calibration points are degenerate, calibration not applied\n";

TEST_F(Transform, SetPointsLogsBothSetsAndKeepsThem) {
    PerspectiveTransform t;
    // Drops output from construction, so the next read holds only what setPoints logged.
    log();
    set(t, {{1, 2}, {3, 4}, {5, 6}, {7, -8}}, {{10, 20}, {30, 40}, {50, 60}, {70, 80}});
    const std::string out = log();
    EXPECT_THAT(out, testing::HasSubstr("] source points: 1:2 3:4 5:6 7:-8\n"));
    EXPECT_THAT(out, testing::HasSubstr("] target points: 10:20 30:40 50:60 70:80\n"));
    // The source set is logged before the target set.
    EXPECT_LT(out.find("source points"), out.find("target points"));
    EXPECT_EQ(t.source[3].y, -8);
    EXPECT_EQ(t.target[2].x, 50);
    // Setting points leaves both offsets at zero.
    EXPECT_EQ(t.offsetX, 0);
    EXPECT_EQ(t.offsetY, 0);
}

TEST_F(Transform, IdentityAndScale) {
    PerspectiveTransform t;
    // Mapping a quad onto itself is the identity. Points outside the quad, and negative ones, must
    // also come back unchanged.
    const Quad skewed = {{812, 640}, {17105, 421}, {17320, 9800}, {560, 9611}};
    set(t, skewed, skewed);
    ASSERT_TRUE(t.applicable());
    for (const CalibrationPoint& p :
         {CalibrationPoint{0, 0}, CalibrationPoint{812, 640}, CalibrationPoint{9000, 5000},
          CalibrationPoint{17920, 10240}, CalibrationPoint{-300, 12000}}) {
        const CalibrationPoint mapped = t.mapPoint(p.x, p.y);
        EXPECT_EQ(mapped.x, p.x);
        EXPECT_EQ(mapped.y, p.y);
    }

    set(t, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{0, 0}, {200, 0}, {200, 200}, {0, 200}});
    const CalibrationPoint middle = t.mapPoint(50, 50);
    EXPECT_EQ(middle.x, 100);
    EXPECT_EQ(middle.y, 100);
}

TEST_F(Transform, CalibrationShapesMapCapturesOntoTargetsAndAgreeInside) {
    struct Case {
        const char* name;
        Quad source; // captured tablet points
        Quad target; // screen marks in tablet units
    };
    // The marks sit 896 and 512 units inside a 17920 by 10240 range, which is one twentieth of
    // each side.
    const Quad marks = {{896, 512}, {17024, 512}, {17024, 9728}, {896, 9728}};
    const Case cases[] = {
        {"slightly rotated", {{1020, 402}, {17150, 760}, {16930, 9970}, {800, 9612}}, marks},
        {"skewed", {{700, 540}, {16800, 480}, {17400, 9700}, {1300, 9760}}, marks},
        {"perspective", {{1200, 600}, {16600, 520}, {17500, 9900}, {500, 9620}}, marks},
        {"mirrored target",
         {{896, 512}, {17024, 512}, {17024, 9728}, {896, 9728}},
         {{17024, 512}, {896, 512}, {896, 9728}, {17024, 9728}}},
        {"onto a part of the tablet",
         {{0, 0}, {17920, 0}, {17920, 10240}, {0, 10240}},
         {{4480, 2560}, {13440, 2560}, {13440, 7680}, {4480, 7680}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerspectiveTransform t;
        set(t, c.source, c.target);
        // Each captured corner must land exactly on its mark. A 9 by 9 grid with steps of 2240 and
        // 1280 is then compared with the reference mapping.
        ASSERT_TRUE(t.applicable());
        for (int i = 0; i < 4; ++i) {
            const CalibrationPoint mapped = t.mapPoint(c.source[i].x, c.source[i].y);
            EXPECT_EQ(mapped.x, c.target[i].x) << "corner " << i;
            EXPECT_EQ(mapped.y, c.target[i].y) << "corner " << i;
        }
        const testsupport::Homography reference = homography(c.source, c.target);
        for (int x = 0; x <= 17920; x += 17920 / 8)
            for (int y = 0; y <= 10240; y += 10240 / 8) {
                long double X = 0, Y = 0;
                reference.map(x, y, &X, &Y);
                const CalibrationPoint mapped = t.mapPoint(x, y);
                // A bound of half a unit, plus slack, means mapPoint rounds to the nearest integer
                // rather than truncating.
                EXPECT_NEAR(mapped.x, X, 0.5 + 1e-6) << x << ":" << y;
                EXPECT_NEAR(mapped.y, Y, 0.5 + 1e-6) << x << ":" << y;
            }
    }
}

// Each degenerate setup must leave the transform not applicable and mapping as the identity, even
// at INT_MIN and INT_MAX. It must also log the degenerate line exactly once per setPoints call.
TEST_F(Transform, DegeneratePointsLeaveThePenUncalibratedAndAreLoggedOnce) {
    const Quad marks = {{896, 512}, {17024, 512}, {17024, 9728}, {896, 9728}};
    struct Case {
        const char* name;
        Quad source;
        Quad target;
    };
    const Case cases[] = {
        {"all zero", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"zero source", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, marks},
        {"zero target", marks, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"two equal sources", {{900, 500}, {900, 500}, {17000, 9700}, {900, 9700}}, marks},
        {"two equal sources, the last two", {{900, 500}, {17000, 500}, {17000, 9700}, {17000, 9700}}, marks},
        {"three sources on a line", {{900, 500}, {9000, 5000}, {17100, 9500}, {900, 9700}}, marks},
        {"three sources on an edge", {{0, 0}, {8960, 0}, {17920, 0}, {0, 10240}}, marks},
        {"all sources on a line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, marks},
        {"clamped extremes on a diagonal",
         {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {0, 0}},
         marks},
        {"three targets on a line", marks, {{0, 0}, {8960, 5120}, {17920, 10240}, {0, 10240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerspectiveTransform t;
        log();
        set(t, c.source, c.target);
        // Degenerate targets count as well as degenerate sources.
        EXPECT_FALSE(t.applicable());
        for (const CalibrationPoint& p :
             {CalibrationPoint{0, 0}, CalibrationPoint{5000, 7000}, CalibrationPoint{17920, 10240},
              CalibrationPoint{INT_MIN, INT_MAX}}) {
            const CalibrationPoint mapped = t.mapPoint(p.x, p.y);
            EXPECT_EQ(mapped.x, p.x);
            EXPECT_EQ(mapped.y, p.y);
        }
        // Reading the log here also empties it for the next case.
        EXPECT_EQ(count(log(), degenerateLine), 1);
    }

    // The constructor's own zeros, then a sound calibration: applied, and no
    // further report.
    log();
    // Constructing the transform alone logs the degenerate line once, since its zero points are
    // themselves degenerate.
    PerspectiveTransform t;
    EXPECT_EQ(count(log(), degenerateLine), 1);
    EXPECT_EQ(t.mapPoint(1234, 567).x, 1234);
    set(t, marks, marks);
    // After sound points the transform applies, and the later read shows no further degenerate
    // report.
    EXPECT_TRUE(t.applicable());
    EXPECT_EQ(count(log(), degenerateLine), 0);
}

// Three points on a line give matrices that, depending on rounding, are not
// finite or finite and huge (then every point lands on one corner). Either
// way the transform must not be applied, wherever the line lies.
TEST_F(Transform, ThreePointsOnALineAnywhereAreDegenerate) {
    // Lowers the trace level to 0 before the thousands of setups that follow.
    FX::fxTraceLevel = 0;
    // The fixed seed makes every run draw the same quads.
    std::mt19937 random(13);
    // Returns a value from 0 to n - 1 by taking the generator's output modulo n.
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const Quad marks = {{896, 512}, {17024, 512}, {17024, 9728}, {896, 9728}};
    for (int n = 0; n < 4000; ++n) {
        // The direction runs from -1000 to 1000 on each axis. When both are zero, all three line
        // points coincide, which is also degenerate.
        const int dx = below(2001) - 1000, dy = below(2001) - 1000;
        // k runs from 1 to 8 and m from k + 1 to k + 8, so the three line points are ordered along
        // the direction.
        const int x0 = below(18000), y0 = below(10000), k = below(8) + 1, m = k + below(8) + 1;
        const CalibrationPoint line[3] = {{x0, y0}, {x0 + k * dx, y0 + k * dy}, {x0 + m * dx, y0 + m * dy}};
        // The stray point takes position off, from 0 to 3, and the line points fill the other
        // slots in their order.
        const int off = below(4);
        Quad quad;
        for (int i = 0, l = 0; i < 4; ++i)
            quad.push_back(i == off ? CalibrationPoint{below(18000), below(10000)} : line[l++]);
        // Odd passes put the line on the target and even passes on the source, so both sides are
        // covered.
        const bool onTarget = n % 2 == 1;
        PerspectiveTransform t;
        set(t, onTarget ? marks : quad, onTarget ? quad : marks);
        // The centre point must come back unchanged, because the transform is not applied.
        const CalibrationPoint mapped = t.mapPoint(9000, 5000);
        ASSERT_FALSE(t.applicable()) << (onTarget ? "target " : "source ") << quad[0].x << ":" << quad[0].y
                                     << " " << quad[1].x << ":" << quad[1].y << " " << quad[2].x << ":"
                                     << quad[2].y << " " << quad[3].x << ":" << quad[3].y;
        ASSERT_EQ(mapped.x, 9000);
        ASSERT_EQ(mapped.y, 5000);
    }
    // Captures scattered around the marks, as a person's taps are: always applied.
    for (int n = 0; n < 1000; ++n) {
        Quad captures;
        for (const CalibrationPoint& mark : marks)
            captures.push_back({mark.x + below(1201) - 600, mark.y + below(1201) - 600});
        PerspectiveTransform t;
        set(t, captures, marks);
        ASSERT_TRUE(t.applicable());
        for (int i = 0; i < 4; ++i) {
            const CalibrationPoint mapped = t.mapPoint(captures[i].x, captures[i].y);
            ASSERT_EQ(mapped.x, marks[i].x);
            ASSERT_EQ(mapped.y, marks[i].y);
        }
    }
}

// x grows 200-fold, so x = 2000000000 would map to 4e11, which does not fit an int and gives 0,
// while y = -5 maps to -1000.
TEST_F(Transform, CoordinatesThatDoNotFitGiveZero) {
    PerspectiveTransform t;
    // x 200 times larger: far points leave the 32-bit range.
    set(t, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}});
    CalibrationPoint mapped = t.mapPoint(2000000000, -5);
    EXPECT_EQ(mapped.x, 0);
    EXPECT_EQ(mapped.y, -1000);
    mapped = t.mapPoint(-5, -2000000000);
    EXPECT_EQ(mapped.x, -1000);
    EXPECT_EQ(mapped.y, 0);

    // The whole clamped range onto the marks.
    set(t, {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
        {{896, 512}, {17024, 512}, {17024, 9728}, {896, 9728}});
    // The clamped extremes form a valid quad. The origin maps to the middle of the marks: (896 +
    // 17024) / 2 = 8960 and (512 + 9728) / 2 = 5120.
    ASSERT_TRUE(t.applicable());
    mapped = t.mapPoint(0, 0);
    EXPECT_EQ(mapped.x, 8960);
    EXPECT_EQ(mapped.y, 5120);
    mapped = t.mapPoint(INT_MAX, INT_MIN);
    EXPECT_EQ(mapped.x, 17024);
    EXPECT_EQ(mapped.y, 512);

    // A target whose vanishing line passes through x = -2: the point there
    // maps to infinity (X) and to 0/0 (Y), both given as 0.
    set(t, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {1, 0}, {1, 1}, {0, 2}});
    ASSERT_TRUE(t.applicable());
    mapped = t.mapPoint(-2, 0);
    EXPECT_EQ(mapped.x, 0);
    EXPECT_EQ(mapped.y, 0);
    // The moved corner still maps exactly: (2, 2) lands on (1, 1).
    mapped = t.mapPoint(2, 2);
    EXPECT_EQ(mapped.x, 1);
    EXPECT_EQ(mapped.y, 1);
}

// ---- point lists --------------------------------------------------------------

TEST(PointList, ParsesSectionsAndClampsNumbers) {
    // Text is split on commas into x:y pairs, filling at most four points; missing pairs become
    // 0:0. Blanks and signs are accepted, and a non-numeric or empty half reads as 0. Text after
    // the second number of a pair is ignored, a fifth pair is dropped, and numbers outside the int
    // range clamp to INT_MAX or INT_MIN.
    struct Case {
        const char* text;
        Quad points;
    };
    const Case cases[] = {
        {"1:2, 3:4, 5:6, 7:8", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
        {"10:20, 30:40", {{10, 20}, {30, 40}, {0, 0}, {0, 0}}},
        {"", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {nullptr, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {" -5 : +6 ,7", {{-5, 6}, {7, 0}, {0, 0}, {0, 0}}},
        {"a:b, :5, 5:, ,", {{0, 0}, {0, 5}, {5, 0}, {0, 0}}},
        {"1:2:3, 4:5x", {{1, 2}, {4, 5}, {0, 0}, {0, 0}}},
        {"1:2, 3:4, 5:6, 7:8, 9:10", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
        {"99999999999:-99999999999, 2147483648:-2147483649, 2147483647:-2147483648",
         {{INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}, {0, 0}}},
        {"123456789012345678901234567890:1", {{INT_MAX, 1}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        // Prefilling with -1 shows that the parser writes all four slots, including the zeroed
        // ones.
        CalibrationPoint points[4] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
        parsePointList(c.text, points);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(points[i].x, c.points[i].x) << "point " << i;
            EXPECT_EQ(points[i].y, c.points[i].y) << "point " << i;
        }
    }
}

// ---- button function table ---------------------------------------------------------

TEST(ButtonFunctionTable, LookupsFindLeafRowsOnly) {
    // Text must match exactly: case, a trailing blank and the " ..." suffix all matter. Rows that
    // only group others, such as "Mouse" and "Keyboard", are never found.
    struct ByText {
        const char* text;
        int id; // -1: no row
        const char* key;
    };
    for (const ByText& c :
         {ByText{"Disabled", FUNCTION_DISABLED, "Disabled"},
          ByText{"Mouse Left Click", FUNCTION_MOUSE_LEFT_CLICK, "MouseLeftClick"},
          ByText{"Mouse Middle Click", FUNCTION_MOUSE_MIDDLE_CLICK, "MouseMiddleClick"},
          ByText{"Mouse Right Click", FUNCTION_MOUSE_RIGHT_CLICK, "MouseRightClick"},
          ByText{"Undo", FUNCTION_UNDO, "Undo"}, ByText{"Redo", FUNCTION_REDO, "Redo"},
          ByText{"Keystroke ...", FUNCTION_KEYSTROKE, "Keystroke"}, ByText{"Mouse", -1, nullptr},
          ByText{"Keyboard", -1, nullptr}, ByText{"undo", -1, nullptr}, ByText{"Keystroke", -1, nullptr},
          ByText{"Disabled ", -1, nullptr}, ByText{"", -1, nullptr}, ByText{nullptr, -1, nullptr}}) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        const ButtonFunctionRow* row = findFunctionByText(buttonFunctionTable, c.text);
        if (c.id < 0) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->functionId, c.id);
        EXPECT_STREQ(row->translationKey, c.key);
        // Every row found is a leaf, with no submenu.
        EXPECT_EQ(row->submenu, nullptr);
    }

    struct ById {
        int id;
        const char* text; // null: no row
    };
    // Ids do not follow the menu order: 2 is the right click and 6 the middle click. Ids 7 and -1
    // have no row.
    for (const ById& c : {ById{0, "Disabled"}, ById{1, "Mouse Left Click"}, ById{2, "Mouse Right Click"},
                          ById{3, "Undo"}, ById{4, "Redo"}, ById{5, "Keystroke ..."},
                          ById{6, "Mouse Middle Click"}, ById{7, nullptr}, ById{-1, nullptr}}) {
        SCOPED_TRACE(c.id);
        const ButtonFunctionRow* row = findFunctionById(buttonFunctionTable, c.id);
        if (c.text == nullptr) {
            EXPECT_EQ(row, nullptr);
        } else {
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->text, c.text);
        }
    }
}

TEST(ButtonFunctionTable, DepthFirstFirstMatchWins) {
    // Each table ends with a row whose text is null.
    const ButtonFunctionRow deeper[] = {{"Deep", "Deep", 7, nullptr}, {nullptr, nullptr, 0, nullptr}};
    const ButtonFunctionRow inner[] = {
        {"Group", "Group", 0, deeper}, {"Inner", "Inner", 5, nullptr}, {nullptr, nullptr, 0, nullptr}};
    // The row after the terminator is never reached. Rows with a submenu are searched into depth
    // first but never returned themselves.
    const ButtonFunctionRow rows[] = {
        {"Outer", "Outer", 5, inner},   {"Inner", "Second", 5, nullptr},
        {"Deep", "Third", 7, nullptr},  {"Last", "Last", 9, nullptr},
        {nullptr, nullptr, 0, nullptr}, {"After the end", "After", 11, nullptr}};
    struct Case {
        int id;
        const char* text;
        const ButtonFunctionRow* row;
    };
    // "Inner" is found in the submenu of "Outer" before the later top-level "Inner", and "Deep"
    // two levels down before the top-level "Deep". A top-level id 5 row with a submenu is passed
    // over in favour of its submenu's leaf.
    for (const Case& c :
         {Case{5, "Inner", &inner[1]}, Case{7, "Deep", &deeper[0]}, Case{9, "Last", &rows[3]},
          Case{0, "Group", nullptr}, Case{0, "Outer", nullptr}, Case{11, "After the end", nullptr}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(findFunctionByText(rows, c.text), c.row);
        // The id search is skipped for the id 0 cases, which only check the text lookup on group
        // rows and on the row past the end.
        if (c.id != 0) {
            EXPECT_EQ(findFunctionById(rows, c.id), c.row);
        }
    }
    // A table holding only the terminator matches neither id 0 nor empty text.
    const ButtonFunctionRow empty[] = {{nullptr, nullptr, 0, nullptr}};
    EXPECT_EQ(findFunctionById(empty, 0), nullptr);
    EXPECT_EQ(findFunctionByText(empty, ""), nullptr);
}

TEST(DigitizerConfigDefaults, AreTheConstructorsOwn) {
    DigitizerConfig config;
    EXPECT_EQ(config.calibrationValid, 0);
    EXPECT_EQ(config.windowsInkEnabled, 0);
    // The damping maximum defaults to 10, and both pressure maxima to 8192.
    EXPECT_EQ(config.pressureDampingMaxValue, 10);
    EXPECT_EQ(config.pressureMaxValue, 8192);
    EXPECT_EQ(config.extendedPressureValue, 8192);
    // 0.5 is exact in binary, so plain equality is enough for this double.
    EXPECT_EQ(config.pressureRatio, 0.5);
    EXPECT_EQ(config.touchFlags, 0);
    EXPECT_EQ(config.dynamicTouchFlags, 0);
    EXPECT_EQ(config.pressureCurve.count, 0);
    // The default calibration holds the zero points, so it is not applicable.
    EXPECT_FALSE(config.calibration.applicable());
    // Every button starts disabled, with an empty label.
    for (const ButtonSetting& button : config.buttons) {
        EXPECT_EQ(button.functionId, FUNCTION_DISABLED);
        EXPECT_TRUE(button.label.empty());
    }
}

} // namespace
