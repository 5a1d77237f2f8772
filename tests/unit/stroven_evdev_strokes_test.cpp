#include "live/linux/input_device.h"
#include "live/linux/evdev_strokes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Event {
    uint16_t type, code;
    int32_t value;
    bool operator==(const Event &other) const
    {
        return type == other.type && code == other.code && value == other.value;
    }
};

std::vector<Event> events_of(const input_event *events, std::size_t count)
{
    std::vector<Event> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({events[i].type, events[i].code, events[i].value});
    return out;
}

const Event SYN = {EV_SYN, SYN_REPORT, 0};

TEST(KeyEvents, ValueZeroReleasesOnePressesTwoPressesAgain)
{
    struct Case {
        uint16_t code;
        int32_t value;
        uint16_t scan_code, flags;
    } cases[] = {
        {KEY_A, 1, 0x1E, 0},
        {KEY_A, 0, 0x1E, KEY_RELEASED},
        {KEY_A, 2, 0x1E, 0},
        {KEY_DELETE, 1, 0x53, KEY_EXTENDED},
        {KEY_DELETE, 0, 0x53, KEY_EXTENDED | KEY_RELEASED},
    };
    for (const Case &c : cases) {
        KeyStroke stroke;
        ASSERT_TRUE(key_stroke_of_event(make_event(EV_KEY, c.code, c.value), stroke));
        EXPECT_EQ(stroke.scan_code, c.scan_code);
        EXPECT_EQ(stroke.key_flags, c.flags) << c.code << " value " << c.value;
        EXPECT_EQ(stroke.extra, 0u);
    }
}

TEST(KeyEvents, NoStrokeForKeysWithoutASetOneCodeNorForOtherEvents)
{
    KeyStroke stroke;
    EXPECT_FALSE(key_stroke_of_event(make_event(EV_KEY, KEY_PAUSE, 1), stroke));
    EXPECT_FALSE(key_stroke_of_event(make_event(EV_KEY, BTN_LEFT, 1), stroke));
    EXPECT_FALSE(key_stroke_of_event(make_event(EV_MSC, MSC_SCAN, 30), stroke));
    EXPECT_FALSE(key_stroke_of_event(make_event(EV_KEY, KEY_A, 3), stroke));
}

TEST(MouseFrames, OneFrameIsOneStrokeOfItsMovementAndLeftButton)
{
    const input_event frame[] = {make_event(EV_REL, REL_X, 3), make_event(EV_REL, REL_Y, -2), make_event(EV_KEY, BTN_LEFT, 1),
                                 make_event(EV_REL, REL_WHEEL, 1), make_event(EV_KEY, BTN_RIGHT, 1)};
    MouseStroke stroke;
    ASSERT_TRUE(mouse_stroke_of_frame(frame, 5, stroke));
    EXPECT_EQ(stroke.x, 3);
    EXPECT_EQ(stroke.y, -2);
    EXPECT_EQ(stroke.button_flags, LEFT_BUTTON_PRESS);
    EXPECT_EQ(stroke.move_flags, 0);
    // The wheel and the right button are not in the record: they pass.
    EXPECT_TRUE(carried_by_mouse_stroke(frame[0]));
    EXPECT_TRUE(carried_by_mouse_stroke(frame[2]));
    EXPECT_FALSE(carried_by_mouse_stroke(frame[3]));
    EXPECT_FALSE(carried_by_mouse_stroke(frame[4]));

    const input_event release[] = {make_event(EV_MSC, MSC_SCAN, 0x90001), make_event(EV_KEY, BTN_LEFT, 0)};
    ASSERT_TRUE(mouse_stroke_of_frame(release, 2, stroke));
    EXPECT_EQ(stroke.button_flags, LEFT_BUTTON_RELEASE);
    EXPECT_EQ(stroke.x, 0);

    const input_event wheel[] = {make_event(EV_REL, REL_WHEEL, -1)};
    EXPECT_FALSE(mouse_stroke_of_frame(wheel, 1, stroke));
}

// A frame's movements add up without wrapping round: held at the edge of
// what a stroke carries, the direction kept.
TEST(MouseFrames, LargeMovementsAddUpToTheEdgeOfTheRange)
{
    const int32_t most = INT32_MAX, least = INT32_MIN;
    struct Case {
        int32_t first, second, sum;
    };
    const Case cases[] = {
        {most, most, most},
        {least, least, least},
        {most, least, -1},
        {most, -1, most - 1},
        {least, -5, least},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
        const input_event frame[] = {make_event(EV_REL, REL_X, c.first), make_event(EV_REL, REL_Y, c.first),
                                     make_event(EV_REL, REL_X, c.second), make_event(EV_REL, REL_Y, c.second)};
        MouseStroke stroke;
        ASSERT_TRUE(mouse_stroke_of_frame(frame, 4, stroke));
        EXPECT_EQ(stroke.x, c.sum);
        EXPECT_EQ(stroke.y, c.sum);
    }
}

TEST(SendingKeys, APressOfAKeyHeldDownGoesOutAsARepeat)
{
    uint8_t down[KEY_MAX / 8 + 1] = {};
    input_event out[2];
    KeyStroke press = {0x1D, KEY_EXTENDED, 0}, release = {0x1D, KEY_EXTENDED | KEY_RELEASED, 0};
    ASSERT_EQ(key_stroke_events(press, down, out), 2u);
    EXPECT_EQ(events_of(out, 2), (std::vector<Event>{{EV_KEY, KEY_RIGHTCTRL, 1}, SYN}));
    note_evdev_key_state(down, out[0]);
    key_stroke_events(press, down, out);
    EXPECT_EQ(out[0].value, 2);
    key_stroke_events(release, down, out);
    EXPECT_EQ(out[0].value, 0);
    note_evdev_key_state(down, out[0]);
    key_stroke_events(press, down, out);
    EXPECT_EQ(out[0].value, 1);
    EXPECT_EQ(key_stroke_events(KeyStroke{0x54, 0, 0}, down, out), 0u); // no such key
}

TEST(SendingMice, RelativeAndAbsoluteStrokesBecomeOneFrame)
{
    input_event out[4];
    MouseStroke relative = {LEFT_BUTTON_RELEASE, 0, 0, -4, 0, 0};
    std::size_t count = mouse_stroke_events(relative, out);
    EXPECT_EQ(events_of(out, count), (std::vector<Event>{{EV_REL, REL_X, -4}, {EV_KEY, BTN_LEFT, 0}, SYN}));

    MouseStroke absolute = {LEFT_BUTTON_PRESS, MOVE_ABSOLUTE, 0, 32768, 70000, 0};
    count = mouse_stroke_events(absolute, out);
    EXPECT_EQ(events_of(out, count),
              (std::vector<Event>{{EV_ABS, ABS_X, 32768}, {EV_ABS, ABS_Y, ABSOLUTE_RANGE}, {EV_KEY, BTN_LEFT, 1}, SYN}));

    MouseStroke corner = {0, MOVE_ABSOLUTE, 0, 0, -5, 0};
    count = mouse_stroke_events(corner, out);
    EXPECT_EQ(events_of(out, count), (std::vector<Event>{{EV_ABS, ABS_X, 0}, {EV_ABS, ABS_Y, 0}, SYN}));

    MouseStroke nothing = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(mouse_stroke_events(nothing, out), 0u);
}

TEST(Resynchronising, ReleasesWhatWentUpAndPressesWhatWentDownReleasesFirst)
{
    uint8_t seen[KEY_MAX / 8 + 1] = {}, now[KEY_MAX / 8 + 1] = {};
    set_bit(seen, KEY_A);
    set_bit(seen, KEY_LEFTSHIFT);
    set_bit(seen, BTN_LEFT);
    set_bit(now, KEY_LEFTSHIFT);
    set_bit(now, KEY_B);
    input_event out[8];
    std::size_t count = resync_key_events(seen, now, out, 8);
    EXPECT_EQ(events_of(out, count),
              (std::vector<Event>{{EV_KEY, KEY_A, 0}, {EV_KEY, BTN_LEFT, 0}, {EV_KEY, KEY_B, 1}}));
    for (std::size_t i = 0; i < count; ++i)
        note_evdev_key_state(seen, out[i]);
    EXPECT_EQ(std::memcmp(seen, now, sizeof seen), 0);
    EXPECT_EQ(resync_key_events(seen, now, out, 8), 0u);
    EXPECT_EQ(resync_key_events(seen, seen, out, 0), 0u);
}

} // namespace
