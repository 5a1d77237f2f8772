#ifndef STROVEN_LIVE_LINUX_SEND_H
#define STROVEN_LIVE_LINUX_SEND_H

// Strokes the program sends: written to uinput, through the clone of the
// device they name or through a device of the library's own.

#include "live/linux/capture.h"

// A uinput device of the library's (vendor "ST", this product number), its
// physical path marked with the process and `role`; its descriptor, or -1
// with errno set.
int make_library_device(LinuxCapture &capture, void (*capabilities_of)(DeviceCapabilities &),
                        const char *name, uint16_t product, const char *role);

// Removes the library's keyboard, mouse and absolute pointer (the kernel
// releases what they hold down): strokes sent after it have no way out.
void remove_library_devices(LinuxCapture &capture);

// The backend's send: the strokes delivered.
int send_live(void *state, DeviceId device, const void *strokes, unsigned int count);

#endif
