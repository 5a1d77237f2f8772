#ifndef STROVEN_INPUT_DEVICE_H
#define STROVEN_INPUT_DEVICE_H

// What the library knows of a Linux input device: what it can report (as
// the kernel's capability bits), who it is, and what it is to the programs.

#include <linux/input.h>

#include <cstdint>
#include <string>

// The capability bits of one device, laid out as the EVIOCGBIT and
// EVIOCGPROP requests give them.
struct DeviceCapabilities {
    uint8_t events[EV_MAX / 8 + 1];
    uint8_t keys[KEY_MAX / 8 + 1];
    uint8_t relative[REL_MAX / 8 + 1];
    uint8_t absolute[ABS_MAX / 8 + 1];
    uint8_t misc[MSC_MAX / 8 + 1];
    uint8_t leds[LED_MAX / 8 + 1];
    uint8_t switches[SW_MAX / 8 + 1];
    uint8_t sounds[SND_MAX / 8 + 1];
    uint8_t properties[INPUT_PROP_MAX / 8 + 1];
    input_absinfo axes[ABS_MAX + 1]; // for each absolute axis it has
};

inline bool has_bit(const uint8_t *bits, unsigned int bit)
{
    return (bits[bit / 8] >> (bit % 8)) & 1;
}

inline void set_bit(uint8_t *bits, unsigned int bit)
{
    bits[bit / 8] = static_cast<uint8_t>(bits[bit / 8] | (1u << (bit % 8)));
}

inline void clear_bit(uint8_t *bits, unsigned int bit)
{
    bits[bit / 8] = static_cast<uint8_t>(bits[bit / 8] & ~(1u << (bit % 8)));
}

// What a device is to the programs. A keyboard has EV_KEY with Esc and the
// letters; a mouse has REL_X, REL_Y and BTN_LEFT. A device with both (keys
// and a pointer on one node, as many wireless receivers have) is both: it
// gets a keyboard number and a mouse number, its keys are the keyboard's
// strokes and its pointer the mouse's.
struct DeviceRoles {
    bool keyboard;
    bool mouse;
};

DeviceRoles classify_device(const DeviceCapabilities &capabilities);

// Whether a key code belongs to the mouse side of a device (its buttons)
// rather than to its keys.
inline bool is_mouse_button(uint16_t code)
{
    return code >= BTN_MOUSE && code < BTN_JOYSTICK;
}

// A device as a returning device is known again: name, ids and physical path.
struct DeviceIdentity {
    std::string name;
    input_id ids;
    std::string phys;
};

bool same_identity(const DeviceIdentity &a, const DeviceIdentity &b);

// The library's devices carry its mark with the process id in their
// physical path: "stroven-<pid>/" and, on a clone, the source's whole path
// after it. A clone of another program's clone thus holds both marks, and
// each process skips every device that holds its own mark anywhere, so two
// programs on the library chain once instead of cloning each other's
// devices without end.
std::string marked_phys(long pid, const std::string &source_phys);
bool holds_own_mark(const std::string &phys, long pid);

#endif
