// lockswap: Caps Lock tapped gives Esc, held with another key gives Ctrl,
// and Esc gives Caps Lock, on every keyboard. One copy per machine; no
// console, no window, and no key ends it.

#include "instance_guard.h"
#include "instance_guid.h"
#include "priority.h"
#include "remap.h"
#include "stroven.h"

int main()
{
    // Before anything else: a second copy must leave the system as it was.
    InstanceHandle instance = create_instance_mutex(INSTANCE_GUID);
    if (instance == nullptr)
        return 0;

    set_priority_high();
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, FILTER_KEY_PRESS_RELEASE);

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
    close_instance_mutex(instance);
    return 0;
}
