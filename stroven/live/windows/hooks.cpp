#include "live/windows/hooks.h"

#include "live/injection_tag.h"
#include "live/windows/capture.h"
#include "live/windows/hold_wake.h"
#include "live/windows/hook_events.h"
#include "live/windows/panic_end.h"

#include <cstring>

namespace {

static_assert(HOOK_KEY_EXTENDED == LLKHF_EXTENDED && HOOK_KEY_UP == LLKHF_UP, "the hook flags as the system sets them");

// Whether the stroke releases a key or button whose press the hooks took.
bool releases_taken(const WindowsCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    if (device == HOOK_KEYBOARD)
        return (stroke.key.key_flags & KEY_RELEASED) && key_held(capture.taken, stroke.key);
    return (stroke.mouse.button_flags & LEFT_BUTTON_RELEASE) && capture.taken.left_button;
}

// Holds the stroke for the program when the device's filter diverts it and
// the queue has room; false means the event goes on to the system.
bool divert(WindowsCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    // Taken from an elevated window, a stroke could not be injected back;
    // the release of a press the program holds still goes to it, or the
    // program would hold it on for good (Caps Lock acting as Ctrl after).
    if (capture.foreground_out_of_reach && !releases_taken(capture, device, stroke))
        return false;
    if (!hold_or_pass_waking(*capture.hold, device, stroke))
        return false;
    if (device == HOOK_KEYBOARD)
        note_held_key(capture.taken, stroke.key);
    else
        note_held_button(capture.taken, stroke.mouse.button_flags);
    return true;
}

POINT clamped_to_screen(const WindowsCapture &capture, POINT point)
{
    const RECT &screen = capture.screen;
    if (screen.right <= screen.left || screen.bottom <= screen.top)
        return point; // no screen size known: nothing to hold it to
    if (point.x < screen.left)
        point.x = screen.left;
    if (point.x >= screen.right)
        point.x = screen.right - 1;
    if (point.y < screen.top)
        point.y = screen.top;
    if (point.y >= screen.bottom)
        point.y = screen.bottom - 1;
    return point;
}

// Whether the event is the display server's echo of a cursor placement of
// the library's; the user's movement is measured from the latest placement.
bool echo_of_placement(WindowsCapture &capture, WPARAM message, const MSLLHOOKSTRUCT &event, POINT point)
{
    if (!capture.under_wine)
        return false;
    EnterCriticalSection(&capture.placement_lock);
    bool echo = message == WM_MOUSEMOVE && event.dwExtraInfo != STROVEN_INJECTION_TAG &&
                take_echo(capture.placements, point.x, point.y, event.time);
    int32_t x = 0, y = 0;
    if (take_latest_placement(capture.placements, x, y))
        capture.cursor = {x, y};
    LeaveCriticalSection(&capture.placement_lock);
    return echo;
}

// Whether the key is the one that completed the panic chord, still withheld:
// its autorepeat and its release reach no one either (a bare Enter could
// submit a form). Its release ends the withholding.
bool withheld_chord_key(WindowsCapture &capture, const KeyStroke &key)
{
    if (!capture.withholding_chord_key || key.scan_code != capture.chord_key.scan_code ||
        ((key.key_flags ^ capture.chord_key.key_flags) & KEY_EXTENDED) != 0)
        return false;
    if (key.key_flags & KEY_RELEASED)
        capture.withholding_chord_key = false;
    return true;
}

// A device's event: notes what it holds down or lets go, and diverts it.
// Under one lock with the end of the hold, so that close knows which
// releases the system still gets from the devices: a release noted here
// either reaches the program before the end or the system after it.
bool note_and_divert(WindowsCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    EnterCriticalSection(&capture.devices_down_lock);
    if (device == HOOK_KEYBOARD) {
        note_held_key(capture.devices_down, stroke.key);
        // Seen before any filter or program: the way out of a capture gone
        // wrong works whatever they make of these keys. Ended, the hold
        // passes every event until the hooks come off, but for the key
        // whose press completed the chord.
        bool completes = panic_chord_completed(capture.panic, stroke.key);
        if (completes && !capture.ended_by_panic) {
            end_at_panic_chord_locked(capture, true);
            capture.withholding_chord_key = true;
            capture.chord_key = stroke.key;
        }
        if (completes || withheld_chord_key(capture, stroke.key)) {
            LeaveCriticalSection(&capture.devices_down_lock);
            return true;
        }
    } else
        note_held_button(capture.devices_down, stroke.mouse.button_flags);
    bool diverted = divert(capture, device, stroke);
    LeaveCriticalSection(&capture.devices_down_lock);
    return diverted;
}

} // namespace

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data)
{
    WindowsCapture *capture = active_capture.load();
    if (code == HC_ACTION && capture != nullptr) {
        const KBDLLHOOKSTRUCT &event = *reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        StrokeBuffer stroke;
        std::memset(&stroke, 0, sizeof stroke);
        if (key_stroke_from_hook({event.scanCode, event.flags, event.dwExtraInfo}, stroke.key)) {
            // Before the program can pass the key on: it goes out with this code.
            note_seen_virtual_key(capture->virtual_keys, stroke.key.scan_code,
                                  (stroke.key.key_flags & KEY_EXTENDED) != 0, static_cast<uint8_t>(event.vkCode));
            if (note_and_divert(*capture, HOOK_KEYBOARD, stroke))
                return 1;
        }
    }
    // Later hooks, in this process or another, see the event only through this call.
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data)
{
    WindowsCapture *capture = active_capture.load();
    if (code == HC_ACTION && capture != nullptr) {
        const MSLLHOOKSTRUCT &event = *reinterpret_cast<const MSLLHOOKSTRUCT *>(data);
        ScreenPoint seen = to_process_point({event.pt.x, event.pt.y}, capture->scale);
        POINT point = {seen.x, seen.y};
        // Swallowed: a late echo passed on would pull the cursor back.
        if (echo_of_placement(*capture, message, event, point))
            return 1;
        uint16_t buttons = 0;
        bool stroke_kind = true;
        if (message == WM_LBUTTONDOWN)
            buttons = LEFT_BUTTON_PRESS;
        else if (message == WM_LBUTTONUP)
            buttons = LEFT_BUTTON_RELEASE;
        else if (message != WM_MOUSEMOVE)
            stroke_kind = false; // other buttons and wheels have no stroke: they pass
        if (stroke_kind && event.dwExtraInfo != STROVEN_INJECTION_TAG) {
            StrokeBuffer stroke;
            std::memset(&stroke, 0, sizeof stroke);
            stroke.mouse.button_flags = buttons;
            stroke.mouse.x = point.x - capture->cursor.x;
            stroke.mouse.y = point.y - capture->cursor.y;
            // A swallowed event leaves the cursor where it was.
            if (note_and_divert(*capture, HOOK_MOUSE, stroke))
                return 1;
        }
        // The hook's point of a relative move may lie off the screen; the
        // system then holds the cursor at the edge.
        capture->cursor = clamped_to_screen(*capture, point);
        if (message == WM_MOUSEMOVE && event.dwExtraInfo == STROVEN_INJECTION_TAG)
            capture->own_moves_seen.fetch_add(1);
    }
    return CallNextHookEx(nullptr, code, message, data);
}
