// input_driver: the devices and the eyes of the end-to-end tests in the
// test machine. It makes uinput keyboards and mice that stand for hardware,
// starts the programs under test, types on the stand-ins as its plan says
// (plan.h), and records what reaches the system (recorder.h) until the
// input has settled; then it stops the programs still running (SIGTERM)
// and writes the record, one event a line, and each run's exit (programs.h).
//
//   input_driver [--mark REGEX] [--programs DIR:DIR...] [--settle MS]
//                [--pace MS] PLAN RECORD FOLDER
//
// --mark: the library's mark in a device's phys (its first group the process
// id; default "stroven-(\d+)/"); --programs: where programs (and the shim
// stall_wait.so) are looked for; --settle: the input has settled once nothing
// reached the system for this long since the last injected frame (default
// 1000); --pace: the pause after each injected frame (default 20), so that
// even an emulated machine's readers keep up. FOLDER takes the runs' files.
// Exit 0, or 1 with the problem on standard error (the record is written).

#include "driver_options.h"
#include "plan.h"
#include "programs.h"
#include "recorder.h"
#include "stand_in.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const int SETTLE_LIMIT_MS = 60000;
const int BENCH_DRAIN_MS = 2000;
// The benchmark types Q to P, each pressed and released, over and over.
const int BENCH_FIRST_KEY = KEY_Q, BENCH_KEYS = 10;

void sleep_ms(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Driver {
public:
    Driver(const Options &options) : options_(options), programs_(options.folder, options.programs) {}

    bool start(std::string &error) { return recorder_.start(options_.mark, error); }

    bool run(const std::vector<PlanStep> &steps, std::string &error)
    {
        for (const PlanStep &step : steps) {
            std::string problem;
            if (!carry_out(step, problem)) {
                error = options_.plan + ":" + std::to_string(step.line) + ": " +
                        (problem.empty() ? "the input did not settle" : problem);
                return false;
            }
        }
        return true;
    }

    // Settles, stops what still runs, settles again (the library's devices
    // going away may release keys), and writes the record and the exits.
    bool finish(std::string &error)
    {
        settle();
        bool stopped = programs_.stop_all(error);
        settle();
        // The record ends before the stand-ins go: the kernel releases
        // what they hold down as they go, and that is none of the case's.
        std::vector<std::string> lines = recorder_.finish();
        for (auto &device : stand_ins_)
            unplug_stand_in(device.second);
        std::ofstream record(options_.record);
        for (const std::string &line : lines)
            record << line << "\n";
        programs_.write_exits();
        if (!record) {
            error = "cannot write " + options_.record;
            return false;
        }
        return stopped;
    }

private:
    // Waits until nothing has reached the system for settle_ms since the
    // last stroke was typed: a grabbed stand-in's strokes reach the record
    // only through the programs, and a program that has yet to pass one on
    // must not count as quiet because the record was before the stroke.
    // False when it has not settled within the limit.
    bool settle()
    {
        Clock::time_point limit = Clock::now() + std::chrono::milliseconds(SETTLE_LIMIT_MS);
        while (Clock::now() < limit) {
            Clock::duration quiet = Clock::now() - std::max(recorder_.last_event(), last_typed_);
            if (quiet >= std::chrono::milliseconds(options_.settle_ms))
                return true;
            sleep_ms(std::max<long>(1, options_.settle_ms / 10));
        }
        return false;
    }

    bool carry_out(const PlanStep &step, std::string &problem)
    {
        switch (step.kind) {
        case StepKind::plug: {
            if (stand_ins_.count(step.device) != 0) {
                problem = "stand-in " + std::to_string(step.device) + " is plugged in already";
                return false;
            }
            StandIn device;
            if (!plug_stand_in(step.setup, device, problem))
                return false;
            stand_ins_[step.device] = device;
            recorder_.stand_in_plugged(device);
            return true;
        }
        case StepKind::unplug: {
            StandIn *device = stand_in(step.device, problem);
            if (device == nullptr)
                return false;
            recorder_.stand_in_unplugged(*device);
            unplug_stand_in(*device);
            stand_ins_.erase(step.device);
            return true;
        }
        case StepKind::key:
        case StepKind::button:
            return inject(step, {{EV_KEY, step.code, step.value}}, problem);
        case StepKind::move: {
            std::vector<Event> events;
            if (step.dx != 0)
                events.push_back({EV_REL, REL_X, step.dx});
            if (step.dy != 0)
                events.push_back({EV_REL, REL_Y, step.dy});
            for (std::size_t i = 0; i + 1 < step.more_moves.size(); i += 2) {
                events.push_back({EV_REL, REL_X, step.more_moves[i]});
                events.push_back({EV_REL, REL_Y, step.more_moves[i + 1]});
            }
            return inject(step, events, problem);
        }
        case StepKind::wheel:
            return inject(step, {{EV_REL, REL_WHEEL, step.value}}, problem);
        case StepKind::pause:
            std::this_thread::sleep_for(std::chrono::microseconds(step.microseconds));
            return true;
        case StepKind::start: {
            bool started = programs_.start(step.program, step.run, step.arguments, step.script, step.unprivileged,
                                           step.stallable,
                                           [&](long pid) { recorder_.run_started(pid, step.run); },
                                           problem);
            recorder_.rescan();  // the library's devices, made before it was ready
            return started;
        }
        case StepKind::stop:
        case StepKind::kill:
            // What was typed goes through the program first: a stroke it
            // has yet to take would be lost with it.
            settle();
            return programs_.stop(step.run, step.kind == StepKind::stop ? step.signal_number : SIGKILL, problem);
        case StepKind::wait:
            return programs_.wait(step.run, problem);
        case StepKind::devices:
            recorder_.note_devices();
            return true;
        case StepKind::bench:
            return bench(step, problem);
        case StepKind::stall: return settle() && programs_.stall(step.run, true, problem);  // waits with none queued
        case StepKind::pace: options_.pace_ms = static_cast<int>(step.microseconds / 1000); return true;
        case StepKind::resume:
            return programs_.stall(step.run, false, problem) && programs_.caught_up(step.run, problem) && settle();
        case StepKind::settle: return settle();
        case StepKind::permit:
            return stand_in(step.device, problem) != nullptr &&
                   permit_stand_in(stand_ins_[step.device], step.microseconds, problem);
        }
        return false;
    }

    StandIn *stand_in(int number, std::string &problem)
    {
        auto found = stand_ins_.find(number);
        if (found == stand_ins_.end()) {
            problem = "no stand-in " + std::to_string(number) + " plugged in";
            return nullptr;
        }
        return &found->second;
    }

    bool inject(const PlanStep &step, const std::vector<Event> &events, std::string &problem)
    {
        StandIn *device = stand_in(step.device, problem);
        if (device == nullptr)
            return false;
        for (long i = 0; i < step.count; ++i) {
            if (!emit_frame(*device, events.data(), static_cast<int>(events.size()))) {
                problem = "cannot write to stand-in " + std::to_string(step.device);
                return false;
            }
            last_typed_ = Clock::now();
            sleep_ms(options_.pace_ms);
        }
        return true;
    }

    bool bench(const PlanStep &step, std::string &problem)
    {
        StandIn *device = stand_in(step.device, problem);
        if (device == nullptr || (step.replugged != 0 && stand_in(step.replugged, problem) == nullptr))
            return false;
        recorder_.bench(true);
        // Another stand-in replugged meanwhile, on a thread of its own (its time is not the typing's).
        JoinedThread replug{step.replugged == 0 ? std::thread() : replug_stand_in(
            stand_ins_[step.replugged], step.count * step.microseconds / 3, [this](const StandIn &other, bool plugged) {
                plugged ? recorder_.stand_in_plugged(other) : recorder_.stand_in_unplugged(other);
            })};
        Clock::time_point next = Clock::now();
        for (long i = 0; i < step.count; ++i) {
            next += std::chrono::microseconds(step.microseconds);
            std::this_thread::sleep_until(next);
            Event event{EV_KEY, BENCH_FIRST_KEY + static_cast<int>(i / 2 % BENCH_KEYS), i % 2 == 0 ? 1 : 0};
            recorder_.expect(event.code, event.value, Clock::now());
            if (!emit_frame(*device, &event, 1)) {
                problem = "cannot write to stand-in " + std::to_string(step.device);
                recorder_.bench(false);
                return false;
            }
        }
        sleep_ms(BENCH_DRAIN_MS);
        recorder_.bench(false);
        std::vector<long> latencies;
        long lost = 0;
        std::map<std::string, long> sources;
        recorder_.bench_results(latencies, lost, sources);
        std::ofstream out(step.file);
        out << "# microseconds from writing to arrival; lost " << lost << "\n";
        for (const auto &source : sources)
            out << "# from " << source.first << ": " << source.second << "\n";
        for (long latency : latencies)
            out << latency << "\n";
        if (!out) {
            problem = "cannot write " + step.file;
            return false;
        }
        return true;
    }

    Options options_;
    Recorder recorder_;
    Programs programs_;
    std::map<int, StandIn> stand_ins_;
    Clock::time_point last_typed_{};  // the last frame written to a stand-in
};

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: input_driver [--mark REGEX] [--programs DIR:DIR...] "
                             "[--settle MS] [--pace MS] PLAN RECORD FOLDER\n");
        return 2;
    }
    std::ifstream file(options.plan);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<PlanStep> steps;
    std::string error;
    if (!file || !parse_plan(text.str(), options.plan, steps, error)) {
        std::fprintf(stderr, "input_driver: %s\n", error.empty() ? ("cannot read " + options.plan).c_str()
                                                                  : error.c_str());
        return 2;
    }
    Driver driver(options);
    if (!driver.start(error)) {
        std::fprintf(stderr, "input_driver: %s\n", error.c_str());
        return 1;
    }
    bool played = driver.run(steps, error);
    std::string end_error;
    bool finished = driver.finish(end_error);
    if (!played)
        std::fprintf(stderr, "input_driver: %s\n", error.c_str());
    if (!finished)
        std::fprintf(stderr, "input_driver: %s\n", end_error.c_str());
    return played && finished ? 0 : 1;
}
