#include "live/panic_chord.h"

namespace {

const uint16_t BACKSPACE_SCAN_CODE = 0x0E;
const uint16_t ESC_SCAN_CODE = 0x01;
const uint16_t ENTER_SCAN_CODE = 0x1C;

const uint8_t BACKSPACE_BIT = 0x1;
const uint8_t ESC_BIT = 0x2;
// The main Enter and the keypad's are two keys, each with a bit of its own:
// with both down, letting one go leaves the other down.
const uint8_t ENTER_BIT = 0x4;
const uint8_t KEYPAD_ENTER_BIT = 0x8;

// The chord's bit for a key, 0 for any other key. Backspace and Esc have no
// E0 form on a keyboard; an E0 code with their number is another key.
uint8_t chord_bit(const KeyStroke &key)
{
    bool extended = (key.key_flags & KEY_EXTENDED) != 0;
    switch (key.scan_code) {
    case BACKSPACE_SCAN_CODE:
        return extended ? 0 : BACKSPACE_BIT;
    case ESC_SCAN_CODE:
        return extended ? 0 : ESC_BIT;
    case ENTER_SCAN_CODE:
        return extended ? KEYPAD_ENTER_BIT : ENTER_BIT;
    default:
        return 0;
    }
}

} // namespace

const char PANIC_CHORD_NOTICE[] = "stroven: Backspace, Esc and Enter held together ended the live capture\n";

bool panic_chord_completed(PanicChord &chord, const KeyStroke &key)
{
    uint8_t bit = chord_bit(key);
    if (bit == 0)
        return false;
    if (key.key_flags & KEY_RELEASED) {
        chord.held &= static_cast<uint8_t>(~bit);
        return false;
    }
    chord.held |= bit;
    return (chord.held & BACKSPACE_BIT) && (chord.held & ESC_BIT) && (chord.held & (ENTER_BIT | KEYPAD_ENTER_BIT));
}
