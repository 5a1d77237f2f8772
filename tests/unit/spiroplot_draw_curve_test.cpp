#include "draw_curve.h"

#include "screen_metrics.h"
#include "spiroplot_doubles.h"
#include "timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const DeviceId MOUSE = 13;
int context_marker;
CaptureContext const CONTEXT = &context_marker;

// Over a 65535-pixel screen an absolute coordinate is the pixel itself, so
// each stroke shows which sample it carries: x is 1100 + i, y is 2000 - i.
const double CENTRE_X = 1000.0;
const double CENTRE_Y = 2000.0;
const int32_t OFFSET_X = 100;

std::vector<double> sampled_t;

CurvePoint index_curve(double t)
{
    sampled_t.push_back(t);
    return {t + OFFSET_X, t};
}

CurvePoint far_left_curve(double)
{
    return {-150.0, 0.0};
}

class DrawCurve : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen_width = 65535;
        screen_height = 65535;
        spins_per_ms = 1;
        recorded_events.clear();
        sampled_t.clear();
    }

    // Parameter i at index i: the range 0 to steps in steps intervals.
    std::vector<RecordedEvent> draw(uint32_t steps)
    {
        draw_curve(CONTEXT, MOUSE, index_curve, CENTRE_X, CENTRE_Y, 0.0, steps, steps);
        return recorded_sends();
    }
};

bool is_move(const RecordedEvent &e)
{
    return e.mouse.button_flags == 0;
}

bool at(const RecordedEvent &e, int32_t x, int32_t y)
{
    return e.mouse.x == x && e.mouse.y == y;
}

bool at_index(const RecordedEvent &e, int32_t i)
{
    return at(e, 1100 + i, 2000 - i);
}

// The sample indices that the pure moves between the lead-in and the
// closing carry, and the positions in the stroke list of each re-press.
void split_samples(const std::vector<RecordedEvent> &sends, std::vector<int32_t> &indices,
                   std::vector<std::size_t> &presses)
{
    for (std::size_t k = 2; k + 3 < sends.size(); ++k) {
        if (is_move(sends[k]))
            indices.push_back(sends[k].mouse.x - 1100);
        else if (sends[k].mouse.button_flags == LEFT_BUTTON_RELEASE)
            presses.push_back(k);
    }
}

TEST_F(DrawCurve, TwoHundredStepsInOrder)
{
    std::vector<RecordedEvent> sends = draw(200);
    ASSERT_EQ(sends.size(), 210u);

    EXPECT_EQ(sends[0].mouse.button_flags, LEFT_BUTTON_RELEASE); // lead-in at the centre
    EXPECT_TRUE(at(sends[0], 1000, 2000));
    EXPECT_TRUE(is_move(sends[1]) && at_index(sends[1], 0)); // to the first point
    EXPECT_EQ(sends[2].mouse.button_flags, LEFT_BUTTON_RELEASE); // pen down at the start
    EXPECT_TRUE(at_index(sends[2], 0));
    EXPECT_EQ(sends[3].mouse.button_flags, LEFT_BUTTON_PRESS);
    EXPECT_TRUE(at_index(sends[3], 0));
    for (int32_t i = 0; i <= 202; ++i) { // two samples beyond t_end
        const RecordedEvent &e = sends[4 + i];
        EXPECT_TRUE(is_move(e) && at_index(e, i)) << "sample " << i;
    }
    EXPECT_EQ(sends[207].mouse.button_flags, LEFT_BUTTON_PRESS); // closing, at the last sample
    EXPECT_TRUE(at_index(sends[207], 202));
    EXPECT_EQ(sends[208].mouse.button_flags, LEFT_BUTTON_RELEASE);
    EXPECT_TRUE(at_index(sends[208], 202));
    EXPECT_TRUE(is_move(sends[209]) && at(sends[209], sends[0].mouse.x, sends[0].mouse.y));
}

TEST_F(DrawCurve, FiveHundredStepsRepressEveryTwoHundredFiftyPasses)
{
    std::vector<RecordedEvent> sends = draw(500);
    ASSERT_EQ(sends.size(), 518u);

    std::vector<int32_t> indices;
    std::vector<std::size_t> presses;
    split_samples(sends, indices, presses);

    // Passes 0 to 249 carry 0 to 249; each later re-press steps back two.
    std::vector<int32_t> expected;
    for (int32_t i = 0; i <= 249; ++i)
        expected.push_back(i);
    for (int32_t i = 248; i <= 497; ++i)
        expected.push_back(i);
    for (int32_t i = 496; i <= 502; ++i)
        expected.push_back(i);
    ASSERT_EQ(indices.size(), 507u);
    EXPECT_EQ(indices, expected);

    // Re-presses before passes 0, 250 and 500, each a release then a press
    // where the last stroke left the pointer.
    ASSERT_EQ(presses.size(), 3u);
    const std::size_t expected_presses[] = {2, 2 + 2 + 250, 2 + 4 + 500};
    const int32_t pressed_at[] = {0, 249, 497};
    for (int k = 0; k < 3; ++k) {
        std::size_t p = presses[k];
        EXPECT_EQ(p, expected_presses[k]);
        EXPECT_EQ(sends[p + 1].mouse.button_flags, LEFT_BUTTON_PRESS);
        EXPECT_TRUE(at_index(sends[p], pressed_at[k]) && at_index(sends[p + 1], pressed_at[k]));
    }
    // After the second re-press the indices go on 248, 249, 250.
    EXPECT_TRUE(at_index(sends[presses[1] + 2], 248));
    EXPECT_TRUE(at_index(sends[presses[1] + 3], 249));
    EXPECT_TRUE(at_index(sends[presses[1] + 4], 250));

    EXPECT_TRUE(is_move(sends.back()) && at(sends.back(), sends[0].mouse.x, sends[0].mouse.y));
}

TEST_F(DrawCurve, EveryStrokeAbsoluteToTheMouseWithNothingElseSet)
{
    std::vector<RecordedEvent> sends = draw(200);
    for (const RecordedEvent &e : sends) {
        EXPECT_EQ(e.context, CONTEXT);
        EXPECT_EQ(e.device, MOUSE);
        EXPECT_EQ(e.count, 1u);
        EXPECT_EQ(e.mouse.move_flags, MOVE_ABSOLUTE);
        EXPECT_EQ(e.mouse.reserved, 0u);
        EXPECT_EQ(e.mouse.extra, 0u);
    }
}

TEST_F(DrawCurve, NormalPriorityWhileDrawingHighAfter)
{
    draw(200);
    ASSERT_GE(recorded_events.size(), 2u);
    EXPECT_EQ(recorded_events.front().kind, RECORDED_PRIORITY_NORMAL);
    EXPECT_EQ(recorded_events.back().kind, RECORDED_PRIORITY_HIGH);
    EXPECT_EQ(recorded_events.size(), 212u);
}

TEST_F(DrawCurve, SamplesEvenlyFromTheStartOfTheRange)
{
    draw_curve(CONTEXT, MOUSE, index_curve, CENTRE_X, CENTRE_Y, -6 * PI, 6 * PI, 200);
    // The first point, then samples 0 to 202.
    ASSERT_EQ(sampled_t.size(), 1u + 203u);
    EXPECT_EQ(sampled_t[0], -6 * PI);
    EXPECT_EQ(sampled_t[1], -6 * PI);
    EXPECT_DOUBLE_EQ(sampled_t[1 + 200], 6 * PI);
    EXPECT_EQ(sampled_t[1 + 101], (101.0 * (12 * PI)) / 200.0 + -6 * PI);
}

// Points beyond the screen are sent as they come, not clamped.
TEST_F(DrawCurve, PointsOffTheScreenAreNotClamped)
{
    screen_width = 1920;
    screen_height = 1080;
    draw_curve(CONTEXT, MOUSE, far_left_curve, 10.0, 540.0, 0.0, 1.0, 1);
    std::vector<RecordedEvent> sends = recorded_sends();
    ASSERT_EQ(sends.size(), 1u + 1u + 2u + 4u + 3u);
    for (std::size_t k = 1; k + 1 < sends.size(); ++k)
        EXPECT_EQ(sends[k].mouse.x, -4778) << "stroke " << k; // -140 * 65535 / 1920
    EXPECT_EQ(sends.back().mouse.x, to_absolute(10.0, 1920));
}

} // namespace
