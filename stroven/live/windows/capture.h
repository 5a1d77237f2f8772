#ifndef STROVEN_WINDOWS_CAPTURE_H
#define STROVEN_WINDOWS_CAPTURE_H

// The Windows live capture's state, shared by its hooks (hooks.cpp), their
// thread (hook_thread.cpp), its sends (send.cpp) and the backend's table
// (backend.cpp). The hooks get no argument of their own: they find the
// capture through active_capture.

#include "stroven.h"

#include "live/panic_chord.h"
#include "live/windows/cursor_placements.h"
#include "live/windows/dpi_points.h"
#include "live/windows/held_keys.h"
#include "live/windows/virtual_keys.h"

#include <windows.h>

#include <atomic>

struct StrokeHold;

// The hooks see no device identity: every keyboard stroke comes from
// keyboard 1 and every mouse stroke from mouse 11.
const DeviceId HOOK_KEYBOARD = FIRST_KEYBOARD;
const DeviceId HOOK_MOUSE = FIRST_MOUSE;

struct WindowsCapture {
    StrokeHold *hold;       // the strokes held for the program
    HWND window;            // the hidden window of the capture (hook_thread.cpp), made before the hooks
    UINT panic_message;     // PANIC_CHORD_MESSAGE, registered
    HANDLE started;         // set by the hook thread once its hooks are in place, or failed
    HANDLE thread;
    DWORD thread_id;
    bool hooked;
    // What stopped the capture from starting, and the system's error then.
    const char *start_failure;
    DWORD start_error;
    // Where the library last put or saw the cursor, from the hooks' own
    // points: the system's cursor position can lag behind injected moves.
    // Used only on the hook thread, as is the screen rectangle that holds it.
    POINT cursor;
    RECT screen;
    ScreenScale scale; // hook points to this process's coordinates
    // The virtual-key codes that go with the scan codes sent.
    VirtualKeyTable virtual_keys;
    // Under Wine the library also places the cursor for absolute moves
    // itself, and the hooks tell the echoes of those placements.
    bool under_wine;
    CRITICAL_SECTION placement_lock; // guards placements: the program's thread notes, the hooks take
    CursorPlacements placements;
    // Our own absolute moves the mouse hook has seen: under Wine a move is
    // placed only once the hooks have taken it, or Wine, handling it late,
    // would set the cursor back to where it pointed.
    std::atomic<unsigned long> own_moves_seen;
    // What the program's sends hold down. Guarded by send_lock, which each
    // SendInput of the program's is made under: the panic chord ends the
    // sends (sends_ended) and releases what they hold from the hook thread,
    // while the program may be sending.
    CRITICAL_SECTION send_lock;
    std::atomic<bool> sends_ended;
    HeldKeys held;
    // What the devices hold down, from the hooks' events of them (never our
    // own injections): ending the capture leaves those keys to their own
    // release. The hooks note, close reads, under the lock.
    CRITICAL_SECTION devices_down_lock;
    HeldKeys devices_down;
    // Backspace, Esc and Enter held together on the keyboard (the devices'
    // events only) end the capture; the hooks note it under the same lock.
    // So does the message of another capture that saw it (panic_end.h).
    PanicChord panic;
    bool ended_by_panic;
    // The key whose press completed the chord here, withheld until its
    // release: its autorepeat and release reach no one either.
    bool withholding_chord_key;
    KeyStroke chord_key;
    // The foreground window belongs to a process our input cannot reach
    // (an elevated one): the hooks pass everything. Hook thread only.
    long own_integrity;
    bool foreground_out_of_reach;
    // The presses the hooks took and the program holds (hook thread only):
    // their releases go to the program even then.
    HeldKeys taken;
};

// Notes the step that failed as the capture started, with the system's
// last error (the first failure counts).
inline void note_start_failure(WindowsCapture &capture, const char *what)
{
    if (capture.start_failure != nullptr)
        return;
    capture.start_failure = what;
    capture.start_error = GetLastError();
}

// The one live capture of this process (one at a time: the hooks have a
// single capture to serve); null while none runs.
extern std::atomic<WindowsCapture *> active_capture;

#endif
