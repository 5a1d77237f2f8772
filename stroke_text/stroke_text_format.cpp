// Printing strokes as script lines, and words and paths as messages show
// them.

#include "stroke_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

const uint16_t NAMED_KEY_FLAGS = KEY_RELEASED | KEY_EXTENDED;
const uint16_t NAMED_BUTTON_FLAGS = LEFT_BUTTON_PRESS | LEFT_BUTTON_RELEASE;
const uint16_t NAMED_MOVE_FLAGS = MOVE_ABSOLUTE;

// Writes into a fixed buffer, never past its end, and keeps it terminated:
// formatting a stroke allocates nothing, so capture loops can use it.
struct TextCursor {
    char *at;
    char *end; // one past the last byte
};

void put(TextCursor &cursor, const char *format, long long value)
{
    std::size_t room = static_cast<std::size_t>(cursor.end - cursor.at);
    int wrote = std::snprintf(cursor.at, room, format, value);
    if (wrote > 0)
        cursor.at += static_cast<std::size_t>(wrote) < room ? wrote : room - 1;
}

void put_word(TextCursor &cursor, const char *word)
{
    while (*word != '\0' && cursor.end - cursor.at > 1)
        *cursor.at++ = *word++;
    *cursor.at = '\0';
}

void format_key(TextCursor &text, DeviceId device, const KeyStroke &key)
{
    put(text, "key %lld", device);
    put(text, " 0x%02llX", key.scan_code);
    if ((key.key_flags & ~NAMED_KEY_FLAGS) != 0) {
        put(text, " flags=0x%04llX", key.key_flags);
    } else {
        put_word(text, (key.key_flags & KEY_RELEASED) ? " up" : " down");
        if (key.key_flags & KEY_EXTENDED)
            put_word(text, " e0");
    }
    if (key.extra != 0)
        put(text, " extra=%lld", key.extra);
}

void format_mouse(TextCursor &text, DeviceId device, const MouseStroke &mouse)
{
    put(text, "mouse %lld", device);
    if ((mouse.move_flags & ~NAMED_MOVE_FLAGS) != 0)
        put(text, " moves=0x%04llX", mouse.move_flags);
    else
        put_word(text, (mouse.move_flags & MOVE_ABSOLUTE) ? " abs" : " rel");
    put(text, " %lld", mouse.x);
    put(text, " %lld", mouse.y);
    if ((mouse.button_flags & ~NAMED_BUTTON_FLAGS) != 0) {
        put(text, " buttons=0x%04llX", mouse.button_flags);
    } else {
        if (mouse.button_flags & LEFT_BUTTON_PRESS)
            put_word(text, " left-down");
        if (mouse.button_flags & LEFT_BUTTON_RELEASE)
            put_word(text, " left-up");
    }
    if (mouse.reserved != 0)
        put(text, " reserved=0x%08llX", mouse.reserved);
    if (mouse.extra != 0)
        put(text, " extra=%lld", mouse.extra);
}

} // namespace

namespace {

// A word's backslash is written out too (\x5C), so that what looks like an
// escape is one; a path keeps its own, Windows's separator, readable.
std::string shown(const std::string &word, std::size_t shown_bytes, bool backslash_as_is)
{
    std::string text = "'";
    for (std::size_t i = 0; i < word.size() && i < shown_bytes; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7F && (c != '\\' || backslash_as_is)) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    text += "'";
    if (word.size() > shown_bytes)
        text += " (cut short: " + std::to_string(word.size()) + " bytes)";
    return text;
}

} // namespace

std::string shown_word(const std::string &word)
{
    return shown(word, 40, false);
}

std::string shown_path(const std::string &path)
{
    return shown(path, 4096, true);
}

std::size_t format_stroke_text(DeviceId device, const StrokeBuffer &stroke, char *out,
                               std::size_t size)
{
    if (size == 0)
        return 0;
    TextCursor text = {out, out + size};
    *out = '\0';
    if (is_keyboard_device(device))
        format_key(text, device, stroke.key);
    else
        format_mouse(text, device, stroke.mouse);
    return static_cast<std::size_t>(text.at - out);
}

std::string format_stroke(DeviceId device, const StrokeBuffer &stroke)
{
    char text[STROKE_TEXT_SIZE];
    std::size_t length = format_stroke_text(device, stroke, text, sizeof text);
    return std::string(text, length);
}
