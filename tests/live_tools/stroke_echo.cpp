// stroke_echo: diverts every keyboard stroke and mouse movement, prints each
// stroke received as a stroke-script line, and sends it on unchanged; ends
// after passing on an Esc press, or when the capture ends. Shows what the
// library makes of live input.
//   stroke_echo [second-context]
// with "second-context" first asks for a second live context, which the
// library refuses, and prints "second context: none" (or "made").

#include "scan_codes.h"
#include "stroke_text.h"
#include "stroven.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    CaptureContext context = stroven_create_context();
    if (argc > 1 && std::strcmp(argv[1], "second-context") == 0) {
        CaptureContext second = stroven_create_context();
        std::printf("second context: %s\n", second == nullptr ? "none" : "made");
        std::fflush(stdout);
        stroven_destroy_context(second);
    }
    stroven_set_filter(context, stroven_is_keyboard, FILTER_KEY_PRESS_RELEASE);
    stroven_set_filter(context, stroven_is_mouse, FILTER_ALL);
    StrokeBuffer stroke;
    for (;;) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            break;
        std::printf("%s\n", format_stroke(device, stroke).c_str());
        std::fflush(stdout);
        stroven_send(context, device, &stroke, 1);
        if (stroven_is_keyboard(device) && stroke.key.scan_code == ESC_SCAN_CODE && stroke.key.key_flags == 0)
            break;
    }
    stroven_destroy_context(context);
    return 0;
}
