#include "live/diversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

const uint16_t PRESSES = 0x0001, PRESSES_AND_RELEASES = 0x0003, MOVEMENT = 0x1000;

StrokeBuffer key(uint16_t scan_code, bool released, bool extended = false)
{
    StrokeBuffer stroke;
    std::memset(&stroke, 0, sizeof stroke);
    stroke.key.scan_code = scan_code;
    stroke.key.key_flags = static_cast<uint16_t>((released ? KEY_RELEASED : 0) | (extended ? KEY_EXTENDED : 0));
    return stroke;
}

StrokeBuffer mouse(int32_t x, uint16_t buttons)
{
    StrokeBuffer stroke;
    std::memset(&stroke, 0, sizeof stroke);
    stroke.mouse.x = x;
    stroke.mouse.button_flags = buttons;
    return stroke;
}

struct DiversionTest : ::testing::Test {
    std::unique_ptr<Diversion> diversion{new Diversion};
    void SetUp() override { start_diversion(*diversion); }
    bool offer(uint16_t mask, DeviceId device, const StrokeBuffer &stroke)
    {
        return queue_or_pass(*diversion, mask, device, stroke);
    }
    std::size_t queued() const { return diversion->queue.count; }
    void fill_with_presses(uint16_t first_code)
    {
        for (std::size_t i = 0; queued() < STROKE_QUEUE_BOUND; ++i)
            ASSERT_TRUE(offer(PRESSES_AND_RELEASES, 1, key(static_cast<uint16_t>(first_code + i % 8), false)));
    }
};

TEST_F(DiversionTest, QueuesWhatTheFilterSelectsUpToTheBoundThenPasses)
{
    EXPECT_FALSE(offer(0, 1, key(0x1E, false)));
    EXPECT_FALSE(offer(PRESSES, 1, key(0x1E, true))); // no press of it queued: the release passes
    EXPECT_FALSE(offer(MOVEMENT, 11, mouse(0, LEFT_BUTTON_PRESS)));
    EXPECT_TRUE(offer(MOVEMENT, 11, mouse(5, 0)));
    EXPECT_FALSE(offer(PRESSES, 0, key(0x1E, false))); // names no device
    fill_with_presses(0x10);
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 1, key(0x30, false)));
    EXPECT_FALSE(offer(MOVEMENT, 11, mouse(5, 0)));
}

TEST_F(DiversionTest, AReleaseJoinsItsQueuedPressEvenWhenTheQueueIsFull)
{
    fill_with_presses(0x10); // eight keys pressed, again and again
    for (uint16_t code = 0x10; code < 0x18; ++code)
        EXPECT_TRUE(offer(PRESSES_AND_RELEASES, 1, key(code, true))) << code;
    EXPECT_EQ(queued(), STROKE_QUEUE_BOUND + 8);
    // Each key's release is in: a second release, or one of a key never queued, passes.
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 1, key(0x10, true)));
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 1, key(0x30, true)));
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 2, key(0x10, true))); // another keyboard's
}

TEST_F(DiversionTest, ThereIsRoomForTheReleaseOfEveryKeyInAFullQueue)
{
    // The worst case: every queued stroke the press of another key.
    for (uint16_t i = 0; queued() < STROKE_QUEUE_BOUND; ++i)
        ASSERT_TRUE(offer(PRESSES, FIRST_KEYBOARD + i % 2, key(i / 2 % 0x100, false, i / 2 >= 0x100)));
    for (uint16_t i = 0; i < STROKE_QUEUE_BOUND; ++i)
        ASSERT_TRUE(offer(PRESSES, FIRST_KEYBOARD + i % 2, key(i / 2 % 0x100, true, i / 2 >= 0x100))) << i;
    EXPECT_EQ(queued(), STROKE_QUEUE_ROOM);
}

TEST_F(DiversionTest, APressOfAKeyWhosePressIsQueuedIsDroppedWhenTheQueueIsFull)
{
    // A held key: its press and autorepeats fill the queue.
    while (queued() < STROKE_QUEUE_BOUND)
        ASSERT_TRUE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, false)));
    // Further repeats are kept from the system, yet not queued; another
    // key's press, and the same key on another keyboard, pass.
    EXPECT_TRUE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, false)));
    EXPECT_TRUE(offer(0, 1, key(0x1E, false)));                           // whatever the filter selects
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, false, true))); // the E0 key of that code
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 2, key(0x1E, false)));
    EXPECT_EQ(queued(), STROKE_QUEUE_BOUND);
    // The release joins; the program gets the press first and the release last.
    EXPECT_TRUE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, true)));
    DeviceStroke taken;
    for (std::size_t i = 0; i < STROKE_QUEUE_BOUND; ++i) {
        ASSERT_TRUE(take_stroke(*diversion, taken));
        EXPECT_EQ(taken.stroke.key.key_flags, 0) << i;
    }
    ASSERT_TRUE(take_stroke(*diversion, taken));
    EXPECT_EQ(taken.stroke.key.key_flags, KEY_RELEASED);
    EXPECT_FALSE(take_stroke(*diversion, taken));
}

TEST_F(DiversionTest, APressBehindAQueuedTapIsDroppedAndTheTapsReleasePassesAfterIt)
{
    // A tapped while the program is behind, then pressed again with the queue full.
    ASSERT_TRUE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, false)));
    ASSERT_TRUE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, true)));
    fill_with_presses(0x20);
    EXPECT_TRUE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, false)));
    // Its release follows no queued press: it passes (the key is up at the system).
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, true)));
    // Once the tap has gone to the program, presses of the key pass again.
    DeviceStroke taken;
    ASSERT_TRUE(take_stroke(*diversion, taken));
    ASSERT_TRUE(take_stroke(*diversion, taken));
    fill_with_presses(0x20);
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, false)));
}

TEST_F(DiversionTest, AMousePressBehindAQueuedPressIsDroppedWhenTheQueueIsFull)
{
    ASSERT_TRUE(offer(MOVEMENT, 11, mouse(3, LEFT_BUTTON_PRESS)));
    ASSERT_TRUE(offer(MOVEMENT, 11, mouse(0, LEFT_BUTTON_RELEASE)));
    while (queued() < STROKE_QUEUE_BOUND)
        ASSERT_TRUE(offer(MOVEMENT, 11, mouse(1, 0)));
    EXPECT_FALSE(offer(MOVEMENT, 11, mouse(1, 0)));
    EXPECT_TRUE(offer(MOVEMENT, 11, mouse(1, LEFT_BUTTON_PRESS)));
    EXPECT_EQ(queued(), STROKE_QUEUE_BOUND);
}

TEST_F(DiversionTest, AReleaseOfAQueuedPressJoinsItWhateverTheFilterSelects)
{
    ASSERT_TRUE(offer(PRESSES, 1, key(0x3A, false)));
    EXPECT_TRUE(offer(PRESSES, 1, key(0x3A, true)));
    // A mouse whose filter takes movement: the press came with movement, the release alone.
    ASSERT_TRUE(offer(MOVEMENT, 11, mouse(3, LEFT_BUTTON_PRESS)));
    EXPECT_TRUE(offer(MOVEMENT, 11, mouse(0, LEFT_BUTTON_RELEASE)));
}

TEST_F(DiversionTest, OnceThePressIsTakenItsReleaseFollowsTheFilterAgain)
{
    ASSERT_TRUE(offer(PRESSES, 1, key(0x1E, false)));
    ASSERT_TRUE(offer(PRESSES, 1, key(0x1E, false))); // autorepeat
    DeviceStroke taken;
    ASSERT_TRUE(take_stroke(*diversion, taken));
    EXPECT_TRUE(offer(PRESSES, 1, key(0x1E, true))); // one press still queued
    ASSERT_TRUE(take_stroke(*diversion, taken));
    ASSERT_TRUE(take_stroke(*diversion, taken));
    EXPECT_EQ(taken.stroke.key.key_flags, KEY_RELEASED);
    ASSERT_TRUE(offer(PRESSES, 1, key(0x1E, false)));
    ASSERT_TRUE(take_stroke(*diversion, taken));
    EXPECT_FALSE(offer(PRESSES, 1, key(0x1E, true)));
    EXPECT_FALSE(take_stroke(*diversion, taken));
}

TEST_F(DiversionTest, OnceEndedEverythingPasses)
{
    ASSERT_TRUE(offer(PRESSES, 1, key(0x1E, false)));
    diversion->ended = true;
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 1, key(0x1E, true)));
    EXPECT_FALSE(offer(PRESSES_AND_RELEASES, 1, key(0x1F, false)));
}

} // namespace
