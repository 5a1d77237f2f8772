#!/usr/bin/env python3
"""Latency of the live Linux capture, measured in the test machine (a
benchmark, not a test): in one run of input_driver, the time from a key
event written on a stand-in keyboard to its arrival at a reader of the
system's input, read straight from the device, through a bare evdev relay
that is not on the library (tests/bench/relay.cpp: grab, read, write to a
clone), through the bare pass-through program on the library
(tests/bench/passthrough.cpp) and through lockswap, each at 1 ms and at 5 ms between events (lost: events
that never arrived, as when a reader's buffer overflowed). Writes the
median and the 99th percentile of each to OUT (and shows them).

    vm_latency.py [--build build/native] [--out FILE]

Needs the native build and the test machine's image (scripts/build.sh):
the programs, the relay and input_driver all come from the build tree's
bin/, which the install never gets the test tools into.
"""
import argparse
import pathlib
import platform
import re
import statistics
import sys

sys.path.insert(0, str(pathlib.Path(__file__).absolute().parent.parent / "machine"))
import machine  # noqa: E402

PATHS = [("direct", None), ("relay", "relay"), ("passthrough", "passthrough"), ("lockswap", "lockswap")]
PACINGS = [(1000, 1000), (5000, 300)]  # microseconds between events, events a round
# The paths take turns, round after round, so that a busy spell of the host
# weighs on all of them alike.
ROUNDS = 4
RUN_LIMIT_SECONDS = 600
ROUND_SUFFIX = re.compile(r"-\d+(?= )")


def result_file(scratch, name, pace, round_number):
    return scratch / f"{name}-{pace}-{round_number}.txt"


def plan(scratch):
    steps = ["keyboard 1", "pause 500"]
    for round_number in range(ROUNDS):
        for name, program in PATHS:
            run = f"{name}-{round_number}"
            if program:
                steps += [f"start {program} as {run}", "pause 1000"]
            for pace, count in PACINGS:
                steps.append(f"bench 1 {count} {pace} {result_file(scratch, name, pace, round_number)}")
            if program:
                steps.append(f"stop {run}")
    return "\n".join(steps) + "\n"


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def summary(paths):
    """(events, lost, median ms, p99 ms, sources) of the rounds of one
    measurement, or None when none was made."""
    paths = [path for path in paths if path.exists()]
    if not paths:
        return None
    lost, sources, values = 0, {}, []
    for path in paths:
        for line in path.read_text().splitlines():
            if line.startswith("# microseconds"):
                lost += int(line.rsplit(" ", 1)[1])
            elif line.startswith("# from "):
                source, count = line[len("# from "):].rsplit(": ", 1)
                source = ROUND_SUFFIX.sub("", source)  # one program's runs, counted together
                sources[source] = sources.get(source, 0) + int(count)
            elif line.strip():
                values.append(int(line))
    sources = [f"{source}: {count}" for source, count in sorted(sources.items())]
    if not values:
        return (0, lost, None, None, sources)
    return (len(values), lost, statistics.median(values) / 1000, percentile(values, 0.99) / 1000,
            sources)


def report(scratch):
    """The table of the measurements, and how the medians compare."""
    lines = [f"{'path':<12} {'pacing':>7} {'events':>7} {'lost':>5} {'median ms':>10} {'p99 ms':>8}  from"]
    medians = {}
    for name, program in PATHS:
        for pace, _ in PACINGS:
            result = summary([result_file(scratch, name, pace, r) for r in range(ROUNDS)])
            pacing = f"{pace // 1000} ms"
            if result is None or result[2] is None:
                lines.append(f"{name:<12} {pacing:>7}  not measured")
                continue
            if program and all(source.split(":")[0].isdigit() for source in result[4]):
                lines.append(f"{name:<12} {pacing:>7}  not measured: the events came straight "
                             f"from the stand-in ({program} captured nothing)")
                continue
            events, lost, median, p99, sources = result
            medians[name, pace] = median
            lines.append(f"{name:<12} {pacing:>7} {events:>7} {lost:>5} {median:>10.3f} {p99:>8.3f}  "
                         + ", ".join(sources))
    lines.append("")
    for slower, faster in (("passthrough", "relay"), ("lockswap", "passthrough")):
        for pace, _ in PACINGS:
            if (slower, pace) in medians and (faster, pace) in medians:
                lines.append(f"median {slower} / {faster} at {pace // 1000} ms: "
                             f"{medians[slower, pace] / medians[faster, pace]:.2f}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/native")
    parser.add_argument("--out", default=None, help="default: BUILD/latency.txt")
    args = parser.parse_args()
    build = pathlib.Path(args.build).absolute()
    bin_folder = build / "bin"
    work = build / "bench-work"
    scratch = work / "latency"
    scratch.mkdir(parents=True, exist_ok=True)
    for old in scratch.iterdir():
        old.unlink()
    (scratch / "plan.txt").write_text(plan(scratch))
    driver = [str(bin_folder / "input_driver"),
              "--programs", str(bin_folder), "--settle", "500",
              str(scratch / "plan.txt"), str(scratch / "record.txt"), str(scratch)]
    try:
        machine.start(build / "vm-image", work)
        try:
            code, output = machine.run(work, driver, cwd=scratch, limit=RUN_LIMIT_SECONDS)
        finally:
            machine.stop(work)
    except machine.MachineError as error:
        sys.exit(f"vm_latency: {error}")
    kernel = next((build / "vm-image" / "package" / "root" / "lib" / "modules").iterdir()).name
    emulation = "KVM" if "kvm" in machine.accelerator() else "software emulation (TCG)"
    lines = [f"Latency of a key event from a stand-in keyboard to a reader of the system's input",
             f"(test machine: QEMU, {emulation} of 2 processors on {platform.machine()}, "
             f"Debian kernel {kernel}); {ROUNDS} rounds, the paths in turn", ""]
    lines += report(scratch)
    if code != 0:
        lines += ["", "input_driver: " + output.strip()]
    text = "\n".join(lines) + "\n"
    out = pathlib.Path(args.out) if args.out else build / "latency.txt"
    out.write_text(text)
    sys.stdout.write(text)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
