#include "live/windows/hold_wake.h"

#include "live/windows/sync_wake.h"

bool hold_or_pass_waking(StrokeHold &hold, DeviceId device, const StrokeBuffer &stroke)
{
    bool held = hold_or_pass_quietly(hold, device, stroke);
    if (held)
        wake_live(hold_sync(hold));
    return held;
}

void end_hold_waking(StrokeHold &hold)
{
    end_hold(hold);
    wake_live(hold_sync(hold));
}

namespace {

void sleep_until_woken(void *hold)
{
    sleep_live(hold_sync(*static_cast<StrokeHold *>(hold)));
}

} // namespace

DeviceId sleep_until_stroke_held(StrokeHold &hold)
{
    return wait_for_held_stroke(hold, sleep_until_woken, &hold);
}
