#ifndef SPIROPLOT_KEY_OUTCOME_H
#define SPIROPLOT_KEY_OUTCOME_H

#include "scan_codes.h"
#include "stroven.h"

enum KeyOutcome {
    KEY_PASS_ON, // sent back to its keyboard unchanged
    KEY_DRAW,    // withheld; draws the key's curve
    KEY_DROP     // withheld
};

// A main-row digit press with no flags draws and its plain release is
// dropped; every other key stroke passes.
KeyOutcome key_outcome(const KeyStroke &key);

#endif
