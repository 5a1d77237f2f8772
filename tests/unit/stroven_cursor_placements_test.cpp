#include "live/windows/cursor_placements.h"

#include <gtest/gtest.h>

namespace {

struct CursorPlacementsTest : ::testing::Test {
    CursorPlacements placements;
    void SetUp() override { clear_placements(placements); }
};

TEST_F(CursorPlacementsTest, AnEchoTakesTheOlderPlacementsWithItForAMoment)
{
    note_placement(placements, 10, 10, 1000);
    note_placement(placements, 20, 20, 1001);
    note_placement(placements, 30, 30, 1002);
    // The server merged the first two motions: only the second echo comes.
    EXPECT_TRUE(take_echo(placements, 20, 20, 1010));
    // Wine may hand on the first echo after it, its time a little earlier,
    // and the second one twice.
    EXPECT_TRUE(take_echo(placements, 10, 10, 1009));
    EXPECT_TRUE(take_echo(placements, 20, 20, 1013));
    // Once the moment has passed, a move there is the user's own.
    const uint32_t later = 1010 + ECHO_GRACE_MS + 1;
    EXPECT_FALSE(take_echo(placements, 10, 10, later));
    EXPECT_FALSE(take_echo(placements, 20, 20, later));
    // The newer one was not taken with them: it still waits for its echo.
    EXPECT_TRUE(take_echo(placements, 30, 30, later));
}

TEST_F(CursorPlacementsTest, TheUsersMovesAreNoEchoes)
{
    note_placement(placements, 500, 400, 1000);
    EXPECT_FALSE(take_echo(placements, 501, 400, 1005));
    EXPECT_TRUE(take_echo(placements, 500, 400, 1006)); // still waits for its echo
}

TEST_F(CursorPlacementsTest, AnEchoThatNeverCameIsForgottenInTime)
{
    note_placement(placements, 500, 400, 0xFFFFFF00u); // the tick count wraps on the way
    EXPECT_FALSE(take_echo(placements, 500, 400, 0xFFFFFF00u + ECHO_WINDOW_MS + 1));
}

TEST_F(CursorPlacementsTest, WhenAllAreTakenTheOldestGiveWay)
{
    for (int32_t i = 0; i < static_cast<int32_t>(PLACEMENTS_KEPT) + 5; ++i)
        note_placement(placements, i, i, 1000);
    EXPECT_FALSE(take_echo(placements, 4, 4, 1001));
    EXPECT_TRUE(take_echo(placements, 5, 5, 1001));
    EXPECT_TRUE(take_echo(placements, static_cast<int32_t>(PLACEMENTS_KEPT) + 4,
                          static_cast<int32_t>(PLACEMENTS_KEPT) + 4, 1001));
}

TEST_F(CursorPlacementsTest, TheLatestPlacementIsGivenOnceEvenAfterItsEcho)
{
    int32_t x = 0, y = 0;
    EXPECT_FALSE(take_latest_placement(placements, x, y));
    note_placement(placements, 1, 2, 1000);
    note_placement(placements, 3, 4, 1000);
    EXPECT_TRUE(take_echo(placements, 3, 4, 1001));
    ASSERT_TRUE(take_latest_placement(placements, x, y));
    EXPECT_EQ(3, x);
    EXPECT_EQ(4, y);
    EXPECT_FALSE(take_latest_placement(placements, x, y));
}

TEST(AbsoluteToPixel, UndoesTheSendersScalingAndStaysOnTheScreen)
{
    // A sender's p * 65535 / extent, truncated, comes back as p.
    for (int32_t extent : {768, 1024, 1080, 1920, 2560}) {
        for (int32_t pixel = 0; pixel < extent; ++pixel) {
            int32_t absolute = static_cast<int32_t>(pixel * 65535.0 / extent);
            ASSERT_EQ(pixel, absolute_to_pixel(absolute, extent)) << "extent " << extent;
        }
    }
    EXPECT_EQ(1023, absolute_to_pixel(65535, 1024));
    EXPECT_EQ(1023, absolute_to_pixel(70000, 1024));
    EXPECT_EQ(0, absolute_to_pixel(-5, 1024));
    EXPECT_EQ(0, absolute_to_pixel(100, 0));
}

} // namespace
