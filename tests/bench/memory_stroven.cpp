// An in-memory capture library for the per-stroke benchmark: the eight
// operations of stroven.h over a stroke script held in memory, with no file
// and no transcript on the way. It plays the script named by BENCH_SCRIPT
// round and round until BENCH_STROKES diverted strokes have been received,
// and at the destroy writes to standard error how long the program took
// per stroke, from its first wait:
//   bench: STROKES strokes, SENT sent, NANOSECONDS ns per stroke
// Every program measured on it, the bare pass-through loop too, pays the
// same for the library, so what one costs beyond another is its own.

#include "core/devices.h"
#include "script/script.h"
#include "stroven.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct MemoryCapture {
    uint16_t masks[LAST_MOUSE + 1];
    std::vector<DeviceStroke> strokes;
    std::size_t next;
    unsigned long long wanted;
    unsigned long long received;
    unsigned long long sent;
    bool started;
    std::chrono::steady_clock::time_point start;
};

bool load(MemoryCapture &capture)
{
    const char *path = std::getenv("BENCH_SCRIPT");
    const char *count = std::getenv("BENCH_STROKES");
    if (path == nullptr || count == nullptr) {
        std::fputs("bench: BENCH_SCRIPT and BENCH_STROKES must be set\n", stderr);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Script script;
    std::string error;
    if (!in || !parse_script(text.str(), path, script, error)) {
        std::fprintf(stderr, "bench: cannot read %s %s\n", path, error.c_str());
        return false;
    }
    ScriptCursor cursor = {0, 0};
    ScriptItem item;
    while (next_item(script, cursor, item)) {
        if (item.action == ScriptAction::stroke)
            capture.strokes.push_back(item.stroke);
    }
    capture.wanted = std::strtoull(count, nullptr, 10);
    return !capture.strokes.empty();
}

MemoryCapture *capture_of(CaptureContext context)
{
    return static_cast<MemoryCapture *>(context);
}

} // namespace

extern "C" {

CaptureContext stroven_create_context(void)
{
    MemoryCapture *capture = new MemoryCapture();
    if (!load(*capture)) {
        delete capture;
        return nullptr;
    }
    return capture;
}

void stroven_destroy_context(CaptureContext context)
{
    MemoryCapture *capture = capture_of(context);
    if (capture == nullptr)
        return;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - capture->start).count();
    std::fprintf(stderr, "bench: %llu strokes, %llu sent, %.2f ns per stroke\n", capture->received,
                 capture->sent, capture->received ? seconds * 1e9 / capture->received : 0.0);
    delete capture;
}

void stroven_set_filter(CaptureContext context, DevicePredicate predicate, unsigned short mask)
{
    MemoryCapture *capture = capture_of(context);
    if (capture == nullptr || predicate == nullptr)
        return;
    for (DeviceId device = FIRST_KEYBOARD; device <= LAST_MOUSE; ++device) {
        if (predicate(device))
            capture->masks[device] = mask;
    }
}

// The next diverted stroke of the script, round and round; strokes that no
// filter diverts are passed over.
DeviceId stroven_wait(CaptureContext context)
{
    MemoryCapture *capture = capture_of(context);
    if (capture == nullptr || capture->received >= capture->wanted)
        return 0;
    if (!capture->started) {
        capture->started = true;
        capture->start = std::chrono::steady_clock::now();
    }
    for (std::size_t tries = 0; tries < capture->strokes.size(); ++tries) {
        const DeviceStroke &stroke = capture->strokes[capture->next];
        if (filter_selects(capture->masks[stroke.device], stroke.device, stroke.stroke))
            return stroke.device;
        capture->next = (capture->next + 1) % capture->strokes.size();
    }
    return 0;
}

int stroven_receive(CaptureContext context, DeviceId device, void *strokes, unsigned int count)
{
    MemoryCapture *capture = capture_of(context);
    if (capture == nullptr || strokes == nullptr || count == 0 || capture->received >= capture->wanted)
        return 0;
    const DeviceStroke &stroke = capture->strokes[capture->next];
    if (stroke.device != device)
        return 0;
    std::memcpy(strokes, &stroke.stroke, record_size(device));
    capture->next = (capture->next + 1) % capture->strokes.size();
    ++capture->received;
    return 1;
}

int stroven_send(CaptureContext context, DeviceId device, const void *strokes, unsigned int count)
{
    MemoryCapture *capture = capture_of(context);
    if (capture == nullptr || strokes == nullptr || count == 0 || record_size(device) == 0)
        return 0;
    capture->sent += count;
    return static_cast<int>(count);
}

int stroven_is_keyboard(DeviceId device)
{
    return is_keyboard_device(device) ? 1 : 0;
}

int stroven_is_mouse(DeviceId device)
{
    return is_mouse_device(device) ? 1 : 0;
}

} // extern "C"
