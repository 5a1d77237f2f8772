#ifndef KEYSTROKE_H
#define KEYSTROKE_H

#include "stroven.h"

// Two key strokes are the same stroke when the key and the whole flag word
// agree; extra is device information and never compared.
inline bool keystroke_equal(const KeyStroke &a, const KeyStroke &b)
{
    return a.scan_code == b.scan_code && a.key_flags == b.key_flags;
}

#endif
