#ifndef STROVEN_DEVICE_NUMBERS_H
#define STROVEN_DEVICE_NUMBERS_H

// The numbers the programs know the devices by, kept for the life of a
// context: keyboards 1 to 10 and mice 11 to 20, given in the order the
// devices are found (at start, in the order of their event nodes).
//
// A device that comes back (same name, ids and physical path, as a replug
// or a Bluetooth reconnect) gets the number it had, if no other device took
// it meanwhile; any other device the lowest number never used, then the
// lowest freed. Past ten of a kind a device gets none.

#include "live/linux/input_device.h"
#include "stroven.h"

struct NumberSlot {
    bool ever_used;
    bool present;          // a device holds the number now
    DeviceIdentity holder; // the device that holds it, or held it last
};

struct DeviceNumbers {
    NumberSlot slot[LAST_MOUSE + 1];
};

void start_numbers(DeviceNumbers &numbers);

// The number for a device of this kind now found; 0 when all ten are taken.
DeviceId assign_number(DeviceNumbers &numbers, bool keyboard, const DeviceIdentity &identity);

// The device with this number has gone; its number may be given again.
void free_number(DeviceNumbers &numbers, DeviceId device);

#endif
