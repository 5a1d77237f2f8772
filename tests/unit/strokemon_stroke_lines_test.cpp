#include "stroke_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

StrokeBuffer key(uint16_t scan_code, uint16_t flags)
{
    StrokeBuffer stroke{};
    stroke.key = {scan_code, flags, 0};
    return stroke;
}

StrokeBuffer relative_move(int32_t x, int32_t y)
{
    StrokeBuffer stroke{};
    stroke.mouse = {0, 0, 0, x, y, 0};
    return stroke;
}

// The longest text a stroke has: every word at its widest.
StrokeBuffer widest_mouse_stroke()
{
    StrokeBuffer stroke;
    stroke.mouse = {0xFFFF, 0xFFFF, 0xFFFFFFFFu, INT32_MIN, INT32_MIN, 0xFFFFFFFFu};
    return stroke;
}

std::string shown(DeviceId device, const StrokeBuffer &stroke)
{
    char text[MONITOR_TEXT_SIZE];
    std::size_t length = format_shown_stroke(device, stroke, text, sizeof text);
    EXPECT_EQ(length, std::strlen(text));
    return std::string(text, length);
}

std::string recorded(unsigned long long elapsed_ms, DeviceId device, const StrokeBuffer &stroke)
{
    char text[MONITOR_TEXT_SIZE];
    std::size_t length = format_recorded_stroke(elapsed_ms, device, stroke, text, sizeof text);
    EXPECT_EQ(length, std::strlen(text));
    return std::string(text, length);
}

TEST(StrokeLines, ShowTheScriptLineWithItsDevice)
{
    EXPECT_EQ(shown(2, key(0x1E, 0)), "key 2 0x1E down\n");
    EXPECT_EQ(shown(1, key(0x53, KEY_EXTENDED | KEY_RELEASED)), "key 1 0x53 up e0\n");
    EXPECT_EQ(shown(11, relative_move(3, -1)), "mouse 11 rel 3 -1\n");
}

TEST(StrokeLines, RecordTheElapsedMillisecondsBeforeTheStroke)
{
    EXPECT_EQ(recorded(0, 2, key(0x1E, 0)), "# 0 ms\nkey 2 0x1E down\n");
    EXPECT_EQ(recorded(86400000ULL * 365, 20, relative_move(-5, 7)),
              "# 31536000000 ms\nmouse 20 rel -5 7\n");
}

TEST(StrokeLines, TheWidestStrokeFitsWhole)
{
    std::string line = recorded(~0ULL, 20, widest_mouse_stroke());
    EXPECT_EQ(line, "# 18446744073709551615 ms\n"
                    "mouse 20 moves=0xFFFF -2147483648 -2147483648 buttons=0xFFFF "
                    "reserved=0xFFFFFFFF extra=4294967295\n");
}

TEST(StrokeLines, AShortBufferCutsTheLineButKeepsItsEnd)
{
    char text[8];
    std::memset(text, 'x', sizeof text);
    std::size_t length = format_shown_stroke(2, key(0x1E, 0), text, sizeof text);
    EXPECT_EQ(length, 7u);
    EXPECT_STREQ(text, "key 2 \n");
}

} // namespace
