#ifndef STROVEN_VIRTUAL_KEYS_H
#define STROVEN_VIRTUAL_KEYS_H

// The virtual-key code that goes with a key's scan code when the live
// backend injects it. Windows itself ignores the code of an input sent by
// scan code, but Wine delivers it to the application as it is given, and an
// application ignores a key whose virtual-key code is 0.
//
// Keys without the E0 prefix depend on the keyboard layout: the backend asks
// the layout once and keeps its answers in a VirtualKeyTable. The E0 keys
// (arrows, the editing block, right Ctrl and Alt, the Windows keys, media
// keys) mean the same on every layout, and older systems cannot map them:
// they come from a fixed table here.

#include <cstdint>

// Scan codes below this have a place in the table; set-1 codes of real keys
// without the E0 prefix all do.
const uint16_t VIRTUAL_KEY_TABLE_SCANS = 0x80;

struct VirtualKeyTable {
    uint8_t layout[VIRTUAL_KEY_TABLE_SCANS]; // the layout's code for each scan code, 0 for none
};

// The layout's code for a scan code without the E0 prefix, 0 when it has none.
typedef uint8_t (*LayoutLookup)(uint16_t scan_code);

// Fills the table from the layout, once, so that no key injected later costs
// a call to the system.
void fill_virtual_key_table(VirtualKeyTable &table, LayoutLookup layout);

// The code to send with this key: the fixed table's for an E0 key and for the
// few keys the layout names wrongly, else the layout's; 0 when neither knows
// the key.
uint8_t virtual_key_for(const VirtualKeyTable &table, uint16_t scan_code, bool extended);

#endif
