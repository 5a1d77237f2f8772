// Live capture on a Windows desktop: a thread of the library's own installs
// low-level keyboard and mouse hooks and pumps their messages (hook_thread.cpp,
// hooks.cpp); strokes sent go out through SendInput (send.cpp). This file
// starts and ends the capture and fills the backend's table.

#include "core/live_backend.h"

#include "capture_window.h"
#include "live/panic_chord.h"
#include "live/windows/capture.h"
#include "live/windows/foreground_reach.h"
#include "live/windows/hold_wake.h"
#include "live/windows/hook_thread.h"
#include "live/windows/send.h"

#include <cstdio>
#include <new>

std::atomic<WindowsCapture *> active_capture{nullptr};

namespace {

// How long close waits for the hook thread before it gives up on it.
const DWORD HOOK_THREAD_EXIT_MS = 5000;
// How long close keeps the hooks for the release of the key that completed
// the panic chord; its autorepeat would reach the system without them.
const DWORD CHORD_KEY_RELEASE_MS = 5000;

bool chord_key_withheld(WindowsCapture &capture)
{
    EnterCriticalSection(&capture.devices_down_lock);
    bool withheld = capture.withholding_chord_key;
    LeaveCriticalSection(&capture.devices_down_lock);
    return withheld;
}

void free_capture(WindowsCapture *capture)
{
    if (capture->hold != nullptr)
        close_hold(capture->hold);
    if (capture->started != nullptr)
        CloseHandle(capture->started);
    if (capture->thread != nullptr)
        CloseHandle(capture->thread);
    DeleteCriticalSection(&capture->placement_lock);
    DeleteCriticalSection(&capture->devices_down_lock);
    DeleteCriticalSection(&capture->send_lock);
    delete capture;
}

uint8_t layout_virtual_key(uint16_t scan_code)
{
    return static_cast<uint8_t>(MapVirtualKeyW(scan_code, MAPVK_VSC_TO_VK_EX));
}

void *open_live(const DeviceMasks &masks)
{
    WindowsCapture *capture = new (std::nothrow) WindowsCapture;
    if (capture == nullptr)
        return nullptr;
    // One live capture per process: the hooks have a single capture to serve.
    WindowsCapture *none = nullptr;
    if (!active_capture.compare_exchange_strong(none, capture)) {
        delete capture;
        std::fputs("stroven: a live capture runs in this process already; one at a time\n", stderr);
        return nullptr;
    }
    capture->hold = open_hold(masks);
    InitializeCriticalSection(&capture->placement_lock);
    InitializeCriticalSection(&capture->devices_down_lock);
    InitializeCriticalSection(&capture->send_lock);
    capture->sends_ended.store(false);
    capture->window = nullptr;
    capture->panic_message = RegisterWindowMessageW(PANIC_CHORD_MESSAGE);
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
    capture->own_moves_seen.store(0);
    clear_held_keys(capture->held);
    clear_held_keys(capture->devices_down);
    clear_panic_chord(capture->panic);
    capture->ended_by_panic = false;
    capture->withholding_chord_key = false;
    capture->chord_key = {0, 0, 0};
    clear_held_keys(capture->taken);
    capture->thread = nullptr;
    capture->start_failure = nullptr;
    capture->start_error = 0;
    capture->started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (capture->hold == nullptr)
        note_start_failure(*capture, "cannot set up the live capture's queue");
    else if (capture->started == nullptr)
        note_start_failure(*capture, "cannot create the event the live capture starts on");
    else if ((capture->thread = CreateThread(nullptr, 0, hook_thread, capture, 0, &capture->thread_id)) == nullptr)
        note_start_failure(*capture, "cannot start the live capture's thread");
    if (capture->thread != nullptr)
        WaitForSingleObject(capture->started, INFINITE);
    if (!capture->hooked) {
        if (capture->start_error != 0)
            std::fprintf(stderr, "stroven: %s (Windows error %lu)\n", capture->start_failure,
                         static_cast<unsigned long>(capture->start_error));
        else
            std::fprintf(stderr, "stroven: %s\n", capture->start_failure);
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
    return sleep_until_stroke_held(*static_cast<WindowsCapture *>(state)->hold);
}

int receive_live(void *state, DeviceId device, StrokeBuffer &stroke)
{
    return receive_held_stroke(*static_cast<WindowsCapture *>(state)->hold, device, stroke);
}

void close_live(void *state)
{
    WindowsCapture *capture = static_cast<WindowsCapture *>(state);
    // The hold ends and what the devices hold down is read at once: from
    // now on a device's release reaches the system by itself.
    EnterCriticalSection(&capture->devices_down_lock);
    end_hold_waking(*capture->hold);
    HeldKeys devices_down = capture->devices_down;
    bool ended_by_panic = capture->ended_by_panic;
    LeaveCriticalSection(&capture->devices_down_lock);
    if (ended_by_panic)
        std::fputs(PANIC_CHORD_NOTICE, stderr);
    EnterCriticalSection(&capture->send_lock);
    release_held_locked(*capture, devices_down); // none left when the chord released them already
    LeaveCriticalSection(&capture->send_lock);
    // The key that completed the chord is still held: the hooks stay, and
    // withhold its autorepeat, until the user lets go of it.
    DWORD start = GetTickCount();
    while (chord_key_withheld(*capture) && GetTickCount() - start < CHORD_KEY_RELEASE_MS)
        Sleep(10);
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
