#include "live/linux/device_numbers.h"

void start_numbers(DeviceNumbers &numbers)
{
    for (NumberSlot &slot : numbers.slot) {
        slot.ever_used = false;
        slot.present = false;
        slot.holder = DeviceIdentity();
    }
}

DeviceId assign_number(DeviceNumbers &numbers, bool keyboard, const DeviceIdentity &identity)
{
    DeviceId first = keyboard ? FIRST_KEYBOARD : FIRST_MOUSE;
    DeviceId last = keyboard ? LAST_KEYBOARD : LAST_MOUSE;
    DeviceId chosen = 0;
    for (DeviceId device = first; device <= last && chosen == 0; ++device) {
        const NumberSlot &slot = numbers.slot[device];
        if (slot.ever_used && !slot.present && same_identity(slot.holder, identity))
            chosen = device; // it has come back
    }
    for (DeviceId device = first; device <= last && chosen == 0; ++device) {
        if (!numbers.slot[device].ever_used)
            chosen = device;
    }
    for (DeviceId device = first; device <= last && chosen == 0; ++device) {
        if (!numbers.slot[device].present)
            chosen = device;
    }
    if (chosen != 0) {
        NumberSlot &slot = numbers.slot[chosen];
        slot.ever_used = true;
        slot.present = true;
        slot.holder = identity;
    }
    return chosen;
}

void free_number(DeviceNumbers &numbers, DeviceId device)
{
    if (device >= FIRST_KEYBOARD && device <= LAST_MOUSE)
        numbers.slot[device].present = false;
}
