#!/usr/bin/env python3
"""Latency of the live capture under Wine: how long a key stroke takes from
the hook to its re-injection, through each program given, compared with the
same strokes when no program runs (hook_latency.cpp tells how it times).
Prints the median and the 99th percentile of each, and what the program
adds to them; writes the figures to --work/hook_latency.txt as well.

    hook_latency.py --bin DIR --tools DIR --wine-prefix DIR --display-file FILE
                    --work DIR [--count N] [--rounds N] PROGRAM...
"""
import argparse
import pathlib
import statistics
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from runner.case_format import ScenarioError, read_display  # noqa: E402
from runner.common import LIVE_START_SECONDS, TIMEOUT_SECONDS, Platform, wait_for_file  # noqa: E402
from runner.wine_run import close_program  # noqa: E402

NO_PROGRAM = "(none)"


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def measure(program, platform, scratch, count):
    """The samples, in microseconds, of one run of hook_latency."""
    scratch.mkdir(parents=True, exist_ok=True)
    hooked, ready, results = scratch / "hooked", scratch / "ready", scratch / "samples.txt"
    for path in (hooked, ready, results):
        path.unlink(missing_ok=True)
    env = platform.environment()
    with open(scratch / "output.txt", "wb") as out:
        timer = subprocess.Popen(platform.command("hook_latency") + [
            platform.path(hooked), platform.path(ready), platform.path(results), str(count),
            "none" if program == NO_PROGRAM else "program"],
            env=env, cwd=scratch, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        process = None
        try:
            if not wait_for_file(hooked, timer, LIVE_START_SECONDS):
                raise RuntimeError("hook_latency did not hook the keyboard")
            if program == NO_PROGRAM:
                ready.touch()
            else:
                process = subprocess.Popen(platform.command(program), cwd=scratch,
                                           env=dict(env, STROVEN_READY=platform.path(ready)),
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            timer.wait(timeout=TIMEOUT_SECONDS + count / 100)
        finally:
            if timer.poll() is None:
                timer.kill()
            if process is not None and process.poll() is None and \
                    not close_program(program, env, process):
                process.kill()
                subprocess.run(["wineserver", "--kill"], env=env)
    if timer.returncode != 0:
        raise RuntimeError(f"hook_latency ended with {timer.returncode}: " +
                           (scratch / "output.txt").read_bytes().decode(errors="replace"))
    return [float(line) for line in results.read_text().split()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for option in ("--bin", "--tools", "--wine-prefix", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--display-file", type=pathlib.Path, required=True,
                        help="a file that names the live desktop's X display")
    parser.add_argument("--count", type=int, default=2000, help="strokes timed through each (presses and releases)")
    parser.add_argument("--rounds", type=int, default=4,
                        help="the runs are spread over this many rounds, so that a busy spell of "
                             "the machine falls on all of them alike")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    try:
        display = read_display(args.display_file)
    except ScenarioError as error:
        print("FAIL:", error)
        return 1
    platform = Platform("live", args.bin, args.wine_prefix, args.tools, display)
    work = pathlib.Path(args.work)
    lines = [f"{'through':<14}{'median us':>10}{'p99 us':>10}{'added median':>14}{'added p99':>11}"]
    samples = {name: [] for name in [NO_PROGRAM] + args.programs}
    per_round = max(2, args.count // args.rounds // 2 * 2)
    try:
        for round_number in range(args.rounds):
            for name in samples:
                folder = work / ("none" if name == NO_PROGRAM else name) / str(round_number)
                samples[name] += measure(name, platform, folder, per_round)
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        print("FAIL:", error)
        return 1
    base_median, base_p99 = statistics.median(samples[NO_PROGRAM]), percentile(samples[NO_PROGRAM], 0.99)
    for name, taken in samples.items():
        median, p99 = statistics.median(taken), percentile(taken, 0.99)
        added = "" if name == NO_PROGRAM else f"{median - base_median:>14.0f}{p99 - base_p99:>11.0f}"
        lines.append(f"{name:<14}{median:>10.0f}{p99:>10.0f}{added}")
    report = "\n".join(lines) + f"\n({per_round * args.rounds} strokes through each, in {args.rounds} rounds)\n"
    (work / "hook_latency.txt").write_text(report)
    print(report, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
