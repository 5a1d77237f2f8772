#ifndef STROVEN_LIVE_LINUX_GRAB_H
#define STROVEN_LIVE_LINUX_GRAB_H

// A device is grabbed, and gets a uinput clone, exactly while a filter
// diverts some of its strokes; the rest of the time its input reaches the
// system directly and the library does not read it.

#include "live/linux/capture.h"

// Grabs the device, or marks it to be grabbed once none of its keys is down
// (when it is read next), or leaves it alone when it cannot be grabbed.
void try_grab(LinuxCapture &capture, Node &node);
// Ungrabs the device and removes its clone: it reaches the system directly.
void let_go(LinuxCapture &capture, Node &node);
// Grabs the device or lets it go, as the filters set now ask.
void follow_filters(LinuxCapture &capture, Node &node);

#endif
