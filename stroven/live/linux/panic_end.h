#ifndef STROVEN_LIVE_LINUX_PANIC_END_H
#define STROVEN_LIVE_LINUX_PANIC_END_H

// The panic chord ends the capture at once, from the thread that saw it (or
// the reader, told by the program that saw it), whatever the program does.

#include "live/linux/capture.h"

// Every device is let go (each clone destroyed, and with it whatever it
// holds down, the chord's first keys too) and none is grabbed again; the
// library's keyboard, mouse and absolute pointer are removed (the kernel
// releases what they hold: a button held mid-drawing goes up), so what the
// program sends after is dropped; the program's next receive returns 0.
// `seen_on` is the keyboard the chord was held on: every other program on
// the library is then told (chord_relay.h). Null: another program saw it.
void end_at_panic_chord(LinuxCapture &capture, Node *seen_on);

#endif
