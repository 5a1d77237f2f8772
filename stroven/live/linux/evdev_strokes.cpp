#include "live/linux/evdev_strokes.h"

#include "live/linux/evdev_keys.h"
#include "live/linux/input_device.h"

#include <cstring>
#include <limits>

namespace {

int32_t held_to_range(int32_t value)
{
    return value < 0 ? 0 : value > ABSOLUTE_RANGE ? ABSOLUTE_RANGE : value;
}

// A frame's movement summed wide and held to what a stroke carries: a
// device may report any value, and two large ones must not wrap round.
int32_t held_to_stroke(int64_t sum)
{
    const int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(sum < low ? low : sum > high ? high : sum);
}

} // namespace

input_event make_event(uint16_t type, uint16_t code, int32_t value)
{
    input_event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

bool key_stroke_of_event(const input_event &event, KeyStroke &stroke)
{
    if (event.type != EV_KEY || event.value < 0 || event.value > 2)
        return false;
    uint16_t scan_code;
    bool extended;
    if (!scan_code_of_key(event.code, scan_code, extended))
        return false;
    stroke.scan_code = scan_code;
    stroke.key_flags = static_cast<uint16_t>((extended ? KEY_EXTENDED : 0) | (event.value == 0 ? KEY_RELEASED : 0));
    stroke.extra = 0;
    return true;
}

bool carried_by_mouse_stroke(const input_event &event)
{
    return (event.type == EV_REL && (event.code == REL_X || event.code == REL_Y)) ||
           (event.type == EV_KEY && event.code == BTN_LEFT);
}

bool mouse_stroke_of_frame(const input_event *events, std::size_t count, MouseStroke &stroke)
{
    std::memset(&stroke, 0, sizeof stroke);
    int64_t x = 0, y = 0;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const input_event &event = events[i];
        if (!carried_by_mouse_stroke(event))
            continue;
        found = true;
        if (event.type == EV_REL) {
            (event.code == REL_X ? x : y) += event.value;
        } else if (event.value == 0) {
            stroke.button_flags = LEFT_BUTTON_RELEASE;
        } else if (event.value == 1) {
            stroke.button_flags = LEFT_BUTTON_PRESS;
        }
    }
    stroke.x = held_to_stroke(x);
    stroke.y = held_to_stroke(y);
    return found;
}

void note_evdev_key_state(uint8_t *keys_down, const input_event &event)
{
    if (event.type != EV_KEY || event.code > KEY_MAX)
        return;
    if (event.value == 0)
        clear_bit(keys_down, event.code);
    else
        set_bit(keys_down, event.code);
}

std::size_t key_stroke_events(const KeyStroke &stroke, const uint8_t *keys_down, input_event *out)
{
    uint16_t code;
    if (!key_of_scan_code(stroke.scan_code, (stroke.key_flags & KEY_EXTENDED) != 0, code))
        return 0;
    int32_t value = (stroke.key_flags & KEY_RELEASED) ? 0 : has_bit(keys_down, code) ? 2 : 1;
    out[0] = make_event(EV_KEY, code, value);
    out[1] = make_event(EV_SYN, SYN_REPORT, 0);
    return 2;
}

std::size_t mouse_stroke_events(const MouseStroke &stroke, input_event *out)
{
    std::size_t count = 0;
    if (stroke.move_flags & MOVE_ABSOLUTE) {
        out[count++] = make_event(EV_ABS, ABS_X, held_to_range(stroke.x));
        out[count++] = make_event(EV_ABS, ABS_Y, held_to_range(stroke.y));
    } else {
        if (stroke.x != 0)
            out[count++] = make_event(EV_REL, REL_X, stroke.x);
        if (stroke.y != 0)
            out[count++] = make_event(EV_REL, REL_Y, stroke.y);
    }
    if (stroke.button_flags & LEFT_BUTTON_PRESS)
        out[count++] = make_event(EV_KEY, BTN_LEFT, 1);
    else if (stroke.button_flags & LEFT_BUTTON_RELEASE)
        out[count++] = make_event(EV_KEY, BTN_LEFT, 0);
    if (count == 0)
        return 0;
    out[count++] = make_event(EV_SYN, SYN_REPORT, 0);
    return count;
}

std::size_t resync_key_events(const uint8_t *seen_down, const uint8_t *now_down, input_event *out,
                              std::size_t room)
{
    std::size_t count = 0;
    for (int pass = 0; pass < 2; ++pass) {
        bool releases = pass == 0;
        for (unsigned int code = 0; code <= KEY_MAX && count < room; ++code) {
            if (code % 8 == 0 && seen_down[code / 8] == now_down[code / 8]) {
                code += 7; // no change in these eight keys
                continue;
            }
            bool was = has_bit(seen_down, code), is = has_bit(now_down, code);
            if (was != is && is != releases)
                out[count++] = make_event(EV_KEY, static_cast<uint16_t>(code), is ? 1 : 0);
        }
    }
    return count;
}
