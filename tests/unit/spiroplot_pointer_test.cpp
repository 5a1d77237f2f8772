#include "pointer.h"

#include "screen_metrics.h"

#include <gtest/gtest.h>

namespace {

// A 1920 by 1080 screen, the pointer at its centre.
class FollowMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen_width = 1920;
        screen_height = 1080;
        tracked_x = screen_centre(screen_width);
        tracked_y = screen_centre(screen_height);
    }

    MouseStroke move(int32_t dx, int32_t dy)
    {
        MouseStroke stroke = {0, 0, 0, dx, dy, 0};
        follow_mouse(tracked_x, tracked_y, stroke);
        return stroke;
    }

    double tracked_x = 0;
    double tracked_y = 0;
};

TEST_F(FollowMouse, FirstMoveFromTheCentre)
{
    MouseStroke stroke = move(5, -3);
    EXPECT_EQ(tracked_x, 965.0);
    EXPECT_EQ(tracked_y, 537.0);
    EXPECT_EQ(stroke.move_flags, MOVE_ABSOLUTE);
    EXPECT_EQ(stroke.x, 32938);
    EXPECT_EQ(stroke.y, 32585);
}

TEST_F(FollowMouse, HeldOnTheScreenAtEveryEdge)
{
    const struct {
        int32_t dx, dy;
        double x, y;
        int32_t absolute_x, absolute_y;
    } moves[] = {
        {-5000, 0, 0, 540, 0, 32767},       // left edge
        {-1, -1, 0, 539, 0, 32706},         // still at the edge, not below it
        {3, 0, 3, 539, 102, 32706},         // back from the edge at once
        {5000, 0, 1919, 539, 65500, 32706}, // right edge
        {0, 5000, 1919, 1079, 65500, 65474}, // bottom edge
        {0, -90000, 1919, 0, 65500, 0},     // top edge
    };
    for (const auto &m : moves) {
        MouseStroke stroke = move(m.dx, m.dy);
        EXPECT_EQ(tracked_x, m.x) << m.dx << "," << m.dy;
        EXPECT_EQ(tracked_y, m.y) << m.dx << "," << m.dy;
        EXPECT_EQ(stroke.x, m.absolute_x);
        EXPECT_EQ(stroke.y, m.absolute_y);
    }
}

TEST_F(FollowMouse, KeepsButtonsReservedAndExtraAndTakesMotionAsRelative)
{
    // An absolute stroke with other move flags is still taken as motion.
    MouseStroke stroke = {LEFT_BUTTON_PRESS, 0x0005, 0x1234, 10, 20, 77};
    follow_mouse(tracked_x, tracked_y, stroke);
    EXPECT_EQ(tracked_x, 970.0);
    EXPECT_EQ(tracked_y, 560.0);
    EXPECT_EQ(stroke.move_flags, MOVE_ABSOLUTE);
    EXPECT_EQ(stroke.button_flags, LEFT_BUTTON_PRESS);
    EXPECT_EQ(stroke.reserved, 0x1234u);
    EXPECT_EQ(stroke.extra, 77u);
}

TEST(ScreenCentre, WholePixels)
{
    EXPECT_EQ(screen_centre(1920), 960.0);
    EXPECT_EQ(screen_centre(1365), 682.0);
    EXPECT_EQ(screen_centre(1), 0.0);
}

} // namespace
