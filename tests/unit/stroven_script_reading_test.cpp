#include "script/script.h"
#include "script_parsing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
