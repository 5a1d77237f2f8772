#ifndef STROVEN_VIRTUAL_KEYS_H
#define STROVEN_VIRTUAL_KEYS_H

// The virtual-key code that goes with a key's scan code when the Windows
// live backend injects it. Windows itself ignores the code of an input sent by
// scan code, but Wine delivers it to the application as it is given, and an
// application ignores a key whose virtual-key code is 0.
//
// The best code is the one the system itself gave the key when the hooks
// last saw it: a key the program passes on then carries what the user's key
// carried (the keypad's 7 with Num Lock on, not the Home that shares its
// scan code). For a key not seen yet, keys without the E0 prefix take the
// keyboard layout's code, asked once and kept in the table; the E0 keys
// (arrows, the editing block, right Ctrl and Alt, the Windows keys, media
// keys) mean the same on every layout, and older systems cannot map them:
// they come from a fixed table.

#include <atomic>
#include <cstdint>

// Scan codes below this have a place in the table; set-1 codes of real keys
// without the E0 prefix all do.
const uint16_t VIRTUAL_KEY_TABLE_SCANS = 0x80;

struct VirtualKeyTable {
    uint8_t layout[VIRTUAL_KEY_TABLE_SCANS]; // the layout's code for each scan code, 0 for none
    // What the system gave each key when last seen ([E0][scan code], 0 for
    // not seen): written by the hooks' thread, read by the sending one.
    std::atomic<uint8_t> seen[2][VIRTUAL_KEY_TABLE_SCANS];
};

// The layout's code for a scan code without the E0 prefix, 0 when it has none.
typedef uint8_t (*LayoutLookup)(uint16_t scan_code);

// Fills the table from the layout, once, so that no key injected later costs
// a call to the system, and forgets every key seen.
void fill_virtual_key_table(VirtualKeyTable &table, LayoutLookup layout);

// The hooks saw the key with this code (0, as injected keys may carry, is not noted).
void note_seen_virtual_key(VirtualKeyTable &table, uint16_t scan_code, bool extended, uint8_t virtual_key);

// The code to send with this key: the one it was last seen with; else the
// fixed table's for an E0 key and for the few keys the layout names wrongly,
// else the layout's; 0 when none knows the key.
uint8_t virtual_key_for(const VirtualKeyTable &table, uint16_t scan_code, bool extended);

#endif
