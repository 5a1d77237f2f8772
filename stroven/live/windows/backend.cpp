// Live capture on a Windows desktop: a thread of the library's own installs
// low-level keyboard and mouse hooks and pumps their messages. A hook never
// waits for the program: it queues a diverted event as a stroke and swallows
// it, and passes every other event on at once. Strokes sent go out through
// SendInput, tagged so that the hooks let them pass.

#include "core/live_backend.h"

#include "live/windows/cursor_placements.h"
#include "core/devices.h"
#include "live/windows/dpi_points.h"
#include "live/windows/foreground_reach.h"
#include "live/windows/held_keys.h"
#include "live/windows/hook_events.h"
#include "live/injection_tag.h"
#include "live/stroke_hold.h"
#include "live/windows/virtual_keys.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// How long close waits for the hook thread before it gives up on it.
const DWORD HOOK_THREAD_EXIT_MS = 5000;
// Inputs handed to one SendInput call; longer sends go out in several.
const unsigned int INPUTS_PER_CALL = 32;

const wchar_t WINDOW_CLASS[] = L"stroven live capture";

// The hooks see no device identity: every keyboard stroke comes from
// keyboard 1 and every mouse stroke from mouse 11.
const DeviceId LIVE_KEYBOARD = FIRST_KEYBOARD;
const DeviceId LIVE_MOUSE = FIRST_MOUSE;

static_assert(HOOK_KEY_EXTENDED == LLKHF_EXTENDED && HOOK_KEY_UP == LLKHF_UP, "the hook flags as the system sets them");

struct LiveCapture {
    StrokeHold *hold;       // the strokes held for the program
    HANDLE started;         // set by the hook thread once its hooks are in place, or failed
    HANDLE thread;
    DWORD thread_id;
    bool hooked;
    // Where the library last put or saw the cursor, from the hooks' own
    // points: the system's cursor position can lag behind injected moves.
    // Used only on the hook thread, as is the screen rectangle that holds it.
    POINT cursor;
    RECT screen;
    ScreenScale scale; // hook points to this process's coordinates
    // The virtual-key codes that go with the scan codes sent.
    VirtualKeyTable virtual_keys;
    // Under Wine the library places the cursor for absolute moves itself,
    // and the hooks tell the echoes of those placements.
    bool under_wine;
    CRITICAL_SECTION placement_lock; // guards placements: the program's thread notes, the hooks take
    CursorPlacements placements;
    // What the program's sends hold down (used on the program's thread only).
    HeldKeys held;
    // The foreground window belongs to a process our input cannot reach
    // (an elevated one): the hooks pass everything. Hook thread only.
    long own_integrity;
    bool foreground_out_of_reach;
    // The presses the hooks took and the program holds (hook thread only):
    // their releases go to the program even then.
    HeldKeys taken;
};

// The one live capture of this process, for the hook procedures, which get
// no argument of their own.
std::atomic<LiveCapture *> active_capture{nullptr};

void end_capture(LiveCapture &capture)
{
    end_hold(*capture.hold);
}

// Whether the stroke releases a key or button whose press the hooks took.
bool releases_taken(const LiveCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    if (device == LIVE_KEYBOARD)
        return (stroke.key.key_flags & KEY_RELEASED) && key_held(capture.taken, stroke.key);
    return (stroke.mouse.button_flags & LEFT_BUTTON_RELEASE) && capture.taken.left_button;
}

// Holds the stroke for the program when the device's filter diverts it and
// the queue has room; false means the event goes on to the system.
bool divert(LiveCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    // Taken from an elevated window, a stroke could not be injected back;
    // the release of a press the program holds still goes to it, or the
    // program would hold it on for good (Caps Lock acting as Ctrl after).
    if (capture.foreground_out_of_reach && !releases_taken(capture, device, stroke))
        return false;
    if (!hold_or_pass(*capture.hold, device, stroke))
        return false;
    if (device == LIVE_KEYBOARD)
        note_key_sent(capture.taken, stroke.key);
    else
        note_buttons_sent(capture.taken, stroke.mouse.button_flags);
    return true;
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data)
{
    LiveCapture *capture = active_capture.load();
    if (code == HC_ACTION && capture != nullptr) {
        const KBDLLHOOKSTRUCT &event = *reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        StrokeBuffer stroke;
        std::memset(&stroke, 0, sizeof stroke);
        if (key_stroke_from_hook({event.scanCode, event.flags, event.dwExtraInfo}, stroke.key)) {
            // Before the program can pass the key on: it goes out with this code.
            note_seen_virtual_key(capture->virtual_keys, stroke.key.scan_code,
                                  (stroke.key.key_flags & KEY_EXTENDED) != 0, static_cast<uint8_t>(event.vkCode));
            if (divert(*capture, LIVE_KEYBOARD, stroke))
                return 1;
        }
    }
    // Later hooks, in this process or another, see the event only through this call.
    return CallNextHookEx(nullptr, code, message, data);
}

void note_screen(LiveCapture &capture)
{
    capture.scale = current_screen_scale();
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    capture.screen = {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

POINT clamped_to_screen(const LiveCapture &capture, POINT point)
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
bool echo_of_placement(LiveCapture &capture, WPARAM message, const MSLLHOOKSTRUCT &event, POINT point)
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

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data)
{
    LiveCapture *capture = active_capture.load();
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
            if (divert(*capture, LIVE_MOUSE, stroke))
                return 1;
        }
        // The hook's point of a relative move may lie off the screen; the
        // system then holds the cursor at the edge.
        capture->cursor = clamped_to_screen(*capture, point);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// The capture's hidden window: closing it (as taskkill does) or the end of
// the session ends the capture in order, so the program leaves its loop,
// destroys the context and the hooks come off.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    LiveCapture *capture = active_capture.load();
    switch (message) {
    case WM_CLOSE:
        if (capture != nullptr)
            end_capture(*capture);
        return 0;
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE: // the scaling may have changed
        if (capture != nullptr)
            note_screen(*capture);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wparam && capture != nullptr)
            end_capture(*capture);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void note_foreground(LiveCapture &capture, HWND window)
{
    DWORD process = 0;
    if (window != nullptr)
        GetWindowThreadProcessId(window, &process);
    capture.foreground_out_of_reach =
        foreground_out_of_reach(GetCurrentProcessId(), capture.own_integrity, process, process_integrity);
}

void CALLBACK foreground_changed(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD)
{
    LiveCapture *capture = active_capture.load();
    if (capture != nullptr)
        note_foreground(*capture, window);
}

HMODULE library_module()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&keyboard_hook), &module);
    return module;
}

HWND create_capture_window(HMODULE module)
{
    WNDCLASSW window_class;
    std::memset(&window_class, 0, sizeof window_class);
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = WINDOW_CLASS;
    RegisterClassW(&window_class); // fails harmlessly when a former context registered it
    return CreateWindowExW(0, WINDOW_CLASS, L"stroven", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           module, nullptr);
}

DWORD WINAPI hook_thread(void *argument)
{
    LiveCapture &capture = *static_cast<LiveCapture *>(argument);
    MSG message;
    // The thread's message queue must exist before close can post to it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    // A hook that answers late is skipped by the system: never fall behind the program.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    note_screen(capture);
    // Where the system reports the cursor and where it moves it from can
    // differ (under Wine, until the cursor first moves): putting the cursor
    // where it is reported makes both agree with the library's record.
    GetCursorPos(&capture.cursor);
    SetCursorPos(capture.cursor.x, capture.cursor.y);

    HMODULE module = library_module();
    HWND window = create_capture_window(module);
    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, module, 0);
    HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, module, 0);
    // Called on this thread, from its message loop, as the hooks are.
    capture.own_integrity = process_integrity(GetCurrentProcessId());
    note_foreground(capture, GetForegroundWindow());
    HWINEVENTHOOK foreground = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                               foreground_changed, 0, 0, WINEVENT_OUTOFCONTEXT);
    capture.hooked = keyboard != nullptr && mouse != nullptr;
    SetEvent(capture.started);

    if (capture.hooked) {
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Always unhook before the thread ends: a hook thread that ends with its
    // hooks in place can stop the desktop's other low-level hooks as well.
    if (keyboard != nullptr)
        UnhookWindowsHookEx(keyboard);
    if (mouse != nullptr)
        UnhookWindowsHookEx(mouse);
    if (foreground != nullptr)
        UnhookWinEvent(foreground);
    if (window != nullptr)
        DestroyWindow(window);
    return 0;
}

void free_capture(LiveCapture *capture)
{
    if (capture->hold != nullptr)
        close_hold(capture->hold);
    if (capture->started != nullptr)
        CloseHandle(capture->started);
    if (capture->thread != nullptr)
        CloseHandle(capture->thread);
    DeleteCriticalSection(&capture->placement_lock);
    delete capture;
}

uint8_t layout_virtual_key(uint16_t scan_code)
{
    return static_cast<uint8_t>(MapVirtualKeyW(scan_code, MAPVK_VSC_TO_VK_EX));
}

void *open_live(const DeviceMasks &masks)
{
    LiveCapture *capture = new (std::nothrow) LiveCapture;
    if (capture == nullptr)
        return nullptr;
    // One live capture per process: the hooks have a single capture to serve.
    LiveCapture *none = nullptr;
    if (!active_capture.compare_exchange_strong(none, capture)) {
        delete capture;
        return nullptr;
    }
    capture->hold = open_hold(masks);
    InitializeCriticalSection(&capture->placement_lock);
    capture->hooked = false;
    capture->cursor = {0, 0};
    capture->screen = {0, 0, 0, 0};
    capture->scale = {0, 0, 0, 0};
    capture->own_integrity = INTEGRITY_UNKNOWN;
    capture->foreground_out_of_reach = false;
    // The layout of the program's thread when it starts the capture.
    fill_virtual_key_table(capture->virtual_keys, layout_virtual_key);
    capture->under_wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    clear_placements(capture->placements);
    clear_held_keys(capture->held);
    clear_held_keys(capture->taken);
    capture->thread = nullptr;
    capture->started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (capture->hold != nullptr && capture->started != nullptr)
        capture->thread = CreateThread(nullptr, 0, hook_thread, capture, 0, &capture->thread_id);
    if (capture->thread != nullptr)
        WaitForSingleObject(capture->started, INFINITE);
    if (!capture->hooked) {
        // Without its thread the capture never reached the hooks: say which failed.
        std::fputs(capture->thread != nullptr ? "stroven: cannot install the keyboard and mouse hooks\n"
                                              : "stroven: cannot start the live capture's thread\n",
                   stderr);
        if (capture->thread != nullptr)
            WaitForSingleObject(capture->thread, HOOK_THREAD_EXIT_MS);
        active_capture.store(nullptr);
        free_capture(capture);
        return nullptr;
    }
    return capture;
}

void note_filter(void *, uint32_t, uint16_t)
{
    // The hooks read the masks themselves at every event.
}

DeviceId wait_live(void *state)
{
    return wait_for_held_stroke(*static_cast<LiveCapture *>(state)->hold);
}

int receive_live(void *state, DeviceId device, StrokeBuffer &stroke)
{
    return receive_held_stroke(*static_cast<LiveCapture *>(state)->hold, device, stroke);
}

// Sent by scan code, as a device would; the virtual-key code goes with it
// for systems that take the key from it (Wine does).
INPUT key_input(const LiveCapture &capture, const KeyStroke &key)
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

// Hands the inputs gathered to the system and notes what those that went
// out hold down.
unsigned int flush_inputs(LiveCapture &capture, INPUT *inputs, unsigned int &pending)
{
    unsigned int sent = pending == 0 ? 0 : SendInput(pending, inputs, sizeof(INPUT));
    for (unsigned int i = 0; i < sent; ++i) {
        const INPUT &input = inputs[i];
        if (input.type == INPUT_KEYBOARD) {
            KeyStroke key = {input.ki.wScan, 0, 0};
            if (input.ki.dwFlags & KEYEVENTF_EXTENDEDKEY)
                key.key_flags |= KEY_EXTENDED;
            if (input.ki.dwFlags & KEYEVENTF_KEYUP)
                key.key_flags |= KEY_RELEASED;
            note_key_sent(capture.held, key);
        } else {
            note_buttons_sent(capture.held, static_cast<uint16_t>(
                ((input.mi.dwFlags & MOUSEEVENTF_LEFTDOWN) ? LEFT_BUTTON_PRESS : 0) |
                ((input.mi.dwFlags & MOUSEEVENTF_LEFTUP) ? LEFT_BUTTON_RELEASE : 0)));
        }
    }
    pending = 0;
    return sent;
}

// Under Wine an absolute move sent while a low-level mouse hook is installed
// leaves the cursor where it was: the library puts it there itself and
// notes the placement, so that the hooks know its echo.
void place_cursor(LiveCapture &capture, const MouseStroke &mouse)
{
    int32_t x = absolute_to_pixel(mouse.x, GetSystemMetrics(SM_CXSCREEN));
    int32_t y = absolute_to_pixel(mouse.y, GetSystemMetrics(SM_CYSCREEN));
    EnterCriticalSection(&capture.placement_lock);
    note_placement(capture.placements, x, y, GetTickCount());
    LeaveCriticalSection(&capture.placement_lock);
    SetCursorPos(x, y);
}

int send_live(void *state, DeviceId device, const void *strokes, unsigned int count)
{
    LiveCapture &capture = *static_cast<LiveCapture *>(state);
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
                sent += flush_inputs(capture, inputs, pending); // in order with what went before
                place_cursor(capture, record.mouse);
                record.mouse.move_flags = 0; // the button change, if any, goes on as input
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

// Lets go of every key, and the left button, that the program's sends left
// pressed: ending a program must not leave its Ctrl down in the system.
void release_held(LiveCapture &capture)
{
    KeyStroke releases[HELD_KEYS_MAX];
    std::size_t count = take_key_releases(capture.held, releases);
    INPUT inputs[INPUTS_PER_CALL];
    unsigned int pending = 0;
    for (std::size_t i = 0; i < count; ++i) {
        inputs[pending++] = key_input(capture, releases[i]);
        if (pending == INPUTS_PER_CALL)
            flush_inputs(capture, inputs, pending);
    }
    if (capture.held.left_button) {
        MouseStroke release;
        std::memset(&release, 0, sizeof release);
        release.button_flags = LEFT_BUTTON_RELEASE;
        inputs[pending++] = mouse_input(release);
    }
    flush_inputs(capture, inputs, pending);
}

void close_live(void *state)
{
    LiveCapture *capture = static_cast<LiveCapture *>(state);
    release_held(*capture);
    end_capture(*capture);
    PostThreadMessageW(capture->thread_id, WM_QUIT, 0, 0);
    if (WaitForSingleObject(capture->thread, HOOK_THREAD_EXIT_MS) != WAIT_OBJECT_0) {
        // The hooks may still run and read the capture: keep it alive.
        std::fputs("stroven: the hook thread did not end\n", stderr);
        return;
    }
    active_capture.store(nullptr);
    free_capture(capture); // drops whatever is still queued
}

} // namespace

const Backend LIVE_BACKEND = {open_live, note_filter, wait_live, receive_live, send_live, close_live};
