#ifndef STROVEN_WINDOWS_SEND_H
#define STROVEN_WINDOWS_SEND_H

// The Windows capture's sends: strokes go out through SendInput, tagged so
// that the hooks let them pass, and the capture notes what they hold down.

#include "stroven.h"

#include "live/windows/held_keys.h"

struct WindowsCapture;

// The backend's send, on the program's thread: returns how many of the
// `count` records of the device's kind went out.
int send_live(void *capture, DeviceId device, const void *strokes, unsigned int count);

// Lets go of every key, and the left button, that the program's sends left
// pressed: ending a program must not leave its Ctrl down in the system. A key
// that a device still holds down is left to its own release, which the
// system gets once the user lets go (a second release would be a stray one):
// `devices_down` is what the devices hold down once the hold has ended.
// Goes out even after the panic chord (which calls it itself); with the
// capture's send_lock held.
void release_held_locked(WindowsCapture &capture, const HeldKeys &devices_down);

#endif
