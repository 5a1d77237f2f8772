#ifndef STROVEN_WINDOWS_PANIC_END_H
#define STROVEN_WINDOWS_PANIC_END_H

// The panic chord ends the capture at once, and every other capture on the
// desktop with it. From the chord on, nothing the program sends goes out,
// and what its sends hold down (a button held mid-drawing) is released
// then, not when the program destroys its context, which a stuck program
// never does. The hook that sees the chord only notes it and posts to the
// capture's own window; the window's thread (the hooks' own, out of any
// hook) tells the other captures and releases the keys.
//
// Chosen, between processes: the capture that saw the chord posts the
// registered message PANIC_CHORD_MESSAGE to every other window of the class
// CAPTURE_WINDOW_CLASS (common/capture_window.h); a capture that gets it
// ends as if it had seen the chord itself. The message carries nothing and
// can only end a capture: it injects, reads and delays no key. Who can post
// it: any process of the same desktop whose integrity level is not below
// the capture's (the system drops a lower one's messages to a higher
// window), the very processes that can close that window to end the
// capture already (stop_lockswap does).

#include "live/windows/capture.h"

// Messages of the capture's window for the panic chord.
const UINT PANIC_SEEN_MESSAGE = WM_APP + 1;    // the hooks saw the chord here
const UINT RELEASE_SENDS_MESSAGE = WM_APP + 2; // what the sends hold is still to be let go

// With devices_down_lock held (as the hooks hold it): ends the hold, and
// every send from now on; `seen_here` posts PANIC_SEEN_MESSAGE, else
// RELEASE_SENDS_MESSAGE, to the capture's window. Once only.
void end_at_panic_chord_locked(WindowsCapture &capture, bool seen_here);

// The capture's window got one of the messages above, or PANIC_CHORD_MESSAGE.
void handle_panic_message(WindowsCapture &capture, UINT message);

#endif
