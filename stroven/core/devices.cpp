#include "core/devices.h"

namespace {
const uint16_t SELECT_KEY_PRESS = 0x0001;
const uint16_t SELECT_KEY_RELEASE = 0x0002;
const uint16_t SELECT_LEFT_PRESS = 0x0001;
const uint16_t SELECT_LEFT_RELEASE = 0x0002;
const uint16_t SELECT_MOVEMENT = 0x1000;
}

bool filter_selects(uint16_t mask, DeviceId device, const StrokeBuffer &stroke)
{
    if (is_keyboard_device(device)) {
        bool released = (stroke.key.key_flags & KEY_RELEASED) != 0;
        return (mask & (released ? SELECT_KEY_RELEASE : SELECT_KEY_PRESS)) != 0;
    }
    if (is_mouse_device(device)) {
        const MouseStroke &mouse = stroke.mouse;
        return ((mask & SELECT_MOVEMENT) && carries_movement(mouse)) ||
               ((mask & SELECT_LEFT_PRESS) && (mouse.button_flags & LEFT_BUTTON_PRESS)) ||
               ((mask & SELECT_LEFT_RELEASE) && (mouse.button_flags & LEFT_BUTTON_RELEASE));
    }
    return false;
}
