#ifndef STROVEN_BACKEND_H
#define STROVEN_BACKEND_H

// What the library's eight operations need from a source of strokes. Each
// backend (script playback, live capture) fills one Backend table; the
// operations in api.cpp keep the filters and hand every call to the chosen
// backend.

#include "stroven.h"

#include <atomic>
#include <cstdint>

// The filter mask of every device, written by stroven_set_filter and read by
// the backend, possibly from a thread of its own.
struct DeviceMasks {
    std::atomic<uint16_t> mask[LAST_MOUSE + 1];
};

struct Backend {
    // Starts the backend for a new context; null when it cannot run.
    void *(*open)(const DeviceMasks &masks);
    // A filter call has given `mask` to the devices in `selected` (bit d set
    // for device d).
    void (*filter_set)(void *state, uint32_t selected, uint16_t mask);
    // Blocks until a diverted stroke waits; returns its device, or 0 when no
    // stroke will come any more.
    DeviceId (*wait)(void *state);
    // Moves the device's next stroke into `stroke`: the result is 1, or 0 or
    // less when there is none, as stroven_receive reports it.
    int (*receive)(void *state, DeviceId device, StrokeBuffer &stroke);
    // Hands `count` records of the device's kind, laid one after another, to
    // the system; returns how many went out.
    int (*send)(void *state, DeviceId device, const void *strokes, unsigned int count);
    // Ends every diversion and frees the state.
    void (*close)(void *state);
};

extern const Backend SCRIPT_BACKEND;

#endif
