// strokemon: diverts every stroke of every keyboard and every mouse, sends
// each one on at once and unchanged, and writes it down as a stroke-script
// line: on standard output, or with its time into a recording that plays
// back as a script. Ctrl+C or the end of the capture ends it; no key of its
// own does, so that every key can be watched.

#include "options.h"
#include "priority.h"
#include "private_file.h"
#include "stop_request.h"
#include "stroke_lines.h"
#include "stroke_text.h"
#include "stroven.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const int EXIT_WRITE_FAILED = 1;
const int EXIT_NO_CAPTURE = 1;
const int EXIT_USAGE = 2;

typedef std::chrono::steady_clock Clock;

unsigned long long milliseconds_since(Clock::time_point start)
{
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Writes the text and flushes it, so each line is out as it happens.
bool write_out(std::FILE *out, const char *text, std::size_t length)
{
    return std::fwrite(text, 1, length, out) == length && std::fflush(out) == 0;
}

int report_write_failure(const MonitorOptions &options, const std::string &why)
{
    std::string where = records_to_file(options) ? shown_path(options.record_path) : "standard output";
    std::fprintf(stderr, "strokemon: cannot write to %s: %s\n", where.c_str(), why.c_str());
    return EXIT_WRITE_FAILED;
}

int report_write_failure(const MonitorOptions &options)
{
    return report_write_failure(options, std::strerror(errno));
}

// Passes on and writes down every stroke until a stop is requested, the
// capture ends or the output fails; returns the exit code.
int monitor(CaptureContext context, const MonitorOptions &options, std::FILE *out)
{
    bool recording = options.action == MonitorAction::record;
    Clock::time_point start = Clock::now();
    StrokeBuffer stroke;
    char text[MONITOR_TEXT_SIZE];
    while (!stop_requested()) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            break;
        // Sent on before it is written down: the desktop never waits for
        // the console.
        stroven_send(context, device, &stroke, 1);
        std::size_t length =
            recording ? format_recorded_stroke(milliseconds_since(start), device, stroke, text, sizeof text)
                      : format_shown_stroke(device, stroke, text, sizeof text);
        if (!write_out(out, text, length))
            return report_write_failure(options);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Each notice out as it is written, also into a file: the Windows C
    // runtime buffers a redirected standard error.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    MonitorOptions options = parse_options(argc, argv);
    if (options.action == MonitorAction::help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (options.action == MonitorAction::usage_error) {
        std::fprintf(stderr, "strokemon: %s\n%s", options.error.c_str(), USAGE_HINT);
        return EXIT_USAGE;
    }

    // The recording is opened before anything is diverted: a name that
    // cannot be written leaves the input untouched. It holds every key
    // typed, so it is private: made new, or the user's own file emptied,
    // never through a link (private_file.h). Binary mode: the same lines on
    // every platform.
    bool to_file = records_to_file(options);
    std::string why;
    std::FILE *out = to_file ? open_private_stream(options.record_path.c_str(), why) : stdout;
    if (out == nullptr)
        return report_write_failure(options, why);
    if (options.action == MonitorAction::record &&
        !write_out(out, RECORDING_HEADER, std::strlen(RECORDING_HEADER)))
        return report_write_failure(options);
    std::fputs(start_notice(options).c_str(), stderr);

    watch_stop_requests(STOP_NOTICE);
    set_priority_high();
    CaptureContext context = stroven_create_context();
    if (context == nullptr) {
        // The library has said why; a monitor that shows nothing is a failure.
        std::fputs(NO_CAPTURE_NOTICE, stderr);
        if (to_file)
            std::fclose(out);
        return EXIT_NO_CAPTURE;
    }
    stroven_set_filter(context, stroven_is_keyboard, FILTER_ALL);
    stroven_set_filter(context, stroven_is_mouse, FILTER_ALL);
    int result = monitor(context, options, out);
    stroven_destroy_context(context);
    std::fputs(END_NOTICE, stderr);

    if (to_file && std::fclose(out) != 0 && result == 0)
        result = report_write_failure(options);
    note_capture_closed();
    return result;
}
