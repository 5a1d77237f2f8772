#ifndef STROVEN_PANIC_CHORD_H
#define STROVEN_PANIC_CHORD_H

// The way out of a capture that has gone wrong: Backspace, Esc and Enter held
// down together on one keyboard end every live capture of the process, and
// those of every other program on the library (each backend tells them:
// live/linux/chord_relay.h, live/windows/panic_end.h). The live backends
// watch each keyboard's strokes as they come from the device, before any
// filter or program sees them, so the chord works whatever the program does
// with the keys (lockswap, say, turns Esc into Caps Lock).
//
// The three keys must be down at the same time: pressed one after another,
// each released before the next, they end nothing. Either Enter counts (the
// main one and the keypad's, which carries E0).

#include "stroven.h"

#include <cstdint>

// One keyboard's part of the chord: which of its keys are down (the two
// Enters apart).
struct PanicChord {
    uint8_t held;
};

inline void clear_panic_chord(PanicChord &chord)
{
    chord.held = 0;
}

// Notes a key stroke as the keyboard gave it; true when this press completes
// the chord. Only the three keys change anything; an autorepeat of a key
// already down completes it again, which ends nothing more.
bool panic_chord_completed(PanicChord &chord, const KeyStroke &key);

// The line a capture that the chord ended writes at its end, on either
// platform, so that the user reads why the program stopped.
extern const char PANIC_CHORD_NOTICE[];

#endif
