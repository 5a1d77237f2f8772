// stuck_capture: a program that stops taking strokes. It diverts every
// keyboard stroke and mouse movement, waits until strokes are there, and then
// never receives one; it ends when the capture ends (its window closed, or
// SIGTERM on Linux), or after two minutes, destroying the context in order
// either way.

#include "core/pause.h"
#include "stroven.h"

#include <chrono>

namespace {
const auto LIFETIME = std::chrono::minutes(2);
const unsigned int POLL_MS = 50;
}

int main()
{
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, FILTER_ALL);
    stroven_set_filter(context, stroven_is_mouse, FILTER_MOUSE_MOVE);
    auto start = std::chrono::steady_clock::now();
    while (stroven_wait(context) != 0 && std::chrono::steady_clock::now() - start < LIFETIME)
        pause_milliseconds(POLL_MS);
    stroven_destroy_context(context);
    return 0;
}
