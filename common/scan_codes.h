#ifndef SCAN_CODES_H
#define SCAN_CODES_H

#include <cstdint>

// The one key that every tool knows by its code: Esc ends sasblock and
// spiroplot, and lockswap puts Caps Lock on it.
const uint16_t ESC_SCAN_CODE = 0x01;

#endif
