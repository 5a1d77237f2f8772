#ifndef STROVEN_WINDOWS_HOOK_THREAD_H
#define STROVEN_WINDOWS_HOOK_THREAD_H

// The Windows capture's own thread: it installs the hooks, sets the
// capture's `started` event once they are in place (or failed, `hooked`
// false), and pumps their messages until WM_QUIT, then takes them off.

#include <windows.h>

// `capture` is the WindowsCapture it serves.
DWORD WINAPI hook_thread(void *capture);

#endif
