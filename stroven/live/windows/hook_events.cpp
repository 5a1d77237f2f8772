#include "live/windows/hook_events.h"

#include "live/injection_tag.h"

bool key_stroke_from_hook(const KeyHookEvent &event, KeyStroke &stroke)
{
    // Every SendInput event is flagged injected, a device's stand-in's too:
    // only the tag tells the library's own.
    if (event.extra_info == STROVEN_INJECTION_TAG || event.scan_code > LAST_DEVICE_SCAN_CODE)
        return false;
    stroke.scan_code = static_cast<uint16_t>(event.scan_code);
    stroke.key_flags = 0;
    if (event.flags & HOOK_KEY_EXTENDED)
        stroke.key_flags |= KEY_EXTENDED;
    if (event.flags & HOOK_KEY_UP)
        stroke.key_flags |= KEY_RELEASED;
    stroke.extra = 0;
    return true;
}
