#ifndef STROVEN_HOOK_EVENTS_H
#define STROVEN_HOOK_EVENTS_H

// What the Windows live backend makes of a low-level keyboard hook's event,
// apart from the hook itself so that it can be tested anywhere.

#include "stroven.h"

#include <cstdint>

// The parts of a keyboard hook's event that decide its stroke, in the
// hook's own terms (the scan code, flags and extra information words).
struct KeyHookEvent {
    uint32_t scan_code;
    uint32_t flags;
    uintptr_t extra_info;
};

// The hook's flag bits that the stroke carries (LLKHF_EXTENDED, LLKHF_UP).
const uint32_t HOOK_KEY_EXTENDED = 0x01;
const uint32_t HOOK_KEY_UP = 0x80;

// The highest scan code a keyboard sends. Above it are events that the
// system makes up itself: on AltGr layouts, Right Alt comes with a left
// Ctrl of scan code 0x21D.
const uint32_t LAST_DEVICE_SCAN_CODE = 0xFF;

// The stroke that a keyboard event stands for. False when the event must
// reach the system untouched, never diverted: the library's own injections,
// and events with a scan code that no key has, which the system could not
// map again if they were sent by scan code (AltGr keeps typing '@' under
// every program, and its Ctrl is never taken for the user's).
bool key_stroke_from_hook(const KeyHookEvent &event, KeyStroke &stroke);

#endif
