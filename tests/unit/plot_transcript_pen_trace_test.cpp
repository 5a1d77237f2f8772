#include "pen_trace.h"

#include <gtest/gtest.h>

namespace {

// A 65535 by 65535 screen: absolute coordinates are pixels.
const int32_t SIDE = 65535;

std::vector<PenPath> trace(const std::string &text)
{
    std::vector<PenPath> paths;
    std::string error;
    EXPECT_TRUE(trace_transcript(text, SIDE, SIDE, paths, error)) << error;
    return paths;
}

void expect_path(const PenPath &path, const std::vector<std::pair<double, double>> &points)
{
    ASSERT_EQ(path.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(path[i].x, points[i].first) << "point " << i;
        EXPECT_EQ(path[i].y, points[i].second) << "point " << i;
    }
}

TEST(PenTrace, DrawsOnlyWhileTheLeftButtonIsDown)
{
    std::vector<PenPath> paths = trace("filter 11-20 0x1000\n"
                                       "sent mouse 11 abs 10 10\n"
                                       "sent mouse 11 abs 20 20 left-down\n" // move, then press
                                       "sent mouse 11 abs 30 25\n"
                                       "sent mouse 11 abs 40 25 left-up\n"   // move, then release
                                       "sent mouse 11 abs 50 50\n"
                                       "sent mouse 11 abs 50 50 left-down\n"
                                       "sent mouse 11 abs 60 50\n"
                                       "withheld mouse 11 abs 99 99 left-down\n"
                                       "destroyed\n");
    ASSERT_EQ(paths.size(), 2u);
    expect_path(paths[0], {{20, 20}, {30, 25}, {40, 25}});
    expect_path(paths[1], {{50, 50}, {60, 50}});
}

TEST(PenTrace, ScalesAbsolutePositionsOntoTheScreen)
{
    std::vector<PenPath> paths;
    std::string error;
    ASSERT_TRUE(trace_transcript("sent mouse 11 abs 0 0 left-down\n"
                                 "sent mouse 11 abs 65535 65535\n",
                                 1920, 1080, paths, error));
    ASSERT_EQ(paths.size(), 1u);
    expect_path(paths[0], {{0, 0}, {1920, 1080}});
}

TEST(PenTrace, EveryRecordOfASendAndDirectStrokesCount)
{
    std::vector<PenPath> paths = trace("sent mouse 11 abs 5 5 left-down ; mouse 11 abs 6 7\n"
                                       "sent key 1 0x1E down\n"
                                       "direct mouse 12 rel 3 -2\n" // pixels, from the last position
                                       "direct mouse 12 rel 0 0 left-up\n"
                                       "direct mouse 12 rel 1 1\n");
    ASSERT_EQ(paths.size(), 1u);
    expect_path(paths[0], {{5, 5}, {6, 7}, {9, 5}});
}

TEST(PenTrace, UnreadableLinesAndScreensAreRefused)
{
    std::vector<PenPath> paths;
    std::string error;
    EXPECT_FALSE(trace_transcript("filter 1-10 0x0003\nsent mouse 11 abs x 5\n", SIDE, SIDE, paths, error));
    EXPECT_NE(error.find("line 2:"), std::string::npos) << error;
    EXPECT_FALSE(trace_transcript("", 0, 1080, paths, error));
}

} // namespace
