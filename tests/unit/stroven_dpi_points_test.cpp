#include "live/windows/dpi_points.h"

#include <gtest/gtest.h>

namespace {

struct PointCase {
    const char *what;
    ScreenScale scale;
    ScreenPoint physical;
    ScreenPoint seen;
};

const ScreenScale AT_150 = {1920, 1080, 1280, 720};
const ScreenScale AT_125 = {1920, 1080, 1536, 864};
const ScreenScale AT_200 = {3840, 2160, 1920, 1080};

const PointCase POINT_CASES[] = {
    {"an aware process sees physical pixels", {1920, 1080, 1920, 1080}, {1234, 567}, {1234, 567}},
    {"unknown physical size: as it is", {0, 0, 1280, 720}, {1234, 567}, {1234, 567}},
    {"unknown scaled size: as it is", {1920, 1080, 0, 0}, {1234, 567}, {1234, 567}},
    {"150 percent: the centre", AT_150, {960, 540}, {640, 360}},
    {"150 percent: the origin", AT_150, {0, 0}, {0, 0}},
    {"150 percent: the last pixel stays on the screen", AT_150, {1919, 1079}, {1279, 719}},
    {"125 percent: a pixel within a scaled one", AT_125, {1001, 999}, {800, 799}},
    {"200 percent: the last pixel stays on the screen", AT_200, {3839, 2159}, {1919, 1079}},
    {"150 percent: a monitor left of and above the primary", AT_150, {-1, -1919}, {-1, -1280}},
    {"150 percent: a monitor to the right", AT_150, {3840, 0}, {2560, 0}},
};

TEST(DpiPointsTest, HookPointsTurnIntoTheProcesssCoordinates)
{
    for (const PointCase &test : POINT_CASES) {
        SCOPED_TRACE(test.what);
        ScreenPoint seen = to_process_point(test.physical, test.scale);
        EXPECT_EQ(seen.x, test.seen.x);
        EXPECT_EQ(seen.y, test.seen.y);
    }
}

// A mouse that crosses the screen one physical pixel at a time makes offsets
// that add up to the scaled width: the pointer of a program that adds them
// up keeps pace with the cursor and reaches the screen's edge.
TEST(DpiPointsTest, SmallMovesAddUpToTheScaledDistance)
{
    for (const ScreenScale &scale : {AT_125, AT_150, AT_200}) {
        int32_t kept = 0;
        ScreenPoint last = to_process_point({0, 0}, scale);
        for (int32_t x = 1; x < scale.physical_width; ++x) {
            ScreenPoint seen = to_process_point({x, 0}, scale);
            kept += seen.x - last.x;
            last = seen;
        }
        EXPECT_EQ(kept, scale.seen_width - 1) << scale.physical_width << " to " << scale.seen_width;
    }
}

} // namespace
