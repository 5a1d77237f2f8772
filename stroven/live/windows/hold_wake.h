#ifndef STROVEN_WINDOWS_HOLD_WAKE_H
#define STROVEN_WINDOWS_HOLD_WAKE_H

// How the Windows capture hands strokes over through the hold: the
// program's thread sleeps on the hold's wake-up while nothing is held, and
// the hooks (or the end of the capture) wake it.

#include "live/stroke_hold.h"

// From the hooks: hold_or_pass_quietly, and the program woken when the
// stroke is now held.
bool hold_or_pass_waking(StrokeHold &hold, DeviceId device, const StrokeBuffer &stroke);

// Ends the hold and wakes the program, whose wait then returns 0.
void end_hold_waking(StrokeHold &hold);

// The backend's wait: sleeps until a stroke is held, and returns its device
// (0 once the hold has ended).
DeviceId sleep_until_stroke_held(StrokeHold &hold);

#endif
