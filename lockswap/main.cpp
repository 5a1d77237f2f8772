// lockswap: Caps Lock tapped gives Esc, held with another key gives Ctrl,
// and Esc gives Caps Lock, on every keyboard. One copy per machine; no
// console, no window, and no key ends it.

#include "instance_guid.h"
#include "priority.h"
#include "remap.h"
#include "service.h"
#include "stroven.h"

int main()
{
    // Before anything else: a second copy must leave the system as it was.
    SingleCopy copy;
    if (!take_single_copy(copy, SERVICE_FOLDER, INSTANCE_GUID))
        return ANOTHER_COPY_EXIT;

    set_priority_high();
    CaptureContext context = stroven_create_context();
    if (context == nullptr) { // the library has said why
        release_single_copy(copy);
        return NO_CAPTURE_EXIT;
    }
    stroven_set_filter(context, stroven_is_keyboard, FILTER_KEY_PRESS_RELEASE);
    // The keyboards are diverted from here on: a service manager waiting
    // for that may count the start as done.
    tell_capture_runs();

    KeyStroke stroke;
    for (;;) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            break;
        KeyStrokeList out = remap_keystroke(stroke);
        // All strokes decided for one received stroke leave in one call.
        if (out.count > 0)
            stroven_send(context, device, out.strokes, out.count);
    }

    stroven_destroy_context(context);
    release_single_copy(copy);
    return 0;
}
