#include "core/devices.h"
#include "script/script.h"
#include "script/transcript.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<ScriptItem> items_of(const Script &script)
{
    std::vector<ScriptItem> items;
    ScriptCursor cursor = {0, 0};
    ScriptItem item;
    while (next_item(script, cursor, item))
        items.push_back(item);
    return items;
}

// The items of a script that must parse; their paths stay with `kept`.
std::vector<ScriptItem> parse_ok(const std::string &text)
{
    static Script kept;
    std::string error;
    EXPECT_TRUE(parse_script(text, "t.txt", kept, error)) << error;
    return items_of(kept);
}

std::string parse_error(const std::string &text)
{
    Script script;
    std::string error;
    EXPECT_FALSE(parse_script(text, "t.txt", script, error));
    return error;
}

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

namespace {

// Reading stops at the first fault, whatever comes after it.
TEST(ScriptReading, StopsAtTheFirstBadLineAndReadsNoFurther)
{
    Script script;
    ScriptReader reader;
    start_reading(reader, "in", script);
    EXPECT_TRUE(read_block(reader, "key 1 0x1E down\nkey 1 0x1E", 26));
    EXPECT_FALSE(read_block(reader, " dwn\nkey 1 0x01 down\n", 21));
    EXPECT_EQ(reader.error, "in:2: unexpected 'dwn' in a key stroke");
    EXPECT_FALSE(read_block(reader, "\0\0\0", 3));
    EXPECT_FALSE(finish_reading(reader));
    EXPECT_EQ(reader.error, "in:2: unexpected 'dwn' in a key stroke");
}

TEST(ScriptReading, StopsAsSoonAsTheSizeBoundIsPassed)
{
    Script script;
    ScriptReader reader;
    start_reading(reader, "in", script, 40);
    EXPECT_TRUE(read_block(reader, "key 1 0x1E down\nkey 1 0x1E up\n", 30));
    EXPECT_TRUE(read_block(reader, "# ten more", 10));
    EXPECT_FALSE(read_block(reader, "!", 1));
    EXPECT_EQ(reader.error, "in: larger than 40 bytes, the most a stroke script may hold");
    EXPECT_EQ(std::to_string(SCRIPT_SIZE_LIMIT >> 20), "256");
}

TEST(ScriptReading, AByteOrderMarkStartsAScriptOnlyAtItsStart)
{
    EXPECT_EQ(parse_ok("\xEF\xBB\xBFkey 1 0x1E down\n").size(), 1u);
    EXPECT_EQ(parse_error("key 1 0x1E down\n\xEF\xBB\xBFkey 1 0x1E down\n"),
              "t.txt:2: unknown word '\\xEF\\xBB\\xBFkey': a line is key, mouse, wait-for, signal or stop");
}

TEST(ScriptReading, ErrorsShowLongWordsCutAndControlBytesEscaped)
{
    std::string word = std::string("\x1B[31m") + std::string(10000, 'x');
    EXPECT_EQ(parse_error("key 1 0x1E " + word + "\n"),
              "t.txt:1: unexpected '\\x1B[31m" + std::string(35, 'x') + "' (cut short: 10005 bytes) in a key stroke");
}

// A line is held while it is read, so its length has a bound: one past it
// is named by its number, whether it ends or the script does, and however
// the blocks cut it.
TEST(ScriptReading, ALineLongerThanTheLimitIsRefusedByNumber)
{
    const std::string longest = "# " + std::string(SCRIPT_LINE_LIMIT - 2, 'x');
    Script script;
    std::string error;
    EXPECT_TRUE(parse_script(longest + "\nkey 1 0x1E down\n", "t.txt", script, error)) << error;
    const std::string refusal = "t.txt:2: a line longer than " + std::to_string(SCRIPT_LINE_LIMIT) +
                                " bytes, the most a line of a stroke script may hold";
    EXPECT_EQ(parse_error("key 1 0x1E down\n" + longest + "x\n"), refusal);
    EXPECT_EQ(parse_error("key 1 0x1E down\nwait-for /" + std::string(SCRIPT_LINE_LIMIT, 'x')), refusal);

    ScriptReader reader;
    start_reading(reader, "t.txt", script);
    const std::string piece(1000, 'y');
    ASSERT_TRUE(read_block(reader, "key 1 0x1E down\nwait-for /", 26));
    bool read = true;
    for (int i = 0; read && i < 100; ++i)
        read = read_block(reader, piece.data(), piece.size());
    EXPECT_FALSE(read);
    EXPECT_EQ(reader.error, refusal);
}

// The bound counts a line's text, whatever its line end: a CRLF line at the
// bound is read as the LF one is, and one byte past it is refused as well,
// also when the CR and the LF come in two blocks.
TEST(ScriptReading, TheLineBoundCountsNoLineEnd)
{
    struct Case {
        const char *name;
        std::size_t length; // of the line's text
        const char *end;
        bool read;
    };
    const Case cases[] = {
        {"LF at the bound", SCRIPT_LINE_LIMIT, "\n", true},
        {"CRLF at the bound", SCRIPT_LINE_LIMIT, "\r\n", true},
        {"LF one past it", SCRIPT_LINE_LIMIT + 1, "\n", false},
        {"CRLF one past it", SCRIPT_LINE_LIMIT + 1, "\r\n", false},
        {"a CR at the script's end, no line end", SCRIPT_LINE_LIMIT, "\r", false},
    };
    const std::string refusal = "t.txt:2: a line longer than " + std::to_string(SCRIPT_LINE_LIMIT) +
                                " bytes, the most a line of a stroke script may hold";
    for (const Case &line : cases) {
        SCOPED_TRACE(line.name);
        const std::string text = "key 1 0x1E down\n# " + std::string(line.length - 2, 'x') + line.end;
        for (std::size_t cut : {text.size(), text.size() - 1}) {
            Script script;
            ScriptReader reader;
            start_reading(reader, "t.txt", script);
            bool read = read_block(reader, text.data(), cut) &&
                        read_block(reader, text.data() + cut, text.size() - cut) && finish_reading(reader);
            EXPECT_EQ(read, line.read) << "cut at " << cut;
            EXPECT_EQ(reader.error, line.read ? "" : refusal);
        }
    }
}

// Parsed strokes are kept, not the text, and in less room than the text.
TEST(ScriptReading, KeepsStrokesInLessRoomThanTheirText)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += i % 2 ? "key 1 0x1E up\n" : "mouse 11 rel 5 -3\n";
    Script script;
    std::string error;
    ASSERT_TRUE(parse_script(text, "t.txt", script, error)) << error;
    EXPECT_EQ(script.items, 100000u);
    EXPECT_LT(script_bytes(script), text.size());
}

// Paths are kept in the store itself, each read back whole, in less room
// than their lines: the shortest wait-for is no dearer than a stroke.
TEST(ScriptReading, KeepsPathsInLessRoomThanTheirText)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += i % 2 ? "wait-for /\n" : "signal /tmp/s" + std::to_string(i) + "\n";
    Script script;
    std::string error;
    ASSERT_TRUE(parse_script(text, "t.txt", script, error)) << error;
    EXPECT_LT(script_bytes(script), text.size());
    ScriptCursor cursor = {0, 0};
    ScriptItem item;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_TRUE(next_item(script, cursor, item));
        EXPECT_EQ(item.action, i % 2 ? ScriptAction::wait_for : ScriptAction::signal);
        EXPECT_EQ(item.line, i + 1);
        EXPECT_EQ(std::string(item.path), i % 2 ? "/" : "/tmp/s" + std::to_string(i));
    }
    EXPECT_FALSE(next_item(script, cursor, item));
}

} // namespace
