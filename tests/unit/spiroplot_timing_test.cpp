#include "timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ToAbsolute, ScalesPixelsOntoTheAbsoluteRange)
{
    const struct {
        double position;
        int32_t extent;
        int32_t absolute;
    } cases[] = {
        {0.0, 1920, 0},
        {960.0, 1920, 32767},  // 32767.5, truncated
        {1919.0, 1920, 65500},
        {540.0, 1080, 32767},
        {965.0, 1920, 32938},
        {537.0, 1080, 32585},
        {-140.0, 1920, -4778}, // beyond the left edge: not clamped, truncated toward zero
        {2000.0, 1920, 68265}, // beyond the right edge
    };
    for (const auto &c : cases)
        EXPECT_EQ(to_absolute(c.position, c.extent), c.absolute) << c.position << " of " << c.extent;
}

TEST(Calibration, FigureFromElapsedSeconds)
{
    const struct {
        double seconds;
        int32_t spins;
    } cases[] = {
        {1.0, 2000000}, {2.0, 1000000}, {3.0, 666666}, // truncated, not rounded
        {4.0, 500000},  {5.0, 400000},  {7.0, 285714},
        // Within one tick of the clock, or the clock set back: the figure of
        // one second, never a division by zero.
        {0.0, FASTEST_SPINS_PER_MS}, {-1.0, FASTEST_SPINS_PER_MS},
        {-1e9, FASTEST_SPINS_PER_MS}, {std::numeric_limits<double>::quiet_NaN(), FASTEST_SPINS_PER_MS},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spins_from_elapsed(c.seconds), c.spins) << c.seconds << " s";
}

TEST(SpinDelay, CountsBelowOneReturnAtOnce)
{
    // A count-down from below 1 would never meet 0; these must not hang.
    for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()})
        spin_delay(count);
    spin_delay(1);
    SUCCEED();
}

TEST(ScreenSize, FallbackForNoUsableQuery)
{
    EXPECT_EQ(usable_extent(1920, FALLBACK_SCREEN_WIDTH), 1920);
    EXPECT_EQ(usable_extent(1, FALLBACK_SCREEN_WIDTH), 1);
    EXPECT_EQ(usable_extent(0, FALLBACK_SCREEN_WIDTH), FALLBACK_SCREEN_WIDTH);
    EXPECT_EQ(usable_extent(-5, FALLBACK_SCREEN_HEIGHT), FALLBACK_SCREEN_HEIGHT);
    EXPECT_GT(FALLBACK_SCREEN_WIDTH, 0);
    EXPECT_GT(FALLBACK_SCREEN_HEIGHT, 0);
}

} // namespace
