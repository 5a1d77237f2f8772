#include "live/stroke_hold.h"

#include "live/diversion.h"
#include "core/file_access.h"
#include "live/live_sync.h"
#include "core/setting.h"
#include "stroke_text.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

struct StrokeHold {
    const DeviceMasks *masks;
    LiveSync *sync;         // guards diversion
    Diversion diversion;
    bool ready_announced;   // only the program's thread reads and writes it
};

namespace {

// STROVEN_READY names a file to create once the program first waits for
// strokes, its filters set: scripts and tests type only after that.
void announce_ready()
{
    const char *path = library_setting("STROVEN_READY");
    if (path == nullptr || *path == '\0')
        return;
    std::string why;
    if (!create_empty_file(path, why))
        std::fprintf(stderr, "stroven: cannot create the STROVEN_READY file %s: %s\n", shown_path(path).c_str(),
                     why.c_str());
}

} // namespace

StrokeHold *open_hold(const DeviceMasks &masks)
{
    StrokeHold *hold = new (std::nothrow) StrokeHold;
    if (hold == nullptr)
        return nullptr;
    hold->sync = create_live_sync();
    if (hold->sync == nullptr) {
        delete hold;
        return nullptr;
    }
    hold->masks = &masks;
    start_diversion(hold->diversion);
    hold->ready_announced = false;
    return hold;
}

void close_hold(StrokeHold *hold)
{
    destroy_live_sync(hold->sync);
    delete hold;
}

LiveSync &hold_sync(StrokeHold &hold)
{
    return *hold.sync;
}

bool hold_or_pass_quietly(StrokeHold &hold, DeviceId device, const StrokeBuffer &stroke)
{
    uint16_t mask = hold.masks->mask[device].load();
    lock_live(*hold.sync);
    bool held = queue_or_pass(hold.diversion, mask, device, stroke);
    unlock_live(*hold.sync);
    return held;
}

void end_hold(StrokeHold &hold)
{
    lock_live(*hold.sync);
    hold.diversion.ended = true;
    unlock_live(*hold.sync);
}

DeviceId wait_for_held_stroke(StrokeHold &hold, void (*idle)(void *context), void *context)
{
    if (!hold.ready_announced) {
        hold.ready_announced = true;
        announce_ready();
    }
    for (;;) {
        lock_live(*hold.sync);
        const DeviceStroke *oldest = oldest_stroke(hold.diversion.queue);
        bool ended = hold.diversion.ended;
        DeviceId device = ended || oldest == nullptr ? 0 : oldest->device;
        unlock_live(*hold.sync);
        if (device != 0 || ended)
            return device;
        idle(context);
    }
}

int receive_held_stroke(StrokeHold &hold, DeviceId device, StrokeBuffer &stroke)
{
    int result = 0;
    lock_live(*hold.sync);
    const DeviceStroke *oldest = oldest_stroke(hold.diversion.queue);
    // Strokes come in the order they happened; a device that wait did not
    // report has none to give.
    if (!hold.diversion.ended && oldest != nullptr && oldest->device == device) {
        DeviceStroke taken;
        take_stroke(hold.diversion, taken);
        stroke = taken.stroke;
        result = 1;
    }
    unlock_live(*hold.sync);
    return result;
}
