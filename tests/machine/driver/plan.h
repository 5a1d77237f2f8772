#ifndef INPUT_DRIVER_PLAN_H
#define INPUT_DRIVER_PLAN_H

// The plan input_driver carries out, one step a line ('#' starts a comment;
// key and button codes are the kernel's numbers; a device is a stand-in's
// number, which the case chooses):
//   keyboard|mouse|combo N [name="..."] [phys=TEXT] [bus=N] [vendor=N]
//                          [product=N] [version=N] [repeat]
//                            plug in stand-in N (combo: keys and a pointer on
//                            one node; repeat: the kernel repeats held keys)
//   unplug N                 remove stand-in N
//   key N CODE down|up|repeat      button N CODE down|up
//   move N DX DY [DX DY...]  one frame of movement (each pair one REL_X and
//                            one REL_Y, any 32-bit values)
//   wheel N STEPS
//   pause MS
//   pace MS                  the pause after each injected frame from here on
//   start PROGRAM [as RUN] [script FILE] [unprivileged] [stallable]
//                 [-- ARGUMENT...]
//                            start a program on the library and wait until
//                            it is ready (its run is named PROGRAM if not
//                            given), with the arguments after "--"; script:
//                            STROVEN_SCRIPT=FILE, the library plays FILE
//                            instead of capturing live; unprivileged: as
//                            the system's service runs it; stallable: with
//                            stall_wait.so, so that it can be stalled
//                            (programs.h)
//   stall RUN                once the input has settled, hold the run's
//                            program from the next stroke it is woken for
//                            (it takes no stroke until resumed; the
//                            library's reader goes on)
//   resume RUN               let it go on, wait until it has taken all the
//                            library queued for it, then until the input
//                            has settled
//   settle                   wait until the input has settled
//   stop RUN [SIGTERM|SIGINT|SIGHUP]
//                            once the input has settled, that signal
//                            (SIGTERM when not given), and wait for its end
//   kill RUN                 the same with SIGKILL
//   wait RUN                 wait until it ends by itself (or has ended)
//   devices                  record the input devices there are now, as
//                            "devices SOURCE; SOURCE; ..." (recorder.h)
//   permit N [MS]            give stand-in N's node to the input group as
//                            udev does: its group, then MS milliseconds
//                            later (default 0) its mode 0660
//   bench N COUNT PACE_US FILE [replug M]
//                            type COUNT key events on stand-in N, one every
//                            PACE_US microseconds, and write to FILE how long
//                            each took to reach the system (microseconds, one
//                            a line, after '#' lines: how many were lost, and
//                            how many came from each source); replug: stand-in
//                            M is unplugged a third of the way through and
//                            plugged in again at two thirds, meanwhile
// A key, button, move or wheel line may end in {COUNT} to repeat it.

#include <linux/input.h>
#include <linux/uinput.h>

#include <cstdint>
#include <string>
#include <vector>

enum class DeviceKind { keyboard, mouse, combo };

struct StandInSetup {
    DeviceKind kind;
    int number;
    std::string name;
    std::string phys;
    input_id id;
    bool repeat;
};

enum class StepKind {
    plug, unplug, key, button, move, wheel, pause, start, stop, kill, wait, devices, bench, stall, resume, settle, pace,
    permit
};

struct PlanStep {
    StepKind kind;
    int line;
    int device;            // the stand-in's number
    StandInSetup setup;      // plug
    int code, value;       // key, button (value: 0 up, 1 down, 2 repeat); wheel: value
    int dx, dy;            // move
    std::vector<int> more_moves; // move: further DX DY pairs in the frame
    long count;            // how many times an input step is done; bench: events
    long microseconds;     // pause and pace (as ms * 1000), bench pacing and permit's gap
    std::string program;   // start
    std::vector<std::string> arguments; // start: the program's
    std::string script;    // start: STROVEN_SCRIPT, empty for live capture
    bool unprivileged;     // start
    bool stallable;        // start
    std::string run;       // start, stop, kill, wait, stall, resume
    int signal_number;     // stop
    std::string file;      // bench
    int replugged;         // bench: the stand-in unplugged and plugged meanwhile (0: none)
};

// Parses the whole plan; on the first bad line returns false with an error
// naming the source and the line.
bool parse_plan(const std::string &text, const std::string &source, std::vector<PlanStep> &steps,
                std::string &error);

#endif
