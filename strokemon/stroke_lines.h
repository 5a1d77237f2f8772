#ifndef STROKEMON_STROKE_LINES_H
#define STROKEMON_STROKE_LINES_H

// The text strokemon writes for each stroke, in the stroke-script format,
// formatted into a fixed buffer: nothing is allocated per stroke.

#include "options.h"
#include "stroke_text.h"
#include "stroven.h"

#include <cstddef>
#include <string>

// Room for what one stroke gives in either mode.
const std::size_t MONITOR_TEXT_SIZE = STROKE_TEXT_SIZE + 32;

// The stroke's script line and an end of line ("key 2 0x1E down\n").
// Returns the length written.
std::size_t format_shown_stroke(DeviceId device, const StrokeBuffer &stroke, char *out,
                                std::size_t size);

// What a recording holds for one stroke: a comment line with the
// milliseconds since the recording began, then the stroke's line
// ("# 1500 ms\nkey 2 0x1E down\n"). Returns the length written.
std::size_t format_recorded_stroke(unsigned long long elapsed_ms, DeviceId device,
                                   const StrokeBuffer &stroke, char *out, std::size_t size);

// The comment lines a recording starts with.
extern const char RECORDING_HEADER[];

// The one line on standard error at start: what is shown and how to stop it.
std::string start_notice(const MonitorOptions &options);
// The line on standard error when a stop is asked for, and once the context
// is destroyed.
extern const char STOP_NOTICE[];
extern const char END_NOTICE[];
// When the capture library makes no context (it says why on its own line).
extern const char NO_CAPTURE_NOTICE[];

#endif
