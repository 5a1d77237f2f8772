#include "live/diversion.h"

#include "core/devices.h"

#include <cstring>

namespace {

struct KeyChange {
    std::size_t slot;
    bool press;
    bool release;
};

KeyChange key_change(DeviceId device, const StrokeBuffer &stroke)
{
    KeyChange change = {0, false, false};
    if (is_keyboard_device(device)) {
        const KeyStroke &key = stroke.key;
        change.slot = (key.scan_code & 0xFF) | ((key.key_flags & KEY_EXTENDED) ? 0x100 : 0);
        change.release = (key.key_flags & KEY_RELEASED) != 0;
        change.press = !change.release;
    } else {
        change.press = (stroke.mouse.button_flags & LEFT_BUTTON_PRESS) != 0;
        change.release = (stroke.mouse.button_flags & LEFT_BUTTON_RELEASE) != 0;
    }
    return change;
}

void note_queued(Diversion &diversion, DeviceId device, const KeyChange &change)
{
    if (change.release && diversion.awaiting_release[device][change.slot]) {
        diversion.awaiting_release[device][change.slot] = false;
        --diversion.awaiting;
    }
    if (change.press) {
        ++diversion.queued_presses[device][change.slot];
        if (!diversion.awaiting_release[device][change.slot]) {
            diversion.awaiting_release[device][change.slot] = true;
            ++diversion.awaiting;
        }
    }
}

} // namespace

void start_diversion(Diversion &diversion)
{
    clear_queue(diversion.queue);
    diversion.ended = false;
    std::memset(diversion.queued_presses, 0, sizeof diversion.queued_presses);
    std::memset(diversion.awaiting_release, 0, sizeof diversion.awaiting_release);
    diversion.awaiting = 0;
}

bool queue_or_pass(Diversion &diversion, uint16_t mask, DeviceId device, const StrokeBuffer &stroke)
{
    if (diversion.ended || record_size(device) == 0)
        return false;
    KeyChange change = key_change(device, stroke);
    DeviceStroke queued;
    queued.device = device;
    queued.stroke = stroke;
    // An ordinary stroke is queued only below the bound, and every queued
    // key awaiting its release holds a press that was, so the room beyond
    // the bound always has a place for each awaited release.
    bool joins_press = change.release && diversion.awaiting_release[device][change.slot];
    bool queued_it = joins_press ? push_reserved_stroke(diversion.queue, queued)
                                 : filter_selects(mask, device, stroke) && push_stroke(diversion.queue, queued);
    if (queued_it)
        note_queued(diversion, device, change);
    // A press of a key whose press waits in the queue never goes ahead of it.
    bool behind_press = change.press && diversion.queued_presses[device][change.slot] > 0;
    return queued_it || behind_press;
}

bool take_stroke(Diversion &diversion, DeviceStroke &stroke)
{
    if (!pop_stroke(diversion.queue, stroke))
        return false;
    KeyChange change = key_change(stroke.device, stroke.stroke);
    if (change.press) {
        uint16_t &presses = diversion.queued_presses[stroke.device][change.slot];
        if (presses > 0 && --presses == 0 && diversion.awaiting_release[stroke.device][change.slot]) {
            // Its press has gone to the program: the release may pass again.
            diversion.awaiting_release[stroke.device][change.slot] = false;
            --diversion.awaiting;
        }
    }
    return true;
}
