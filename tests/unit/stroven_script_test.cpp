#include "core/devices.h"
#include "script/script.h"
#include "script/transcript.h"
#include "script_parsing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ScriptParser, ReadsEveryFieldOfAKeyStroke)
{
    auto items = parse_ok("key 3 0x53 up e0 extra=0xDEADBEEF\n"
                          "key 10 0x1D flags=0x8001\n");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].stroke.device, 3);
    EXPECT_EQ(items[0].stroke.stroke.key.scan_code, 0x53);
    EXPECT_EQ(items[0].stroke.stroke.key.key_flags, KEY_RELEASED | KEY_EXTENDED);
    EXPECT_EQ(items[0].stroke.stroke.key.extra, 0xDEADBEEFu);
    EXPECT_EQ(items[1].stroke.stroke.key.key_flags, 0x8001);
}

TEST(ScriptParser, ReadsEveryFieldOfAMouseStroke)
{
    auto items = parse_ok("mouse 11 rel 5 -3 left-down\n"
                          "mouse 20 moves=0x0005 -2147483648 2147483647 buttons=0x0400 "
                          "reserved=0x01020304 extra=7\n"
                          "mouse 12 abs 0 65535 left-down left-up\n");
    ASSERT_EQ(items.size(), 3u);
    const MouseStroke &first = items[0].stroke.stroke.mouse;
    EXPECT_EQ(first.move_flags, 0);
    EXPECT_EQ(first.x, 5);
    EXPECT_EQ(first.y, -3);
    EXPECT_EQ(first.button_flags, LEFT_BUTTON_PRESS);
    const MouseStroke &raw = items[1].stroke.stroke.mouse;
    EXPECT_EQ(raw.move_flags, 5);
    EXPECT_EQ(raw.x, INT32_MIN);
    EXPECT_EQ(raw.y, INT32_MAX);
    EXPECT_EQ(raw.button_flags, 0x0400);
    EXPECT_EQ(raw.reserved, 0x01020304u);
    EXPECT_EQ(raw.extra, 7u);
    EXPECT_EQ(items[2].stroke.stroke.mouse.button_flags, LEFT_BUTTON_PRESS | LEFT_BUTTON_RELEASE);
    EXPECT_EQ(items[2].stroke.stroke.mouse.move_flags, MOVE_ABSOLUTE);
}

TEST(ScriptParser, SkipsCommentsAndBlankLinesAndReadsDirectives)
{
    auto items = parse_ok("# a comment\n\n   \r\n"
                          "key 1 0x01 down   # Esc\r\n"
                          "wait-for /tmp/go\n"
                          "signal /tmp/ready\n"
                          "stop\n"
                          "stop -5");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].stroke.stroke.key.scan_code, 0x01);
    EXPECT_EQ(items[1].action, ScriptAction::wait_for);
    EXPECT_EQ(items[1].line, 5);
    EXPECT_EQ(std::string(items[1].path), "/tmp/go");
    EXPECT_EQ(items[2].action, ScriptAction::signal);
    EXPECT_EQ(std::string(items[2].path), "/tmp/ready");
    EXPECT_EQ(items[3].action, ScriptAction::stop);
    EXPECT_EQ(items[3].result, 0);
    EXPECT_EQ(items[4].result, -5);
}

struct BadLine {
    const char *text;
    const char *error; // the whole message, source and line included
};

class ScriptErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptErrors, NameTheFileTheLineAndTheProblem)
{
    EXPECT_EQ(parse_error(std::string("key 1 0x01 down\n") + GetParam().text), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ScriptErrors,
    ::testing::Values(
        BadLine{"press 1 0x01", "t.txt:2: unknown word 'press': a line is key, mouse, wait-for, signal or stop"},
        BadLine{"key 11 0x01 down", "t.txt:2: a key stroke needs a keyboard number from 1 to 10, not '11'"},
        BadLine{"key", "t.txt:2: a key stroke needs a keyboard number from 1 to 10"},
        BadLine{"key 1", "t.txt:2: a key stroke needs a scan code from 0 to 0xFFFF"},
        BadLine{"key 1 0x10000 down", "t.txt:2: a key stroke needs a scan code from 0 to 0xFFFF, not '0x10000'"},
        BadLine{"key 1 0x1D", "t.txt:2: a key stroke needs 'down', 'up' or flags="},
        BadLine{"key 1 0x1D dwn", "t.txt:2: unexpected 'dwn' in a key stroke"},
        BadLine{"key 1 0x1D down up", "t.txt:2: 'up' after the key's direction was already given"},
        BadLine{"key 1 0x1D down e0 e0", "t.txt:2: 'e0' given twice"},
        BadLine{"key 1 0x1D flags=3 up", "t.txt:2: flags= gives the whole flag word: leave out down, up and e0"},
        BadLine{"key 1 0x1D flags=0x1FFFF", "t.txt:2: flags= takes a number from 0 to 65535, not '0x1FFFF'"},
        BadLine{"key 1 0x1D down extra=-1", "t.txt:2: extra= takes a number from 0 to 4294967295, not '-1'"},
        BadLine{"key 1 0x1D down extra=1 extra=2", "t.txt:2: unexpected 'extra=2' in a key stroke"},
        BadLine{"mouse 1 rel 0 0", "t.txt:2: a mouse stroke needs a mouse number from 11 to 20, not '1'"},
        BadLine{"mouse 11 rel 5", "t.txt:2: a mouse stroke needs 'rel', 'abs' or moves=, then x and y"},
        BadLine{"mouse 11 move 5 5", "t.txt:2: a mouse stroke needs 'rel', 'abs' or moves= before x and y, not 'move'"},
        BadLine{"mouse 11 rel 5 2147483648", "t.txt:2: x and y must be 32-bit whole numbers, not '5' '2147483648'"},
        BadLine{"mouse 11 rel 5 1e3", "t.txt:2: x and y must be 32-bit whole numbers, not '5' '1e3'"},
        BadLine{"mouse 11 rel 0 0 left-down left-down", "t.txt:2: 'left-down' given twice"},
        BadLine{"mouse 11 rel 0 0 left-up buttons=1",
                "t.txt:2: buttons= gives the whole button word: leave out left-down and left-up"},
        BadLine{"mouse 11 rel 0 0 right-down", "t.txt:2: unexpected 'right-down' in a mouse stroke"},
        BadLine{"wait-for", "t.txt:2: 'wait-for' takes one path (without spaces)"},
        BadLine{"signal a b", "t.txt:2: 'signal' takes one path (without spaces)"},
        BadLine{"stop 1", "t.txt:2: 'stop' takes at most one result, a whole number of 0 or less"}));

TEST(ScriptParser, RejectsAZeroByteAnywhere)
{
    EXPECT_EQ(parse_error(std::string("key 1 0x01 down\nkey 1 0x01 up\0", 30)),
              "t.txt:2: not a text file (it holds a zero byte)");
}

TEST(StrokeText, FormatsCanonicallyAndReadsItsOwnTextBack)
{
    const char *lines[] = {
        "key 1 0x1D down",
        "key 2 0x53 up e0 extra=9",
        "key 10 0x53 flags=0x0007",
        "mouse 11 rel 5 -3",
        "mouse 12 abs 32938 32585 left-down",
        "mouse 13 rel 0 0 left-down left-up",
        "mouse 20 moves=0x0003 1 2 buttons=0x0004 reserved=0x00000001 extra=4294967295",
    };
    for (const char *line : lines) {
        auto items = parse_ok(line);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(format_stroke(items[0].stroke.device, items[0].stroke.stroke), line);
    }
}

TEST(Filters, SelectKeyPressesAndReleasesWhateverTheOtherFlags)
{
    StrokeBuffer press{}, release{}, odd_release{};
    release.key.key_flags = KEY_RELEASED;
    odd_release.key.key_flags = KEY_RELEASED | KEY_EXTENDED | 0x0100;
    EXPECT_TRUE(filter_selects(0x0001, 1, press));
    EXPECT_FALSE(filter_selects(0x0001, 1, release));
    EXPECT_TRUE(filter_selects(0x0002, 1, odd_release));
    EXPECT_FALSE(filter_selects(0x0002, 1, press));
    EXPECT_TRUE(filter_selects(FILTER_ALL, 1, odd_release));
    EXPECT_FALSE(filter_selects(0x0000, 1, press));
    EXPECT_FALSE(filter_selects(FILTER_ALL, 0, press));
}

TEST(Filters, SelectMouseMovementAndLeftButtonChanges)
{
    StrokeBuffer still_press{}, moved{}, absolute_origin{};
    still_press.mouse.button_flags = LEFT_BUTTON_PRESS;
    moved.mouse.y = -1;
    absolute_origin.mouse.move_flags = MOVE_ABSOLUTE;
    EXPECT_FALSE(filter_selects(FILTER_MOUSE_MOVE, 11, still_press));
    EXPECT_TRUE(filter_selects(0x0001, 11, still_press));
    EXPECT_FALSE(filter_selects(0x0002, 11, still_press));
    EXPECT_TRUE(filter_selects(FILTER_MOUSE_MOVE, 20, moved));
    EXPECT_TRUE(filter_selects(FILTER_MOUSE_MOVE, 11, absolute_origin));
    EXPECT_FALSE(filter_selects(FILTER_KEY_PRESS_RELEASE & ~0x0003, 11, moved));
}

TEST(Transcript, WritesDeviceSetsAsRanges)
{
    EXPECT_EQ(format_device_set(0), "none");
    EXPECT_EQ(format_device_set(0x7FEul), "1-10");
    EXPECT_EQ(format_device_set(0x1FF800ul), "11-20");
    EXPECT_EQ(format_device_set((1ul << 1) | (1ul << 3) | (1ul << 4)), "1,3-4");
}

} // namespace
