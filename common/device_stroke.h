#ifndef STROVEN_DEVICE_STROKE_H
#define STROVEN_DEVICE_STROKE_H

// A stroke with the number of the device it comes from, and what a device
// number tells: keyboards 1..10, mice 11..20. The library, the stroke text
// and the tools share these.

#include "stroven.h"

#include <cstddef>

// One stroke and the device it comes from.
struct DeviceStroke {
    DeviceId device;
    StrokeBuffer stroke; // the record that matches the device's kind
};

inline bool is_keyboard_device(DeviceId device)
{
    return device >= FIRST_KEYBOARD && device <= LAST_KEYBOARD;
}

inline bool is_mouse_device(DeviceId device)
{
    return device >= FIRST_MOUSE && device <= LAST_MOUSE;
}

// Bytes of one record from this device: 8 for a keyboard, 20 for a mouse,
// 0 for a number that names no device.
inline std::size_t record_size(DeviceId device)
{
    if (is_keyboard_device(device))
        return sizeof(KeyStroke);
    if (is_mouse_device(device))
        return sizeof(MouseStroke);
    return 0;
}

// Whether a mouse stroke moves the pointer: a nonzero offset, or any
// absolute position.
inline bool carries_movement(const MouseStroke &mouse)
{
    return mouse.x != 0 || mouse.y != 0 || (mouse.move_flags & MOVE_ABSOLUTE) != 0;
}

#endif
