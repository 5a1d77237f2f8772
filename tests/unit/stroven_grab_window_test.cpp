#include "live/linux/grab_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The grab takes hold at 10.000500 s, where no witness could be had.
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
    GrabMark mark = mark_at_time(GRAB);
    return read_grab_window(events.data(), events.size(), mark, keys_down);
}

// The events the grabbing descriptor read, cut where the witness's end.
GrabWindow window_witnessed(const std::vector<input_event> &witnessed, const std::vector<input_event> &read)
{
    unsigned char keys_down[KEY_MAX / 8 + 1];
    std::memset(keys_down, 0, sizeof keys_down);
    GrabMark mark = no_events_witnessed();
    witness_events(mark, witnessed.data(), witnessed.size());
    return read_grab_window(read.data(), read.size(), mark, keys_down);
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
    GrabMark mark = mark_at_time(GRAB);
    EXPECT_TRUE(read_grab_window(first.data(), first.size(), mark, keys_down).key_left_down);
    GrabWindow window = read_grab_window(second.data(), second.size(), mark, keys_down);
    EXPECT_EQ(window.before, 2u);
    EXPECT_FALSE(window.key_left_down);
}

TEST(GrabWindow, TheWitnessMarksWhereTheLibrarysEventsBegin)
{
    // The thread was held up after the grab: what came meanwhile reached
    // only the library, however long before it could read the clock.
    std::vector<input_event> read = {key(100, KEY_A, 1), syn(100), key(200, KEY_A, 0), syn(200),
                                     key(300, KEY_B, 1), syn(300), key(900, KEY_B, 0), syn(900)};
    GrabWindow window = window_witnessed({key(100, KEY_A, 1), syn(100), key(200, KEY_A, 0), syn(200)}, read);
    EXPECT_EQ(window.before, 4u);
    EXPECT_FALSE(window.key_left_down);
    // Opened before the device's own descriptor was drained, the witness may
    // hold more at its start; nothing witnessed: all is the library's.
    EXPECT_EQ(window_witnessed({key(50, KEY_C, 1), syn(50), key(100, KEY_A, 1), syn(100)}, read).before, 2u);
    EXPECT_EQ(window_witnessed({}, read).before, 0u);
    EXPECT_TRUE(window_witnessed({key(100, KEY_A, 1), syn(100)}, read).key_left_down);
}

TEST(GrabWindow, AFrameStampedAsTheLastWitnessedIsCutByItsCount)
{
    // Two frames in one microsecond, the grab between them.
    std::vector<input_event> read = {key(100, KEY_A, 1), syn(100), key(100, KEY_A, 0), syn(100)};
    EXPECT_EQ(window_witnessed({key(100, KEY_A, 1), syn(100)}, read).before, 2u);
    unsigned char keys_down[KEY_MAX / 8 + 1];
    std::memset(keys_down, 0, sizeof keys_down);
    GrabMark mark = no_events_witnessed();
    std::vector<input_event> witnessed = {key(100, KEY_A, 1), syn(100)};
    witness_events(mark, witnessed.data(), witnessed.size());
    EXPECT_EQ(time_of_mark(mark).tv_nsec, 100000);
    EXPECT_EQ(read_grab_window(read.data(), 1, mark, keys_down).before, 1u); // in parts, as read
    EXPECT_EQ(read_grab_window(read.data() + 1, 3, mark, keys_down).before, 1u);
}

TEST(GrabWindow, AWitnessThatLostEventsLeavesTheKeysUnknown)
{
    EXPECT_TRUE(window_witnessed({at(100, EV_SYN, SYN_DROPPED, 0), syn(150)}, {key(300, KEY_B, 1)}).key_left_down);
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
