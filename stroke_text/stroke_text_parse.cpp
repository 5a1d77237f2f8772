// Reading script lines back into strokes.

#include "stroke_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Splits "name=value" into its parts; false when the word has no '='.
bool split_setting(const std::string &word, std::string &name, std::string &value)
{
    std::string::size_type equals = word.find('=');
    if (equals == std::string::npos)
        return false;
    name = word.substr(0, equals);
    value = word.substr(equals + 1);
    return true;
}

bool parse_field(const std::string &name, const std::string &value, long long high,
                 long long &out, std::string &error)
{
    if (parse_number(value, 0, high, out))
        return true;
    error = name + "= takes a number from 0 to " + std::to_string(high) + ", not " + shown_word(value);
    return false;
}

bool parse_device(const std::vector<std::string> &words, bool keyboard, DeviceId &device,
                  std::string &error)
{
    long long low = keyboard ? FIRST_KEYBOARD : FIRST_MOUSE;
    long long high = keyboard ? LAST_KEYBOARD : LAST_MOUSE;
    long long value = 0;
    if (words.size() < 2 || !parse_number(words[1], low, high, value)) {
        error = std::string(keyboard ? "a key stroke needs a keyboard" : "a mouse stroke needs a mouse") +
                " number from " + std::to_string(low) + " to " + std::to_string(high);
        if (words.size() >= 2)
            error += ", not " + shown_word(words[1]);
        return false;
    }
    device = static_cast<DeviceId>(value);
    return true;
}

bool parse_key(const std::vector<std::string> &words, DeviceStroke &out, std::string &error)
{
    if (!parse_device(words, true, out.device, error))
        return false;
    KeyStroke &key = out.stroke.key;
    long long value = 0;
    if (words.size() < 3 || !parse_number(words[2], 0, 0xFFFF, value)) {
        error = "a key stroke needs a scan code from 0 to 0xFFFF";
        if (words.size() >= 3)
            error += ", not " + shown_word(words[2]);
        return false;
    }
    key.scan_code = static_cast<uint16_t>(value);

    bool direction = false, extended = false, raw_flags = false, extra = false;
    for (std::size_t i = 3; i < words.size(); ++i) {
        const std::string &word = words[i];
        std::string name, text;
        if (word == "down" || word == "up") {
            if (direction) {
                error = shown_word(word) + " after the key's direction was already given";
                return false;
            }
            direction = true;
            if (word == "up")
                key.key_flags |= KEY_RELEASED;
        } else if (word == "e0") {
            if (extended) {
                error = "'e0' given twice";
                return false;
            }
            extended = true;
            key.key_flags |= KEY_EXTENDED;
        } else if (split_setting(word, name, text) && name == "flags" && !raw_flags) {
            if (!parse_field(name, text, 0xFFFF, value, error))
                return false;
            raw_flags = true;
            key.key_flags = static_cast<uint16_t>(value);
        } else if (split_setting(word, name, text) && name == "extra" && !extra) {
            if (!parse_field(name, text, 0xFFFFFFFFLL, value, error))
                return false;
            extra = true;
            key.extra = static_cast<uint32_t>(value);
        } else {
            error = "unexpected " + shown_word(word) + " in a key stroke";
            return false;
        }
    }
    if (raw_flags && (direction || extended)) {
        error = "flags= gives the whole flag word: leave out down, up and e0";
        return false;
    }
    if (!raw_flags && !direction) {
        error = "a key stroke needs 'down', 'up' or flags=";
        return false;
    }
    return true;
}

bool parse_mouse(const std::vector<std::string> &words, DeviceStroke &out, std::string &error)
{
    if (!parse_device(words, false, out.device, error))
        return false;
    MouseStroke &mouse = out.stroke.mouse;
    long long value = 0;
    std::string name, text;
    if (words.size() < 5) {
        error = "a mouse stroke needs 'rel', 'abs' or moves=, then x and y";
        return false;
    }
    const std::string &motion = words[2];
    if (motion == "abs") {
        mouse.move_flags = MOVE_ABSOLUTE;
    } else if (split_setting(motion, name, text) && name == "moves") {
        if (!parse_field(name, text, 0xFFFF, value, error))
            return false;
        mouse.move_flags = static_cast<uint16_t>(value);
    } else if (motion != "rel") {
        error = "a mouse stroke needs 'rel', 'abs' or moves= before x and y, not " + shown_word(motion);
        return false;
    }
    long long x = 0, y = 0;
    if (!parse_number(words[3], INT32_MIN, INT32_MAX, x) ||
        !parse_number(words[4], INT32_MIN, INT32_MAX, y)) {
        error = "x and y must be 32-bit whole numbers, not " + shown_word(words[3]) + " " + shown_word(words[4]);
        return false;
    }
    mouse.x = static_cast<int32_t>(x);
    mouse.y = static_cast<int32_t>(y);

    bool named_buttons = false, raw_buttons = false, reserved = false, extra = false;
    for (std::size_t i = 5; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "left-down" || word == "left-up") {
            uint16_t bit = word == "left-down" ? LEFT_BUTTON_PRESS : LEFT_BUTTON_RELEASE;
            if (mouse.button_flags & bit) {
                error = shown_word(word) + " given twice";
                return false;
            }
            named_buttons = true;
            mouse.button_flags |= bit;
        } else if (split_setting(word, name, text) && name == "buttons" && !raw_buttons) {
            if (!parse_field(name, text, 0xFFFF, value, error))
                return false;
            raw_buttons = true;
            mouse.button_flags = static_cast<uint16_t>(value);
        } else if (split_setting(word, name, text) && name == "reserved" && !reserved) {
            if (!parse_field(name, text, 0xFFFFFFFFLL, value, error))
                return false;
            reserved = true;
            mouse.reserved = static_cast<uint32_t>(value);
        } else if (split_setting(word, name, text) && name == "extra" && !extra) {
            if (!parse_field(name, text, 0xFFFFFFFFLL, value, error))
                return false;
            extra = true;
            mouse.extra = static_cast<uint32_t>(value);
        } else {
            error = "unexpected " + shown_word(word) + " in a mouse stroke";
            return false;
        }
    }
    if (raw_buttons && named_buttons) {
        error = "buttons= gives the whole button word: leave out left-down and left-up";
        return false;
    }
    return true;
}

} // namespace

bool parse_number(const std::string &word, long long low, long long high, long long &value)
{
    if (word.empty())
        return false;
    const char *text = word.c_str();
    bool negative = *text == '-';
    const char *digits = negative ? text + 1 : text;
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits += 2;
    }
    // strtoull would take a sign, spaces or a second prefix: only digits here.
    if (*digits == '\0')
        return false;
    for (const char *c = digits; *c != '\0'; ++c) {
        bool ok = base == 16 ? std::strchr("0123456789abcdefABCDEF", *c) != nullptr
                             : (*c >= '0' && *c <= '9');
        if (!ok)
            return false;
    }
    errno = 0;
    unsigned long long magnitude = std::strtoull(digits, nullptr, base);
    if (errno == ERANGE || magnitude > 0x7FFFFFFFFFFFFFFFULL)
        return false;
    long long parsed = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool parse_stroke(const std::vector<std::string> &words, DeviceStroke &out, std::string &error)
{
    std::memset(&out, 0, sizeof out);
    if (!words.empty() && words[0] == "key")
        return parse_key(words, out, error);
    if (!words.empty() && words[0] == "mouse")
        return parse_mouse(words, out, error);
    error = "a stroke starts with 'key' or 'mouse'";
    return false;
}

std::vector<std::string> split_words(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == '#')
            break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}
