// stroke_driver: stands in for the devices of a live desktop in tests. It
// hooks the keyboard and mouse first, before the program under test, so its
// hooks are the last to see an event: what they see is what reaches the
// system. Once the program is ready it injects the strokes of a plan with
// SendInput (untagged, like a device), waits until the input has settled,
// and writes down what reached the system, one event a line:
//   key SCAN down|up [e0] [library]
//   mouse move|left-down|left-up|other X Y [library]
// where X Y is the event's screen point and "library" marks an event that
// the capture library injected.
//
//   stroke_driver PLAN RECORD HOOKED READY [SETTLE_MS [ENDED]]
// puts the cursor at (100, 100), creates the file HOOKED once its hooks are
// in place and injects once the file READY exists. Plan lines ('#' starts a comment):
//   key SCAN down|up [e0]      mouse rel X Y      mouse abs X Y (0..65535)
//   mouse left-down            mouse left-up      pause MS
//   await-end                  wait until the file ENDED exists: the
//                              program under test has ended, its hooks gone
// and any stroke line may end in {N} to inject it N times.

#include "core/file_access.h"
#include "live/injection_tag.h"
#include "core/pause.h"
#include "stroke_text.h"
#include "tool_hooks.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const DWORD READY_LIMIT_MS = 60000;
const DWORD SETTLE_LIMIT_MS = 60000;
const DWORD END_LIMIT_MS = 60000;
const DWORD DEFAULT_SETTLE_MS = 1000;
const std::size_t RECORD_ROOM = 200000;
// Where every case starts: away from the screen's centre, where the plotter starts.
const int START_X = 100, START_Y = 100;

struct PlanStep {
    bool await_end;
    bool pause;
    DWORD pause_ms;
    INPUT input;
    unsigned long repeat;
};

struct Seen {
    bool keyboard;
    WPARAM message;
    DWORD scan_code;
    DWORD flags;
    POINT point;
    bool library;
};

CRITICAL_SECTION record_lock;
std::vector<Seen> record;
DWORD last_event_tick;

void note(const Seen &seen)
{
    EnterCriticalSection(&record_lock);
    if (record.size() < RECORD_ROOM)
        record.push_back(seen);
    last_event_tick = GetTickCount();
    LeaveCriticalSection(&record_lock);
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT &event = *reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        note({true, message, event.scanCode, event.flags, {0, 0},
              event.dwExtraInfo == STROVEN_INJECTION_TAG});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        const MSLLHOOKSTRUCT &event = *reinterpret_cast<const MSLLHOOKSTRUCT *>(data);
        note({false, message, 0, event.flags, event.pt, event.dwExtraInfo == STROVEN_INJECTION_TAG});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

bool number(const std::string &word, long &value)
{
    long long parsed = 0;
    if (!parse_number(word, INT32_MIN, INT32_MAX, parsed))
        return false;
    value = static_cast<long>(parsed);
    return true;
}

bool parse_step(std::vector<std::string> words, PlanStep &step)
{
    std::memset(&step, 0, sizeof step);
    step.repeat = 1;
    long value = 0, x = 0, y = 0;
    const std::string &last = words.back();
    if (last.size() > 2 && last.front() == '{' && last.back() == '}') {
        if (!number(last.substr(1, last.size() - 2), value) || value < 1)
            return false;
        step.repeat = static_cast<unsigned long>(value);
        words.pop_back();
    }
    std::size_t n = words.size();
    if (words[0] == "await-end" && n == 1 && step.repeat == 1) {
        step.await_end = true;
        return true;
    }
    if (words[0] == "pause" && n == 2 && number(words[1], value) && value >= 0) {
        step.pause = true;
        step.pause_ms = static_cast<DWORD>(value);
        return true;
    }
    if (words[0] == "key" && (n == 3 || (n == 4 && words[3] == "e0")) && number(words[1], value) &&
        (words[2] == "down" || words[2] == "up")) {
        step.input.type = INPUT_KEYBOARD;
        step.input.ki.wScan = static_cast<WORD>(value);
        step.input.ki.dwFlags = KEYEVENTF_SCANCODE | (words[2] == "up" ? KEYEVENTF_KEYUP : 0) |
                                (n == 4 ? KEYEVENTF_EXTENDEDKEY : 0);
        return true;
    }
    if (words[0] != "mouse" || n < 2)
        return false;
    step.input.type = INPUT_MOUSE;
    if (n == 2 && (words[1] == "left-down" || words[1] == "left-up")) {
        step.input.mi.dwFlags = words[1] == "left-down" ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        return true;
    }
    if (n == 4 && (words[1] == "rel" || words[1] == "abs") && number(words[2], x) && number(words[3], y)) {
        step.input.mi.dwFlags = MOUSEEVENTF_MOVE | (words[1] == "abs" ? MOUSEEVENTF_ABSOLUTE : 0);
        step.input.mi.dx = x;
        step.input.mi.dy = y;
        return true;
    }
    return false;
}

bool read_plan(const char *path, std::vector<PlanStep> &plan)
{
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "stroke_driver: cannot read the plan '%s'\n", path);
        return false;
    }
    char buffer[512];
    int line_number = 0;
    bool ok = true;
    while (ok && std::fgets(buffer, sizeof buffer, file) != nullptr) {
        ++line_number;
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        std::vector<std::string> words = split_words(line);
        if (words.empty())
            continue;
        PlanStep step;
        ok = parse_step(words, step);
        if (ok)
            plan.push_back(step);
        else
            std::fprintf(stderr, "stroke_driver: %s:%d: cannot read '%s'\n", path, line_number, line.c_str());
    }
    std::fclose(file);
    return ok;
}

std::string format_seen(const Seen &seen)
{
    char line[96];
    if (seen.keyboard) {
        std::snprintf(line, sizeof line, "key 0x%02lX %s%s", seen.scan_code & 0xFFFFUL,
                      (seen.flags & LLKHF_UP) ? "up" : "down", (seen.flags & LLKHF_EXTENDED) ? " e0" : "");
    } else {
        const char *what = seen.message == WM_MOUSEMOVE     ? "move"
                           : seen.message == WM_LBUTTONDOWN ? "left-down"
                           : seen.message == WM_LBUTTONUP   ? "left-up"
                                                            : "other";
        std::snprintf(line, sizeof line, "mouse %s %ld %ld", what, seen.point.x, seen.point.y);
    }
    return std::string(line) + (seen.library ? " library" : "");
}

bool write_record(const char *path)
{
    std::FILE *file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "stroke_driver: cannot write '%s'\n", path);
        return false;
    }
    EnterCriticalSection(&record_lock);
    for (const Seen &seen : record)
        std::fprintf(file, "%s\n", format_seen(seen).c_str());
    LeaveCriticalSection(&record_lock);
    return std::fclose(file) == 0;
}

// Injects the plan; false when the program did not end where it awaits that.
bool inject(const std::vector<PlanStep> &plan, const char *ended)
{
    for (const PlanStep &step : plan) {
        if (step.await_end) {
            if (ended == nullptr || !wait_for_path(ended, END_LIMIT_MS)) {
                std::fputs("stroke_driver: the program did not end where the plan awaits it\n", stderr);
                return false;
            }
            continue;
        }
        if (step.pause) {
            Sleep(step.pause_ms);
            continue;
        }
        for (unsigned long i = 0; i < step.repeat; ++i) {
            INPUT input = step.input;
            SendInput(1, &input, sizeof input);
        }
    }
    return true;
}

// Waits until no event has reached the hooks for settle_ms.
void settle(DWORD settle_ms)
{
    DWORD start = GetTickCount();
    EnterCriticalSection(&record_lock);
    last_event_tick = start;
    LeaveCriticalSection(&record_lock);
    for (;;) {
        Sleep(50);
        EnterCriticalSection(&record_lock);
        DWORD quiet = GetTickCount() - last_event_tick;
        LeaveCriticalSection(&record_lock);
        if (quiet >= settle_ms || GetTickCount() - start >= SETTLE_LIMIT_MS)
            return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5 || argc > 7) {
        std::fputs("usage: stroke_driver PLAN RECORD HOOKED READY [SETTLE_MS [ENDED]]\n", stderr);
        return 2;
    }
    std::vector<PlanStep> plan;
    if (!read_plan(argv[1], plan))
        return 2;
    DWORD settle_ms = argc >= 6 ? static_cast<DWORD>(std::strtoul(argv[5], nullptr, 10)) : DEFAULT_SETTLE_MS;
    const char *ended = argc == 7 ? argv[6] : nullptr;

    // A window of its own brings up the display driver, so the cursor is
    // put on the display as well: there, where the system reports it.
    CreateWindowExW(0, L"STATIC", L"stroke_driver", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                    GetModuleHandleW(nullptr), nullptr);
    SetCursorPos(START_X, START_Y);
    InitializeCriticalSection(&record_lock);
    record.reserve(RECORD_ROOM);
    ToolHooks hooks;
    int result = 0;
    std::string why;
    if (!start_tool_hooks(hooks, keyboard_hook, mouse_hook)) {
        std::fputs("stroke_driver: cannot install the hooks\n", stderr);
        result = 3;
    } else if (!create_empty_file(argv[3], why)) {
        std::fprintf(stderr, "stroke_driver: cannot create '%s': %s\n", argv[3], why.c_str());
        result = 3;
    } else if (!wait_for_path(argv[4], READY_LIMIT_MS)) {
        std::fprintf(stderr, "stroke_driver: the program never got ready ('%s')\n", argv[4]);
        result = 4;
    } else {
        if (!inject(plan, ended))
            result = 5;
        settle(settle_ms);
    }
    stop_tool_hooks(hooks);
    if (!write_record(argv[2]))
        result = 3;
    return result;
}
