#ifndef STROVEN_WINDOWS_SEND_H
#define STROVEN_WINDOWS_SEND_H

// The Windows capture's sends: strokes go out through SendInput, tagged so
// that the hooks let them pass, and the capture notes what they hold down.

#include "stroven.h"

struct WindowsCapture;

// The backend's send, on the program's thread: returns how many of the
// `count` records of the device's kind went out.
int send_live(void *capture, DeviceId device, const void *strokes, unsigned int count);

// Lets go of every key, and the left button, that the program's sends left
// pressed: ending a program must not leave its Ctrl down in the system.
void release_held(WindowsCapture &capture);

#endif
