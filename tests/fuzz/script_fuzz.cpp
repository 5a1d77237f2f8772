// Fuzz target (libFuzzer) for stroke scripts: the parser and playback.
//
// Each input is read as a script. Every stroke parsed must print as text
// and read back as the very same record, printing the same again. A script
// that parses and holds no wait-for or signal (which would wait on, or
// create, files the fuzzer names) is then played through the library's own
// operations, as a program plays it: filters from the first byte, every
// second stroke sent back on.

#include "script/script.h"
#include "stroven.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string script_path;

void check_round_trip(const DeviceStroke &stroke)
{
    std::string text = format_stroke(stroke.device, stroke.stroke);
    DeviceStroke again;
    std::string error;
    if (!parse_stroke(split_words(text), again, error)) {
        std::fprintf(stderr, "the printed stroke '%s' does not read back: %s\n", text.c_str(), error.c_str());
        std::abort();
    }
    if (again.device != stroke.device ||
        std::memcmp(&again.stroke, &stroke.stroke, record_size(stroke.device)) != 0 ||
        format_stroke(again.device, again.stroke) != text) {
        std::fprintf(stderr, "the printed stroke '%s' reads back as another stroke\n", text.c_str());
        std::abort();
    }
}

void play(const uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(script_path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    uint8_t choice = size > 0 ? data[0] : 0;
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, (choice & 1) ? FILTER_ALL : FILTER_KEY_PRESS_RELEASE);
    stroven_set_filter(context, stroven_is_mouse, (choice & 2) ? FILTER_MOUSE_MOVE : 0x0003);
    StrokeBuffer stroke;
    for (unsigned int received = 0;; ++received) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            break;
        if (received % 2 == 0)
            stroven_send(context, device, &stroke, 1);
    }
    stroven_destroy_context(context);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    script_path = "/tmp/stroven_fuzz_" + std::to_string(getpid()) + ".txt";
    setenv("STROVEN_SCRIPT", script_path.c_str(), 1);
    setenv("STROVEN_TRANSCRIPT", "/dev/null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    Script script;
    std::string error;
    bool parsed = parse_script(std::string(reinterpret_cast<const char *>(data), size), "fuzz", script, error);
    ScriptCursor cursor = {0, 0};
    ScriptItem item;
    bool touches_files = false;
    while (next_item(script, cursor, item)) {
        if (item.action == ScriptAction::stroke)
            check_round_trip(item.stroke);
        else if (item.action != ScriptAction::stop)
            touches_files = true;
    }
    if (parsed && !touches_files)
        play(data, size);
    return 0;
}
