// Stand-ins for the capture library's send and the priority switch, and the
// start-up globals, which the program measures and the tests choose.
#include "spiroplot_doubles.h"

#include "priority.h"
#include "screen_metrics.h"
#include "timing.h"

#include <cstring>

int32_t screen_width = 1920;
int32_t screen_height = 1080;
int32_t spins_per_ms = 1;

std::vector<RecordedEvent> recorded_events;

namespace {

void record(RecordedKind kind)
{
    RecordedEvent event;
    std::memset(&event, 0, sizeof event);
    event.kind = kind;
    recorded_events.push_back(event);
}

} // namespace

std::vector<RecordedEvent> recorded_sends()
{
    std::vector<RecordedEvent> sends;
    for (const RecordedEvent &event : recorded_events) {
        if (event.kind == RECORDED_SEND)
            sends.push_back(event);
    }
    return sends;
}

void set_priority_high()
{
    record(RECORDED_PRIORITY_HIGH);
}

void set_priority_normal()
{
    record(RECORDED_PRIORITY_NORMAL);
}

extern "C" int stroven_send(CaptureContext context, DeviceId device, const void *strokes,
                            unsigned int count)
{
    RecordedEvent event;
    std::memset(&event, 0, sizeof event);
    event.kind = RECORDED_SEND;
    event.context = context;
    event.device = device;
    event.count = count;
    if (device >= FIRST_MOUSE && device <= LAST_MOUSE)
        std::memcpy(&event.mouse, strokes, sizeof event.mouse);
    recorded_events.push_back(event);
    return static_cast<int>(count);
}
