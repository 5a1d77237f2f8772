#include "live/windows/send.h"

#include "core/devices.h"
#include "live/injection_tag.h"
#include "live/windows/capture.h"

#include <cstring>

namespace {

// Inputs handed to one SendInput call; longer sends go out in several.
const unsigned int INPUTS_PER_CALL = 32;
// How long an absolute move under Wine waits for the hooks to take it.
const DWORD OWN_MOVE_WAIT_MS = 50;

// Sent by scan code, as a device would; the virtual-key code goes with it
// for systems that take the key from it (Wine does).
INPUT key_input(const WindowsCapture &capture, const KeyStroke &key)
{
    INPUT input;
    std::memset(&input, 0, sizeof input);
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key_for(capture.virtual_keys, key.scan_code, (key.key_flags & KEY_EXTENDED) != 0);
    input.ki.wScan = key.scan_code;
    input.ki.dwFlags = KEYEVENTF_SCANCODE;
    if (key.key_flags & KEY_EXTENDED)
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    if (key.key_flags & KEY_RELEASED)
        input.ki.dwFlags |= KEYEVENTF_KEYUP;
    input.ki.dwExtraInfo = STROVEN_INJECTION_TAG;
    return input;
}

// Null flags when the record neither moves nor changes the left button.
INPUT mouse_input(const MouseStroke &mouse)
{
    INPUT input;
    std::memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    if (mouse.move_flags & MOVE_ABSOLUTE)
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE; // 0..65535 over the screen
    else if (mouse.x != 0 || mouse.y != 0)
        input.mi.dwFlags = MOUSEEVENTF_MOVE;
    input.mi.dx = mouse.x;
    input.mi.dy = mouse.y;
    if (mouse.button_flags & LEFT_BUTTON_PRESS)
        input.mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    if (mouse.button_flags & LEFT_BUTTON_RELEASE)
        input.mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    input.mi.dwExtraInfo = STROVEN_INJECTION_TAG;
    return input;
}

// With send_lock held: hands the inputs to the system and notes what those
// that went out hold down. `gated`: none goes out once the panic chord has
// ended the sends.
unsigned int hand_over(WindowsCapture &capture, const INPUT *inputs, unsigned int count, bool gated)
{
    bool refused = count == 0 || (gated && capture.sends_ended.load());
    unsigned int sent = refused ? 0 : SendInput(count, const_cast<INPUT *>(inputs), sizeof(INPUT));
    for (unsigned int i = 0; i < sent; ++i) {
        const INPUT &input = inputs[i];
        if (input.type == INPUT_KEYBOARD) {
            KeyStroke key = {input.ki.wScan, 0, 0};
            if (input.ki.dwFlags & KEYEVENTF_EXTENDEDKEY)
                key.key_flags |= KEY_EXTENDED;
            if (input.ki.dwFlags & KEYEVENTF_KEYUP)
                key.key_flags |= KEY_RELEASED;
            note_held_key(capture.held, key);
        } else {
            note_held_button(capture.held, static_cast<uint16_t>(
                ((input.mi.dwFlags & MOUSEEVENTF_LEFTDOWN) ? LEFT_BUTTON_PRESS : 0) |
                ((input.mi.dwFlags & MOUSEEVENTF_LEFTUP) ? LEFT_BUTTON_RELEASE : 0)));
        }
    }
    return sent;
}

// The program's inputs gathered so far go out, unless the sends have ended.
unsigned int flush_inputs(WindowsCapture &capture, INPUT *inputs, unsigned int &pending)
{
    EnterCriticalSection(&capture.send_lock);
    unsigned int sent = hand_over(capture, inputs, pending, true);
    LeaveCriticalSection(&capture.send_lock);
    pending = 0;
    return sent;
}

// A move of the program's alone (no button), unless the sends have ended:
// whether it went out.
bool send_move(WindowsCapture &capture, const INPUT &input)
{
    EnterCriticalSection(&capture.send_lock);
    bool going = !capture.sends_ended.load();
    if (going)
        SendInput(1, const_cast<INPUT *>(&input), sizeof input);
    LeaveCriticalSection(&capture.send_lock);
    return going;
}

// Under Wine an absolute move sent while a low-level mouse hook is installed
// passes the hooks but leaves the display's pointer where it was: the
// library puts the cursor there itself and notes the placement, so that the
// hooks know its echo.
void place_cursor(WindowsCapture &capture, const MouseStroke &mouse)
{
    int32_t x = absolute_to_pixel(mouse.x, GetSystemMetrics(SM_CXSCREEN));
    int32_t y = absolute_to_pixel(mouse.y, GetSystemMetrics(SM_CYSCREEN));
    EnterCriticalSection(&capture.send_lock);
    if (!capture.sends_ended.load()) { // a placement is a send of the program's too
        EnterCriticalSection(&capture.placement_lock);
        note_placement(capture.placements, x, y, GetTickCount());
        LeaveCriticalSection(&capture.placement_lock);
        SetCursorPos(x, y);
    }
    LeaveCriticalSection(&capture.send_lock);
}

// Until the mouse hook has taken our move sent after `seen` of them, for a
// short while at most: a hook that never gets it holds nothing up.
void wait_for_own_move(WindowsCapture &capture, unsigned long seen)
{
    DWORD start = GetTickCount();
    while (capture.own_moves_seen.load() == seen && GetTickCount() - start < OWN_MOVE_WAIT_MS)
        Sleep(0);
}

} // namespace

int send_live(void *state, DeviceId device, const void *strokes, unsigned int count)
{
    WindowsCapture &capture = *static_cast<WindowsCapture *>(state);
    std::size_t size = record_size(device);
    if (size == 0)
        return 0;
    const unsigned char *bytes = static_cast<const unsigned char *>(strokes);
    INPUT inputs[INPUTS_PER_CALL];
    unsigned int pending = 0, sent = 0;
    for (unsigned int i = 0; i < count; ++i) {
        StrokeBuffer record;
        std::memcpy(&record, bytes + i * size, size);
        if (is_keyboard_device(device)) {
            inputs[pending++] = key_input(capture, record.key);
        } else {
            if (capture.under_wine && (record.mouse.move_flags & MOVE_ABSOLUTE)) {
                // The move goes out as on Windows, so that every hook sees it;
                // once the hooks have taken it, the cursor is placed there
                // (Wine leaves the display's pointer where it was). Placed
                // before the hooks take the move, the cursor would be set back
                // by Wine's late handling of it. The button change, if any,
                // goes out after both.
                sent += flush_inputs(capture, inputs, pending); // in order with what went before
                MouseStroke move = record.mouse;
                move.button_flags = 0;
                INPUT input = mouse_input(move);
                unsigned long seen = capture.own_moves_seen.load();
                if (send_move(capture, input)) {
                    wait_for_own_move(capture, seen); // out of the lock: the hooks' thread may take it
                    place_cursor(capture, record.mouse);
                }
                record.mouse.move_flags = 0;
                record.mouse.x = record.mouse.y = 0;
            }
            inputs[pending] = mouse_input(record.mouse);
            if (inputs[pending].mi.dwFlags != 0)
                ++pending;
            else
                ++sent; // nothing (more) to do for the system: counts as delivered
        }
        if (pending == INPUTS_PER_CALL)
            sent += flush_inputs(capture, inputs, pending);
    }
    sent += flush_inputs(capture, inputs, pending);
    return static_cast<int>(sent);
}

void release_held_locked(WindowsCapture &capture, const HeldKeys &devices_down)
{
    KeyStroke releases[HELD_KEYS_MAX];
    std::size_t count = take_key_releases(capture.held, devices_down, releases);
    INPUT inputs[INPUTS_PER_CALL];
    unsigned int pending = 0;
    for (std::size_t i = 0; i < count; ++i) {
        inputs[pending++] = key_input(capture, releases[i]);
        if (pending == INPUTS_PER_CALL) {
            hand_over(capture, inputs, pending, false);
            pending = 0;
        }
    }
    if (take_button_release(capture.held, devices_down)) {
        MouseStroke release;
        std::memset(&release, 0, sizeof release);
        release.button_flags = LEFT_BUTTON_RELEASE;
        inputs[pending++] = mouse_input(release);
    }
    hand_over(capture, inputs, pending, false);
}
