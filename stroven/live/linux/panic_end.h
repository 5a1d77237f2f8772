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
// `seen_on` is the keyboard the chord was held on, `chord_key` the key whose
// press completed it: every other program on the library is then told
// (chord_relay.h). Null: another program saw it.
//
// The completing key reaches no one, its press, autorepeat and release: a
// bare Enter could submit a form or run a command. Its release is written to
// the device while it is still grabbed, so the kernel takes it for up and
// stops repeating it (let go while held, its repeats would reach the system,
// a text console typing each), and drops the user's own release as one it
// has already seen. The other keys' releases reach the system from the
// device itself.
void end_at_panic_chord(LinuxCapture &capture, Node *seen_on, int chord_key);

#endif
