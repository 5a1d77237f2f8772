// stuck_capture: a program that stops taking strokes. It diverts every
// keyboard stroke and mouse movement, waits until strokes are there, and then
// never receives one; it ends when the capture ends (its window closed, or
// SIGTERM on Linux), or after two minutes, destroying the context in order
// either way.
//   stuck_capture [MS]
// with MS, it is only late: MS milliseconds after the first stroke came it
// takes the strokes after all and sends each on unchanged, a millisecond
// apart (so that a reader of what reaches the system keeps up with the
// queue's worth at once), until the capture ends.

#include "core/pause.h"
#include "stroven.h"

#include <chrono>
#include <cstdlib>

namespace {
const auto LIFETIME = std::chrono::minutes(2);
const unsigned int POLL_MS = 50;

void pass_everything(CaptureContext context)
{
    StrokeBuffer stroke;
    for (;;) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            return;
        stroven_send(context, device, &stroke, 1);
        pause_milliseconds(1);
    }
}
} // namespace

int main(int argc, char **argv)
{
    long late_ms = argc > 1 ? std::atol(argv[1]) : -1;
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, FILTER_ALL);
    stroven_set_filter(context, stroven_is_mouse, FILTER_MOUSE_MOVE);
    auto start = std::chrono::steady_clock::now();
    auto first_stroke = start;
    bool first = true;
    while (stroven_wait(context) != 0 && std::chrono::steady_clock::now() - start < LIFETIME) {
        if (first)
            first_stroke = std::chrono::steady_clock::now();
        first = false;
        if (late_ms >= 0 &&
            std::chrono::steady_clock::now() - first_stroke >= std::chrono::milliseconds(late_ms)) {
            pass_everything(context);
            break;
        }
        pause_milliseconds(POLL_MS);
    }
    stroven_destroy_context(context);
    return 0;
}
