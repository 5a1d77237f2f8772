#ifndef STROVEN_LIVE_LINUX_EVDEV_STROKES_H
#define STROVEN_LIVE_LINUX_EVDEV_STROKES_H

// Strokes to and from the events of a Linux input device. A device reports
// in frames: events up to a SYN_REPORT, which the system takes as one change.

#include "stroven.h"

#include <linux/input.h>

#include <cstddef>
#include <cstdint>

// The range of the library's absolute pointer on both axes, as a stroke
// with MOVE_ABSOLUTE gives a position over the screen.
const int32_t ABSOLUTE_RANGE = 65535;

// One event, its time left 0 (the kernel stamps what is written to uinput).
input_event make_event(uint16_t type, uint16_t code, int32_t value);

// A key event as a keyboard stroke: value 0 is a release, 1 a press and 2
// (autorepeat) a press again, as a PC keyboard repeats its make code. False
// for an event that is no key with a set-1 code: it is never diverted.
bool key_stroke_of_event(const input_event &event, KeyStroke &stroke);

// A frame's mouse stroke: its REL_X and REL_Y as the offset (each axis
// summed, held to the range of int32_t), and the left button's press or
// release. False when the frame has none of them.
bool mouse_stroke_of_frame(const input_event *events, std::size_t count, MouseStroke &stroke);

// Whether the event is part of the frame's mouse stroke, and so goes to the
// program with it; the frame's other events (other buttons, wheels) pass.
bool carried_by_mouse_stroke(const input_event &event);

// The key states an evdev event leaves, on a device read or a clone written
// to: bit set while the key is down.
void note_evdev_key_state(uint8_t *keys_down, const input_event &event);

// The events that send a keyboard stroke, SYN_REPORT last, into `out` (room
// for 2); 0 for a stroke with no key. A press of a key held down already
// goes out as a repeat (value 2): the kernel drops a second press.
std::size_t key_stroke_events(const KeyStroke &stroke, const uint8_t *keys_down, input_event *out);

// The events that send a mouse stroke, SYN_REPORT last, into `out` (room for
// 4): relative movement as REL_X and REL_Y, MOVE_ABSOLUTE as ABS_X and ABS_Y
// (held to 0..ABSOLUTE_RANGE); the left button's change. 0 when the stroke
// changes nothing.
std::size_t mouse_stroke_events(const MouseStroke &stroke, input_event *out);

// After the device's buffer overflowed (SYN_DROPPED): the key events that
// bring what was seen (`seen_down`) to what the device holds now
// (`now_down`, as EVIOCGKEY gives it), releases first, so that no key is
// left down. Writes at most `room` events, no SYN_REPORT; returns how many.
std::size_t resync_key_events(const uint8_t *seen_down, const uint8_t *now_down, input_event *out,
                              std::size_t room);

#endif
