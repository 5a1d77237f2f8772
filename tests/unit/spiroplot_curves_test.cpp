#include "curves.h"
#include "draw_curve.h"
#include "screen_metrics.h"
#include "spiroplot_doubles.h"
#include "timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct CurveCase {
    const char *name;
    CurveFn curve;
    double t;
    double x;
    double y;
    double tolerance;
};

const double ROUNDING = 1e-9;

const CurveCase CURVE_CASES[] = {
    {"circle at 0", circle_curve, 0.0, 150.0, 0.0, 0.0},
    {"circle at pi/2", circle_curve, PI / 2, 0.0, 150.0, ROUNDING},
    {"log spiral at 0", log_spiral_curve, 0.0, 7.5, 0.0, 0.0},
    {"log spiral at -6pi", log_spiral_curve, -6 * PI, 0.3734, 0.0, 5e-5},
    {"log spiral at 6pi", log_spiral_curve, 6 * PI, 150.6415, 0.0, 5e-5},
    {"epitrochoid at 0", epitrochoid_curve, 0.0, 105.0, 0.0, 0.0},
    {"epitrochoid at pi/3", epitrochoid_curve, PI / 3, 67.5, 116.91, 5e-3},
    {"hypotrochoid at 0", hypotrochoid_curve, 0.0, 150.0, 0.0, ROUNDING},
    {"hypotrochoid at 3pi", hypotrochoid_curve, 3 * PI, 64.2857, 0.0, 5e-5},
    {"deltoid at 0", deltoid_curve, 0.0, 150.0, 0.0, 0.0},
    {"deltoid at pi", deltoid_curve, PI, -50.0, 0.0, ROUNDING},
    {"cubic polar at 0", cubic_polar_curve, 0.0, 150.0, 0.0, 0.0},
    {"cubic polar at pi/4", cubic_polar_curve, PI / 4, 75.0, 75.0, ROUNDING},
    {"cubic polar at 3pi/4", cubic_polar_curve, 3 * PI / 4, 0.0, 0.0, ROUNDING},
    {"lissajous at 0", lissajous_curve, 0.0, 0.0, 0.0, 0.0},
    {"lissajous at pi/4", lissajous_curve, PI / 4, 150.0, 106.066, 5e-4},
    {"epicycloid at 0", epicycloid_curve, 0.0, 75.0, 0.0, ROUNDING},
    {"rose at 0", rose_curve, 0.0, 150.0, 0.0, 0.0},
    {"butterfly at 0", butterfly_curve, 0.0, 0.0, (std::exp(1.0) - 2.0) * 37.5, ROUNDING},
    {"butterfly at 21pi", butterfly_curve, 21 * PI, 0.0, 67.8336, 5e-5},
};

TEST(Curves, PointsAtKnownParameters)
{
    for (const CurveCase &c : CURVE_CASES) {
        SCOPED_TRACE(c.name);
        CurvePoint p = c.curve(c.t);
        EXPECT_NEAR(p.x, c.x, c.tolerance);
        EXPECT_NEAR(p.y, c.y, c.tolerance);
    }
}

// The products by the scale constants stay separate roundings: a fused
// multiply-add, or the x87's 80-bit intermediates, lands one bit off at
// these parameters (shown below on the same inputs), and one bit can move a
// truncated stroke coordinate across a whole number.
TEST(Curves, EveryIntermediateIsRoundedToDouble)
{
    const double t = 0.25;
    double u = (t * 31.0) / 10.0;
    double fused = std::fma(-std::cos(u), 10.0, std::cos(t) * 31.0) * 3.571428571428571;
    long double wide = (static_cast<long double>(std::cos(t)) * 31.0L -
                        static_cast<long double>(std::cos(u)) * 10.0L) *
                       3.571428571428571L;
    EXPECT_EQ(epicycloid_curve(t).x, 0x1.4707966c7f475p+6);
    EXPECT_NE(fused, 0x1.4707966c7f475p+6);
    EXPECT_NE(static_cast<double>(wide), 0x1.4707966c7f475p+6);

    const double s = 0.15;
    double v = (s + s) / 3.0;
    double c = std::cos(s);
    double fused_hypo = std::fma(std::cos(v), 5.0, c + c) * 21.42857142857143;
    EXPECT_EQ(hypotrochoid_curve(s).x, 0x1.29f78c53718fdp+7);
    EXPECT_NE(fused_hypo, 0x1.29f78c53718fdp+7);
}

// Each main-row digit, drawn as the plotter draws it: how many strokes it
// sends (the lead-in, the samples with their re-presses, the closing), the
// first point of the curve and the point at the end of its range, in pixels
// from the centre (y up). Worked out from each curve's formula by hand.
TEST(CurveKeys, EachDigitDrawsItsCurveOverItsRange)
{
    const struct {
        const char *digit;
        uint16_t scan_code;
        std::size_t strokes;
        CurvePoint first;
        CurvePoint last;
    } digits[] = {
        {"1 spiral", 0x02, 210, {0.3734, 0.0}, {150.6415, 0.0}},
        {"2 epitrochoid", 0x03, 210, {105.0, 0.0}, {105.0, 0.0}},
        {"3 hypotrochoid", 0x04, 210, {150.0, 0.0}, {150.0, 0.0}},
        {"4 deltoid", 0x05, 210, {150.0, 0.0}, {150.0, 0.0}},
        {"5 cubic polar", 0x06, 210, {150.0, 0.0}, {150.0, 0.0}},
        {"6 Lissajous", 0x07, 210, {0.0, 0.0}, {0.0, 0.0}},
        {"7 epicycloid", 0x08, 1026, {75.0, 0.0}, {75.0, 0.0}},
        {"8 rose", 0x09, 518, {150.0, 0.0}, {150.0, 0.0}},
        {"9 butterfly", 0x0A, 2042, {0.0, 26.9332}, {0.0, 67.8336}},
        {"0 circle", 0x0B, 210, {150.0, 0.0}, {150.0, 0.0}},
    };
    screen_width = screen_height = 65535; // an absolute coordinate is the pixel
    spins_per_ms = 1;
    const double centre = 30000.0;
    for (const auto &digit : digits) {
        SCOPED_TRACE(digit.digit);
        const CurveKey *key = find_curve_key(digit.scan_code);
        ASSERT_NE(key, nullptr);
        recorded_events.clear();
        draw_curve(nullptr, 11, key->curve, centre, centre, key->t_start, key->t_end, key->steps);
        std::vector<RecordedEvent> sends = recorded_sends();
        ASSERT_EQ(sends.size(), digit.strokes);
        // The lead-in's move to the first point; the end of the range is the
        // third sample from the last (two more follow past the end), before
        // the closing press, release and move back.
        const MouseStroke &first = sends[1].mouse;
        const MouseStroke &last = sends[sends.size() - 6].mouse;
        EXPECT_NEAR(first.x, centre + digit.first.x, 1.0);
        EXPECT_NEAR(first.y, centre - digit.first.y, 1.0);
        EXPECT_NEAR(last.x, centre + digit.last.x, 1.0);
        EXPECT_NEAR(last.y, centre - digit.last.y, 1.0);
    }
}

TEST(CurveKeys, OtherKeysHaveNoRow)
{
    // Nothing, Esc, the key after 0, and the keypad's 1, 5 and 0.
    for (uint16_t scan_code : {0x00, 0x01, 0x0C, 0x4F, 0x4C, 0x52, 0x102})
        EXPECT_EQ(find_curve_key(scan_code), nullptr) << scan_code;
}

// Each closed curve comes back to its first point at the end of its range;
// the spiral and the butterfly are not closed.
TEST(CurveKeys, ClosedCurvesReturnToTheirStart)
{
    for (const CurveKey &row : curve_keys) {
        if (row.curve == log_spiral_curve || row.curve == butterfly_curve)
            continue;
        SCOPED_TRACE(row.scan_code);
        CurvePoint start = row.curve(row.t_start);
        CurvePoint end = row.curve(row.t_end);
        EXPECT_NEAR(end.x, start.x, ROUNDING);
        EXPECT_NEAR(end.y, start.y, ROUNDING);
    }
}

} // namespace
