#include "live/windows/panic_end.h"

#include "capture_window.h"
#include "live/windows/hold_wake.h"
#include "live/windows/send.h"

namespace {

void tell_other_captures(const WindowsCapture &capture)
{
    HWND other = nullptr;
    while ((other = FindWindowExW(nullptr, other, CAPTURE_WINDOW_CLASS, nullptr)) != nullptr) {
        if (other != capture.window)
            PostMessageW(other, capture.panic_message, 0, 0);
    }
}

// Lets go of what the sends hold, once no send is under way. A send may be
// waiting for this very thread's hooks (under Wine SendInput waits for the
// low-level hooks to take its input): never block on it, try again after
// the hooks have run.
void release_sends(WindowsCapture &capture)
{
    if (!TryEnterCriticalSection(&capture.send_lock)) {
        Sleep(1);
        PostMessageW(capture.window, RELEASE_SENDS_MESSAGE, 0, 0);
        return;
    }
    EnterCriticalSection(&capture.devices_down_lock);
    HeldKeys devices_down = capture.devices_down;
    LeaveCriticalSection(&capture.devices_down_lock);
    release_held_locked(capture, devices_down);
    LeaveCriticalSection(&capture.send_lock);
}

} // namespace

void end_at_panic_chord_locked(WindowsCapture &capture, bool seen_here)
{
    if (capture.ended_by_panic)
        return;
    capture.ended_by_panic = true;
    capture.sends_ended.store(true);
    // Posted before the hold ends, so that it comes before the WM_QUIT of
    // the program's destroy.
    PostMessageW(capture.window, seen_here ? PANIC_SEEN_MESSAGE : RELEASE_SENDS_MESSAGE, 0, 0);
    end_hold_waking(*capture.hold);
}

void handle_panic_message(WindowsCapture &capture, UINT message)
{
    if (message == capture.panic_message) { // another capture saw the chord
        EnterCriticalSection(&capture.devices_down_lock);
        end_at_panic_chord_locked(capture, false);
        LeaveCriticalSection(&capture.devices_down_lock);
        return; // its RELEASE_SENDS_MESSAGE follows
    }
    if (message == PANIC_SEEN_MESSAGE)
        tell_other_captures(capture);
    release_sends(capture);
}
