// stuck_capture: a program that stops taking strokes. It diverts every
// keyboard stroke and mouse movement, waits until strokes are there, and then
// never receives one; it ends when the capture ends (its window closed), or
// after two minutes, destroying the context in order either way.

#include "stroven.h"

#include <windows.h>

namespace {
const DWORD LIFETIME_MS = 120000;
const DWORD POLL_MS = 50;
}

int main()
{
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, FILTER_ALL);
    stroven_set_filter(context, stroven_is_mouse, FILTER_MOUSE_MOVE);
    DWORD start = GetTickCount();
    while (stroven_wait(context) != 0 && GetTickCount() - start < LIFETIME_MS)
        Sleep(POLL_MS);
    stroven_destroy_context(context);
    return 0;
}
