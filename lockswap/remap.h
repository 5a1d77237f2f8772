#ifndef REMAP_H
#define REMAP_H

#include "stroven.h"

// The caps-lock remapping machine. Caps Lock tapped alone gives Esc, held
// with another key it acts as Ctrl, and the Esc key gives Caps Lock.

// What goes out in place of one received stroke: at most two strokes, laid
// one after another so that one send call takes them all. Fixed capacity,
// so the per-stroke path allocates nothing.
enum { KEYSTROKE_LIST_CAPACITY = 2 };

struct KeyStrokeList {
    KeyStroke strokes[KEYSTROKE_LIST_CAPACITY];
    unsigned int count;
};

// A Caps Lock press has been withheld and its release has not come yet.
extern bool caps_held;
// During this hold a Ctrl press went out and its release is still owed.
// Set only while caps_held is.
extern bool ctrl_sent;

// The strokes to send to the keyboard that delivered `stroke`, in order; an
// empty list withholds it. One state for all keyboards together.
KeyStrokeList remap_keystroke(const KeyStroke &stroke);

// Esc press and release become Caps Lock press and release; every other
// stroke comes back as it is, extra included.
KeyStroke esc_to_caps(const KeyStroke &stroke);

#endif
