#include "screen_metrics.h"

#include <gtest/gtest.h>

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

TEST(ScreenSize, FallbackForNoUsableQuery)
{
    EXPECT_EQ(usable_extent(1920, FALLBACK_SCREEN_WIDTH), 1920);
    EXPECT_EQ(usable_extent(1, FALLBACK_SCREEN_WIDTH), 1);
    EXPECT_EQ(usable_extent(0, FALLBACK_SCREEN_WIDTH), FALLBACK_SCREEN_WIDTH);
    EXPECT_EQ(usable_extent(-5, FALLBACK_SCREEN_HEIGHT), FALLBACK_SCREEN_HEIGHT);
}

} // namespace
