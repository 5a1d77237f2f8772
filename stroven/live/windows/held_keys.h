#ifndef STROVEN_HELD_KEYS_H
#define STROVEN_HELD_KEYS_H

// Keys (and the left mouse button) pressed and not yet released. The
// Windows live backend keeps three sets: what its own sends hold down, so
// that ending a capture lets go of them (a program ended while its Ctrl is
// down must not leave Ctrl down in the system); what the devices hold down,
// as the hooks saw it, so that a key whose own release is still to come is
// left to it; and what its hooks took, so that the program gets the release
// of a press it holds. Fixed storage; no lock of its own (the backend guards
// a set that two threads use).

#include "stroven.h"

#include <cstddef>
#include <cstdint>

// Scan codes tracked; no real key has a higher one.
const uint16_t HELD_KEY_SCANS = 0x100;
// At most this many keys are held at once: every scan code, with E0 and without.
const std::size_t HELD_KEYS_MAX = 2 * HELD_KEY_SCANS;

struct HeldKeys {
    uint32_t down[2][HELD_KEY_SCANS / 32]; // [E0][scan code], one bit a key
    bool left_button;
};

void clear_held_keys(HeldKeys &held);

// A key stroke has reached the system (or been taken, for the hooks' set):
// a press holds the key, a release lets it go.
void note_held_key(HeldKeys &held, const KeyStroke &key);

// A left-button change has reached the system (or been taken): LEFT_BUTTON_PRESS
// or LEFT_BUTTON_RELEASE bits.
void note_held_button(HeldKeys &held, uint16_t button_flags);

// Whether the key of this stroke is held.
bool key_held(const HeldKeys &held, const KeyStroke &key);

// Writes a release of every key still held into `releases` (room for
// HELD_KEYS_MAX), but for the keys that `own_release_due` holds too (a device
// still holds them down under the same code: their own release follows, and
// a second one would reach the system), forgets them all, and returns how
// many it wrote.
std::size_t take_key_releases(HeldKeys &held, const HeldKeys &own_release_due, KeyStroke *releases);

// The same for the left button: whether it needs a release of the library's.
bool take_button_release(HeldKeys &held, const HeldKeys &own_release_due);

#endif
