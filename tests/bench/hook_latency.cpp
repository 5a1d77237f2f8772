// hook_latency: measures how long a key stroke takes from its injection to
// the end of the hook chain. It hooks the keyboard first, before the program
// under test, so its hook is the last to see an event; once the program is
// ready it injects key presses and releases like a device (scan code, no
// tag) one at a time and times each until it comes out of the chain: passed
// on by the program (tagged by the capture library), or, with no program
// running, the stroke itself. Compared with the run without a program, this
// is the time a stroke spends from the program's hook to its re-injection.
//
//   hook_latency HOOKED READY RESULTS COUNT program|none
// creates HOOKED once its hook is in place, starts once the file READY
// exists, and writes one line per stroke to RESULTS: the microseconds it
// took. "program": a program on the library runs, and what comes out is its
// re-injection; "none": the stroke comes out itself.

#include "core/file_access.h"
#include "live/injection_tag.h"
#include "core/pause.h"
#include "tool_hooks.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const DWORD READY_LIMIT_MS = 60000;
const DWORD STROKE_LIMIT_MS = 5000;
const unsigned long COUNT_MAX = 100000;
const DWORD SETTLE_MS = 1000;
const unsigned long WARM_UP_STROKES = 200; // even: presses and releases in pairs
// A key no window on the tests' desktop waits for; any would do.
const WORD SCAN_CODE = 0x1E;

HANDLE stroke_out;   // set when the stroke awaited has come out of the chain
LARGE_INTEGER out_at;
volatile LONG awaited_up = -1; // the stroke awaited: 0 a press, 1 a release, -1 none
bool expect_tag;

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT &event = *reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        LONG up = (event.flags & LLKHF_UP) ? 1 : 0;
        bool tagged = event.dwExtraInfo == STROVEN_INJECTION_TAG;
        if (event.scanCode == SCAN_CODE && up == awaited_up && tagged == expect_tag) {
            QueryPerformanceCounter(&out_at);
            awaited_up = -1;
            SetEvent(stroke_out);
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// Microseconds from injecting the stroke to its coming out; negative when it never did.
double time_stroke(bool up, double ticks_per_us)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = SCAN_CODE;
    input.ki.dwFlags = KEYEVENTF_SCANCODE | (up ? KEYEVENTF_KEYUP : 0);
    ResetEvent(stroke_out);
    InterlockedExchange(&awaited_up, up ? 1 : 0);
    LARGE_INTEGER in_at;
    QueryPerformanceCounter(&in_at);
    SendInput(1, &input, sizeof input);
    if (WaitForSingleObject(stroke_out, STROKE_LIMIT_MS) != WAIT_OBJECT_0)
        return -1.0;
    return static_cast<double>(out_at.QuadPart - in_at.QuadPart) / ticks_per_us;
}

} // namespace

int main(int argc, char **argv)
{
    unsigned long count = argc == 6 ? std::strtoul(argv[4], nullptr, 10) : 0;
    std::string through = argc == 6 ? argv[5] : "";
    if (count == 0 || count > COUNT_MAX || (through != "program" && through != "none")) {
        std::fputs("usage: hook_latency HOOKED READY RESULTS COUNT(1 to 100000) program|none\n", stderr);
        return 2;
    }
    expect_tag = through == "program";
    std::FILE *results = std::fopen(argv[3], "wb");
    if (results == nullptr) {
        std::fprintf(stderr, "hook_latency: cannot write '%s'\n", argv[3]);
        return 2;
    }
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    stroke_out = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ToolHooks hooks;
    std::string why;
    if (!start_tool_hooks(hooks, keyboard_hook, nullptr)) {
        std::fputs("hook_latency: cannot hook the keyboard\n", stderr);
        return 3;
    }
    if (!create_empty_file(argv[1], why)) {
        std::fprintf(stderr, "hook_latency: cannot create '%s': %s\n", argv[1], why.c_str());
        return 3;
    }
    if (!wait_for_path(argv[2], READY_LIMIT_MS)) {
        std::fprintf(stderr, "hook_latency: the program never got ready ('%s')\n", argv[2]);
        return 4;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double ticks_per_us = static_cast<double>(frequency.QuadPart) / 1e6;
    // A program just started is slower for a while (so is Wine, starting
    // its own processes): settle, and warm up with strokes not counted.
    Sleep(SETTLE_MS);
    int result = 0;
    for (unsigned long i = 0; i < WARM_UP_STROKES + count && result == 0; ++i) {
        double us = time_stroke(i % 2 == 1, ticks_per_us);
        if (us < 0) {
            std::fprintf(stderr, "hook_latency: stroke %lu never came out of the hook chain\n", i);
            result = 5;
        } else if (i >= WARM_UP_STROKES) {
            std::fprintf(results, "%.1f\n", us);
        }
        Sleep(1); // strokes apart, as typing is
    }
    if (count % 2 == 1)
        time_stroke(true, ticks_per_us); // leave no key down
    std::fclose(results);
    stop_tool_hooks(hooks);
    return result;
}
