// Stop requests on Windows: the system calls the console control handler on
// a thread of its own. The handler flags the request; if the capture loop
// has not left within a moment (no stroke came to wake it), it closes the
// process's own top-level windows, as taskkill does, which ends a capture
// that keeps such a window in order. A console closed, a log-off or a
// shutdown ends the process once the handler returns: there it waits for the
// context to be destroyed first.
#include "stop_request.h"

#include <windows.h>

#include <cstdio>

namespace {

// Time for the stroke that follows Ctrl+C (the key's release) to wake the
// loop, before the handler closes the capture's windows.
const DWORD WAKE_GRACE_MS = 500;
// The system allows a closing console's handler five seconds.
const DWORD CLOSE_WAIT_MS = 4000;

volatile LONG requests = 0;
HANDLE capture_closed = nullptr;
const char *request_notice = "";

BOOL CALLBACK close_own_window(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId())
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

BOOL WINAPI on_console_control(DWORD event)
{
    bool ending_session = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
                          event == CTRL_SHUTDOWN_EVENT;
    LONG request = InterlockedIncrement(&requests);
    if (request > 1 && !ending_session)
        return FALSE; // the second Ctrl+C: the default handler ends the process
    if (request == 1)
        std::fputs(request_notice, stderr);
    if (capture_closed == nullptr)
        return FALSE;
    if (WaitForSingleObject(capture_closed, WAKE_GRACE_MS) == WAIT_OBJECT_0)
        return TRUE;
    EnumWindows(close_own_window, 0);
    if (ending_session)
        WaitForSingleObject(capture_closed, CLOSE_WAIT_MS);
    return TRUE;
}

} // namespace

void watch_stop_requests(const char *notice)
{
    request_notice = notice;
    capture_closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

bool stop_requested()
{
    return InterlockedCompareExchange(&requests, 0, 0) != 0;
}

void note_capture_closed()
{
    if (capture_closed != nullptr)
        SetEvent(capture_closed);
}
