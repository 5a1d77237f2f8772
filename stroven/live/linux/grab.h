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
// The same for a device that is gone, but its grab is left to end when its
// descriptor is closed: ending a grab makes the kernel wait for every
// reader of input (tens of milliseconds), and the reader must not.
void let_go_of_gone(LinuxCapture &capture, Node &node);
// Grabs the device or lets it go, as the filters set now ask.
void follow_filters(LinuxCapture &capture, Node &node);

// The clone worker has made clones (its clones_fd was written): each goes
// to the device that still waits for it, which is then grabbed; others are
// removed again.
void take_made_clones(LinuxCapture &capture);
// While a device waits for its clone, its events are kept for it: where the
// next ones read go (`room`), and how many may (0 once the room is full;
// the device is then no longer read until its clone comes).
std::size_t keep_early(LinuxCapture &capture, Node &node, input_event *&room);
// A device waiting for its clone gets it (or, with none made, is let go
// and left alone).
void take_clone(LinuxCapture &capture, Node &node, const MadeClone &made);

#endif
