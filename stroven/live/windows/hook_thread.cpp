#include "live/windows/hook_thread.h"

#include "capture_window.h"
#include "live/windows/capture.h"
#include "live/windows/foreground_reach.h"
#include "live/windows/hold_wake.h"
#include "live/windows/hooks.h"
#include "live/windows/panic_end.h"

#include <cstring>

namespace {

// The screen's scaling and extent, which the hooks' points are read against.
void note_screen(WindowsCapture &capture)
{
    capture.scale = current_screen_scale();
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    capture.screen = {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// The capture's hidden window: closing it (as taskkill does) or the end of
// the session ends the capture in order, so the program leaves its loop,
// destroys the context and the hooks come off.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowsCapture *capture = active_capture.load();
    if (capture != nullptr && (message == PANIC_SEEN_MESSAGE || message == RELEASE_SENDS_MESSAGE ||
                               (message == capture->panic_message && message != 0))) {
        handle_panic_message(*capture, message);
        return 0;
    }
    switch (message) {
    case WM_CLOSE:
        if (capture != nullptr)
            end_hold_waking(*capture->hold);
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
            end_hold_waking(*capture->hold);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void note_foreground(WindowsCapture &capture, HWND window)
{
    DWORD process = 0;
    if (window != nullptr)
        GetWindowThreadProcessId(window, &process);
    capture.foreground_out_of_reach =
        foreground_out_of_reach(GetCurrentProcessId(), capture.own_integrity, process, process_integrity);
}

void CALLBACK foreground_changed(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD)
{
    WindowsCapture *capture = active_capture.load();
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
    window_class.lpszClassName = CAPTURE_WINDOW_CLASS;
    RegisterClassW(&window_class); // fails harmlessly when a former context registered it
    return CreateWindowExW(0, CAPTURE_WINDOW_CLASS, L"stroven", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           module, nullptr);
}

} // namespace

DWORD WINAPI hook_thread(void *argument)
{
    WindowsCapture &capture = *static_cast<WindowsCapture *>(argument);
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
    capture.window = window; // before the hooks: they post to it
    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, module, 0);
    if (keyboard == nullptr)
        note_start_failure(capture, "cannot install the low-level keyboard hook");
    HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, module, 0);
    if (mouse == nullptr)
        note_start_failure(capture, "cannot install the low-level mouse hook");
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
