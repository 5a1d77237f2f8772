#include "live/linux/grab_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The grab takes hold at 10.000500 s.
const timespec GRAB = {10, 500000};

input_event at(long usec, uint16_t type, uint16_t code, int32_t value)
{
    input_event event;
    std::memset(&event, 0, sizeof event);
    event.input_event_sec = 10;
    event.input_event_usec = usec;
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

input_event key(long usec, uint16_t code, int32_t value)
{
    return at(usec, EV_KEY, code, value);
}

input_event syn(long usec)
{
    return at(usec, EV_SYN, SYN_REPORT, 0);
}

GrabWindow window_of(const std::vector<input_event> &events)
{
    unsigned char keys_down[KEY_MAX / 8 + 1];
    std::memset(keys_down, 0, sizeof keys_down);
    return read_grab_window(events.data(), events.size(), GRAB, keys_down);
}

TEST(GrabWindow, AKeyPressedAsTheGrabTakesHoldIsTheLibrarysToPassOn)
{
    // Pressed after the grab: only the library has it, and must not drop it.
    GrabWindow window = window_of({key(600, KEY_A, 1), syn(600)});
    EXPECT_EQ(window.before, 0u);
    EXPECT_FALSE(window.key_left_down);
}

TEST(GrabWindow, KeysThatWentDownAndUpBeforeTheGrabLeaveNothingDown)
{
    GrabWindow window =
        window_of({key(100, KEY_A, 1), syn(100), key(200, KEY_A, 0), syn(200), key(700, KEY_B, 1), syn(700)});
    EXPECT_EQ(window.before, 4u);
    EXPECT_FALSE(window.key_left_down);
}

TEST(GrabWindow, AKeyPressedJustBeforeTheGrabIsLeftDownAtTheSystem)
{
    // Its press reached the system; its release must too, from the device.
    GrabWindow window = window_of({key(400, KEY_A, 1), syn(400), key(800, KEY_A, 0), syn(800)});
    EXPECT_EQ(window.before, 2u);
    EXPECT_TRUE(window.key_left_down);
    EXPECT_TRUE(window_of({at(450, EV_KEY, BTN_LEFT, 1), syn(450)}).key_left_down);
}

TEST(GrabWindow, ALostEventBeforeTheGrabLeavesTheKeysUnknown)
{
    EXPECT_TRUE(window_of({at(300, EV_SYN, SYN_DROPPED, 0), syn(350)}).key_left_down);
    EXPECT_FALSE(window_of({at(600, EV_SYN, SYN_DROPPED, 0), syn(650)}).key_left_down);
}

TEST(GrabWindow, KeysDownFromAnEarlierPartCarryOver)
{
    unsigned char keys_down[KEY_MAX / 8 + 1];
    std::memset(keys_down, 0, sizeof keys_down);
    std::vector<input_event> first = {key(100, KEY_A, 1), syn(100)};
    std::vector<input_event> second = {key(200, KEY_A, 0), syn(200), key(900, KEY_B, 1)};
    EXPECT_TRUE(read_grab_window(first.data(), first.size(), GRAB, keys_down).key_left_down);
    GrabWindow window = read_grab_window(second.data(), second.size(), GRAB, keys_down);
    EXPECT_EQ(window.before, 2u);
    EXPECT_FALSE(window.key_left_down);
}

TEST(GrabWindow, StampedBeforeComparesToTheMicrosecond)
{
    EXPECT_TRUE(stamped_before(syn(499), GRAB));
    EXPECT_FALSE(stamped_before(syn(500), GRAB));
    input_event earlier_second = syn(999999);
    earlier_second.input_event_sec = 9;
    EXPECT_TRUE(stamped_before(earlier_second, GRAB));
}

} // namespace
