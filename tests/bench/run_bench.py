#!/usr/bin/env python3
"""The per-stroke benchmark: each program and the bare pass-through loop on
the in-memory capture library, on the same strokes. Prints, per program, the
best of several runs in nanoseconds per stroke and its ratio to the
pass-through loop. It checks that every run took all its strokes, never how
long they took.

    run_bench.py BIN_FOLDER MIXES_FOLDER [STROKES [RUNS]]
"""
import os
import pathlib
import re
import subprocess
import sys

PROGRAMS = ["sasblock", "lockswap", "spiroplot"]
RESULT = re.compile(r"bench: (\d+) strokes, (\d+) sent, ([\d.]+) ns per stroke")


def per_stroke(program, mix, strokes):
    env = dict(os.environ, BENCH_SCRIPT=str(mix), BENCH_STROKES=str(strokes))
    env.pop("DISPLAY", None)
    run = subprocess.run([str(program)], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, timeout=120)
    found = RESULT.search(run.stderr)
    if run.returncode != 0 or not found or int(found.group(1)) != strokes:
        raise RuntimeError(f"{program.name} on {mix.name}: exit {run.returncode}: {run.stderr.strip()}")
    return float(found.group(3))


def main():
    bin_dir, mixes = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    strokes = int(sys.argv[3]) if len(sys.argv) > 3 else 2000000
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 7
    print(f"{'program':<10} {'ns/stroke':>10} {'pass-through':>13} {'ratio':>6}   (best of {runs}, {strokes} strokes)")
    for name in PROGRAMS:
        mix = mixes / f"{name}.txt"
        # Turn about, so that a busy moment of the machine falls on both.
        program, bare = float("inf"), float("inf")
        for _ in range(runs):
            program = min(program, per_stroke(bin_dir / f"bench_{name}", mix, strokes))
            bare = min(bare, per_stroke(bin_dir / "bench_passthrough", mix, strokes))
        print(f"{name:<10} {program:>10.2f} {bare:>13.2f} {program / bare:>5.2f}x")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        print("bench failed:", error)
        sys.exit(1)
