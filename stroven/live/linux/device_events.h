#ifndef STROVEN_LIVE_LINUX_DEVICE_EVENTS_H
#define STROVEN_LIVE_LINUX_DEVICE_EVENTS_H

// The events of a grabbed device, gathered into frames: each frame's
// strokes that a filter diverts are held for the program, the rest goes out
// through the device's clone at once. And the other way, the LEDs the
// system sets on the clone go to the device.

#include "live/linux/capture.h"

// One event read from a grabbed device.
void handle_device_event(LinuxCapture &capture, Node &node, const input_event &event);

// Everything the system wrote to the clone (Caps Lock's LED): the device shows it.
void forward_leds(LinuxCapture &capture, Node &node);

#endif
