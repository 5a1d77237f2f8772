#ifndef STROVEN_DIVERSION_H
#define STROVEN_DIVERSION_H

// What a live capture does with each stroke a device makes: queue it for the
// program, or let it pass to the system at once. The same on every platform;
// it takes no lock of its own (stroke_hold.h guards it) and never allocates.
//
// - A stroke that the device's filter selects is queued while the queue has
//   room; once it holds STROKE_QUEUE_BOUND strokes the program has stopped
//   taking them, and further strokes pass, so the user is never locked out.
// - A release never overtakes its press: the release of a key (or of a
//   mouse's left button) whose press is still queued joins the queue, even
//   when the queue is full and whatever the filter selects. Passed on at
//   once, it would reach the system before the program sends the press on,
//   and leave the key down for good. The queue keeps room for these.
// - Nor does a press: a press or autorepeat of a key whose press is still
//   queued is queued while there is room, and dropped when the queue is
//   full (it reaches neither the program nor the system). Passed on, it
//   would put the key down ahead of the press the program sends, which
//   would then go out as a repeat, and its release be lost.
// - Once the capture has ended, everything passes.

#include "live/stroke_queue.h"

#include <cstddef>
#include <cstdint>

// A key's place in the tables below: a keyboard's scan code with the E0 bit
// above it; a mouse has only its left button, at 0.
const std::size_t KEY_SLOTS = 0x200;

struct Diversion {
    StrokeQueue queue;
    bool ended;
    // Presses of each key that wait in the queue.
    uint16_t queued_presses[LAST_MOUSE + 1][KEY_SLOTS];
    // Whether the queue holds a press of the key that no queued release
    // follows yet; `awaiting` counts such keys, which is the room kept.
    bool awaiting_release[LAST_MOUSE + 1][KEY_SLOTS];
    std::size_t awaiting;
};

void start_diversion(Diversion &diversion);

// True when the stroke is kept from the system: queued for the program, or
// dropped; false when it passes to the system. `mask` is the device's
// filter mask.
bool queue_or_pass(Diversion &diversion, uint16_t mask, DeviceId device, const StrokeBuffer &stroke);

// Takes the oldest queued stroke; false when none waits.
bool take_stroke(Diversion &diversion, DeviceStroke &stroke);

#endif
