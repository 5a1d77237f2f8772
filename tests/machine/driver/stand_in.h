#ifndef INPUT_DRIVER_STAND_IN_H
#define INPUT_DRIVER_STAND_IN_H

// A uinput device standing for a hardware keyboard, mouse or both.

#include "plan.h"

#include <functional>
#include <string>
#include <thread>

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

// Gives the stand-in's node to the input group as udev gives a new node:
// its group first, and `gap_us` later its mode 0660.
bool permit_stand_in(const StandIn &device, long gap_us, std::string &error);

// On a thread of its own: unplugs the stand-in `wait_us` from now and plugs
// it in again (the same setup) `wait_us` later, telling `noted` of each
// (plugged false, then true).
std::thread replug_stand_in(StandIn &device, long wait_us, std::function<void(const StandIn &, bool plugged)> noted);

// A thread joined when it goes out of scope.
struct JoinedThread {
    std::thread thread;
    ~JoinedThread()
    {
        if (thread.joinable())
            thread.join();
    }
};

// Writes events and the SYN_REPORT that ends their frame, in one write.
struct Event {
    int type, code, value;
};
bool emit_frame(const StandIn &device, const Event *events, int count);

#endif
