#ifndef STROVEN_EVDEV_IO_H
#define STROVEN_EVDEV_IO_H

// The system calls on input devices and uinput that the live Linux backend
// makes: reading what a device is, making the library's own devices, and
// writing frames to them.

#include "live/linux/input_device.h"

#include <cstddef>
#include <string>

// False (errno set) when the device does not answer.
bool read_capabilities(int fd, DeviceCapabilities &capabilities);
bool read_identity(int fd, DeviceIdentity &identity);

// Whether any key or button of the device is down now.
bool any_key_down(int fd);
// The keys down now, as EVIOCGKEY gives them (room for KEY_MAX bits).
bool read_keys_down(int fd, uint8_t *keys);

// A new uinput device with these capabilities (EV_REP and force feedback
// left out), name, ids and physical path; its descriptor, or -1 with errno
// set. The device is gone when the descriptor is closed.
int create_uinput_device(const std::string &uinput_path, const DeviceCapabilities &capabilities,
                         const std::string &name, const input_id &ids, const std::string &phys);
void destroy_uinput_device(int fd);

// The library's own devices: a keyboard with every key of the key table, a
// relative mouse, and an absolute pointer (ABS_X and ABS_Y over
// 0..ABSOLUTE_RANGE, three buttons, no BTN_TOUCH: the shape of a virtual
// machine's tablet, which the desktop takes for a mouse with absolute axes).
void library_keyboard_capabilities(DeviceCapabilities &capabilities);
void library_mouse_capabilities(DeviceCapabilities &capabilities);
void library_pointer_capabilities(DeviceCapabilities &capabilities);

#endif
