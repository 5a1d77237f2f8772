#ifndef STROVEN_LIVE_LINUX_HOTPLUG_H
#define STROVEN_LIVE_LINUX_HOTPLUG_H

// The keyboards and mice of the input folder: those there at the start, and
// those plugged in or out while the capture runs (the folder's inotify).

#include "live/linux/capture.h"

#include <string>

// How to get the right to read the input devices, for an error that tells it.
inline constexpr char FIX_INPUT[] = "run as root or in the input group";

// Takes on the devices there are now, in the order of their node numbers.
// False (told on stderr) when there are some and none can be read.
bool find_devices(LinuxCapture &capture);

// What the input folder's inotify reports: nodes added, changed or removed.
void handle_inotify(LinuxCapture &capture);

// Nodes plugged in that could not be opened yet are tried again as their
// permissions change, and told if they still cannot be opened once their
// grace is over: how long until the first grace ends (-1: none waits), and
// the nodes whose grace is over tried once more.
int setup_wait_ms(const LinuxCapture &capture);
void try_unopened(LinuxCapture &capture);

// The device is gone (or unplugged while read): ungrabbed, closed, forgotten.
void remove_node(LinuxCapture &capture, const std::string &name);

#endif
