#ifndef INPUT_DRIVER_STAND_IN_H
#define INPUT_DRIVER_STAND_IN_H

// A uinput device standing for a hardware keyboard, mouse or both.

#include "plan.h"

#include <string>

struct StandIn {
    StandInSetup setup;
    int fd;
    std::string node;  // its /dev/input/eventN, once it has appeared
};

// Creates the device and waits until its event node is there (devtmpfs
// makes it a little after the device exists). False with an error when
// that fails.
bool plug_stand_in(const StandInSetup &setup, StandIn &out, std::string &error);

void unplug_stand_in(StandIn &device);

// Writes events and the SYN_REPORT that ends their frame, in one write.
struct Event {
    int type, code, value;
};
bool emit_frame(const StandIn &device, const Event *events, int count);

#endif
