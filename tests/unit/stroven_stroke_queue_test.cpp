#include "live/stroke_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

DeviceStroke key(uint16_t scan_code)
{
    DeviceStroke stroke;
    std::memset(&stroke, 0, sizeof stroke);
    stroke.device = 1;
    stroke.stroke.key.scan_code = scan_code;
    return stroke;
}

struct StrokeQueueTest : ::testing::Test {
    std::unique_ptr<StrokeQueue> queue{new StrokeQueue};
    void SetUp() override { clear_queue(*queue); }
};

TEST_F(StrokeQueueTest, RefusesStrokesPastTheBoundAndKeepsWhatItHolds)
{
    for (std::size_t i = 0; i < STROKE_QUEUE_BOUND; ++i)
        ASSERT_TRUE(push_stroke(*queue, key(static_cast<uint16_t>(i))));
    EXPECT_FALSE(push_stroke(*queue, key(0xFFFF)));
    DeviceStroke out;
    for (std::size_t i = 0; i < STROKE_QUEUE_BOUND; ++i) {
        ASSERT_TRUE(pop_stroke(*queue, out));
        EXPECT_EQ(out.stroke.key.scan_code, i);
    }
    EXPECT_FALSE(pop_stroke(*queue, out));
    EXPECT_EQ(oldest_stroke(*queue), nullptr);
}

TEST_F(StrokeQueueTest, KeepsOrderWhenItWrapsAround)
{
    // Half full, half taken, then filled to the bound across the end of the storage.
    for (uint16_t i = 0; i < STROKE_QUEUE_BOUND / 2; ++i)
        push_stroke(*queue, key(i));
    DeviceStroke out;
    for (std::size_t i = 0; i < STROKE_QUEUE_BOUND / 2; ++i)
        pop_stroke(*queue, out);
    for (uint16_t i = 0; i < STROKE_QUEUE_BOUND; ++i)
        ASSERT_TRUE(push_stroke(*queue, key(static_cast<uint16_t>(1000 + i))));
    EXPECT_FALSE(push_stroke(*queue, key(0xFFFF)));
    ASSERT_NE(oldest_stroke(*queue), nullptr);
    EXPECT_EQ(oldest_stroke(*queue)->stroke.key.scan_code, 1000);
    for (uint16_t i = 0; i < STROKE_QUEUE_BOUND; ++i) {
        ASSERT_TRUE(pop_stroke(*queue, out));
        EXPECT_EQ(out.stroke.key.scan_code, 1000 + i);
    }
}

} // namespace
