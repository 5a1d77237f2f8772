#ifndef STROVEN_STROKE_HOLD_H
#define STROVEN_STROKE_HOLD_H

// The part of a live capture that is the same on every platform: the
// strokes held for the program (diversion.h decides what is held), the
// program's wait and receive on them, and the STROVEN_READY file. The
// platform's capture thread offers each stroke of a device with
// hold_or_pass_quietly, passes it to the system itself when that says so,
// and wakes the program's wait its own way.

#include "core/backend.h"

struct StrokeHold;
struct LiveSync;

// Null when it cannot be made.
StrokeHold *open_hold(const DeviceMasks &masks);
// Drops whatever is still held.
void close_hold(StrokeHold *hold);

// The hold's lock and wake-up, for a capture whose program's thread sleeps
// on that wake-up while nothing is held (the Windows one).
LiveSync &hold_sync(StrokeHold &hold);

// From the capture thread: true when the stroke is now held for the
// program, or dropped behind a held press of its key (diversion.h); false
// when it is to reach the system at once. The program is not
// woken: the capture wakes it once it has let go of any lock the program's
// send takes too.
bool hold_or_pass_quietly(StrokeHold &hold, DeviceId device, const StrokeBuffer &stroke);

// The capture delivers no more strokes: wait and receive return 0 from now
// on, and every stroke passes. The capture then wakes the program's wait.
void end_hold(StrokeHold &hold);

// The program's side, as the backend's wait and receive: the first wait
// creates the file named by STROVEN_READY, if any; wait blocks until a
// stroke is held and returns its device (0 once the capture has ended);
// receive moves the device's oldest stroke into `stroke` (1), else gives 0.
// `idle` is called without any lock of the hold's whenever nothing is held,
// and returns once something may be (early is fine: the wait looks again);
// the capture wakes `idle` wherever it holds a stroke or ends the hold.
DeviceId wait_for_held_stroke(StrokeHold &hold, void (*idle)(void *context), void *context);
int receive_held_stroke(StrokeHold &hold, DeviceId device, StrokeBuffer &stroke);

#endif
