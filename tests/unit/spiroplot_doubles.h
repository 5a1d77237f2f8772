#ifndef SPIROPLOT_DOUBLES_H
#define SPIROPLOT_DOUBLES_H

// What the plotter's logic reaches outside itself, recorded: the strokes it
// sends and the priority changes, in the order they happen.

#include "stroven.h"

#include <vector>

enum RecordedKind { RECORDED_SEND, RECORDED_PRIORITY_NORMAL, RECORDED_PRIORITY_HIGH };

struct RecordedEvent {
    RecordedKind kind;
    CaptureContext context;
    DeviceId device;
    unsigned int count;
    MouseStroke mouse; // the first record of a send to a mouse
};

extern std::vector<RecordedEvent> recorded_events;

// The sends alone, in order.
std::vector<RecordedEvent> recorded_sends();

#endif
