#include "live/windows/hook_events.h"
#include "live/injection_tag.h"

#include <gtest/gtest.h>

namespace {

struct HookCase {
    const char *what;
    KeyHookEvent event;
    bool diverted;      // whether the event becomes a stroke at all
    uint16_t scan_code; // the stroke's, when it does
    uint16_t key_flags;
};

const uint32_t INJECTED = 0x10; // LLKHF_INJECTED: set for every SendInput event

const HookCase HOOK_CASES[] = {
    {"a key press", {0x1E, 0, 0}, true, 0x1E, 0},
    {"its release", {0x1E, HOOK_KEY_UP, 0}, true, 0x1E, KEY_RELEASED},
    {"right Ctrl, an E0 key", {0x1D, HOOK_KEY_EXTENDED, 0}, true, 0x1D, KEY_EXTENDED},
    {"Right Alt released", {0x38, HOOK_KEY_EXTENDED | HOOK_KEY_UP, 0}, true, 0x38,
     KEY_EXTENDED | KEY_RELEASED},
    {"another program's injected key", {0x2E, INJECTED, 0}, true, 0x2E, 0},
    {"the highest scan code a keyboard sends", {0xFF, 0, 0}, true, 0xFF, 0},
    {"AltGr's made-up left Ctrl, pressed", {0x21D, 0, 0}, false, 0, 0},
    {"AltGr's made-up left Ctrl, released", {0x21D, HOOK_KEY_UP, 0}, false, 0, 0},
    {"the first code above a byte", {0x100, 0, 0}, false, 0, 0},
    {"a code that would wrap to Esc in 16 bits", {0x10001, 0, 0}, false, 0, 0},
    {"the library's own key", {0x1E, INJECTED, STROVEN_INJECTION_TAG}, false, 0, 0},
};

TEST(HookEventsTest, KeyboardEventsBecomeStrokesOrPassUntouched)
{
    for (const HookCase &test : HOOK_CASES) {
        SCOPED_TRACE(test.what);
        KeyStroke stroke = {0xABCD, 0xABCD, 0xABCDEF};
        bool diverted = key_stroke_from_hook(test.event, stroke);
        EXPECT_EQ(diverted, test.diverted);
        if (diverted) {
            EXPECT_EQ(stroke.scan_code, test.scan_code);
            EXPECT_EQ(stroke.key_flags, test.key_flags);
            EXPECT_EQ(stroke.extra, 0u);
        }
    }
}

} // namespace
