#ifndef STROVEN_EVDEV_KEYS_H
#define STROVEN_EVDEV_KEYS_H

// The keys of a Linux input device (evdev key codes) as PC set-1 scan codes,
// with KEY_EXTENDED for the keys whose code carries the E0 prefix. One table
// serves both ways. A key that has no set-1 code of one byte (Pause, whose
// code is an E1 sequence, and most keys beyond a PC keyboard's) is not in it.

#include <cstddef>
#include <cstdint>

struct KeyCodePair {
    uint16_t evdev;     // KEY_*
    uint16_t scan_code; // set 1, without the prefix byte
    bool extended;      // the E0 prefix
};

// The whole table, for tests and for the library keyboard's key set.
const KeyCodePair *key_code_table(std::size_t &count);

// False when the key has no set-1 code.
bool scan_code_of_key(uint16_t evdev, uint16_t &scan_code, bool &extended);

// False when no key has this set-1 code.
bool key_of_scan_code(uint16_t scan_code, bool extended, uint16_t &evdev);

#endif
