#include "stroke_lines.h"

#include <cstdio>

const char RECORDING_HEADER[] =
    "# recorded by strokemon: each stroke follows the milliseconds since the start;\n"
    "# STROVEN_SCRIPT=<this file> plays it back\n";

const char STOP_NOTICE[] = "strokemon: stopping (Ctrl+C again ends it at once)\n";
const char END_NOTICE[] = "strokemon: stopped; nothing is diverted any more\n";
const char NO_CAPTURE_NOTICE[] = "strokemon: the capture could not start; nothing is shown\n";

std::size_t format_shown_stroke(DeviceId device, const StrokeBuffer &stroke, char *out,
                                std::size_t size)
{
    if (size < 2)
        return 0;
    // One byte kept back for the end of line.
    std::size_t length = format_stroke_text(device, stroke, out, size - 1);
    out[length++] = '\n';
    out[length] = '\0';
    return length;
}

std::size_t format_recorded_stroke(unsigned long long elapsed_ms, DeviceId device,
                                   const StrokeBuffer &stroke, char *out, std::size_t size)
{
    int comment = std::snprintf(out, size, "# %llu ms\n", elapsed_ms);
    if (comment < 0 || static_cast<std::size_t>(comment) + 2 > size)
        return 0;
    std::size_t written = static_cast<std::size_t>(comment);
    return written + format_shown_stroke(device, stroke, out + written, size - written);
}

std::string start_notice(const MonitorOptions &options)
{
    std::string doing = options.action == MonitorAction::record ? "recording" : "showing";
    std::string where = records_to_file(options) ? " to '" + options.record_path + "'" : "";
    return "strokemon: " + doing + " every key typed (passwords too) and every mouse stroke" +
           where + "; press Ctrl+C in this console to stop\n";
}
