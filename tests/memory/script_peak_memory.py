"""Peak memory of a program playing a long stroke script, whatever it holds.

    script_peak_memory.py BIN_DIR [MEGABYTES]

Generates scripts of MEGABYTES (default 48) each of one kind of line, ending
in a bad line so that the library reads the whole script, keeps it, refuses
it and plays nothing; runs sasblock on each (STROVEN_SCRIPT) under /usr/bin/time, which gives its
peak resident memory (a child of this Python would count Python's own
pages from before the exec). Each must stay within 1.5
times the script's size above the program's peak on a script of one line.
"""

import os
import pathlib
import subprocess
import sys
import tempfile

KINDS = {
    "key strokes": "key 1 0x1E down\n",
    "mouse strokes": "mouse 11 rel 3 -1\n",
    "wait-for lines": "wait-for /\n",
    "signal lines": "signal /tmp/s\n",
    "comments": "#\n",
}
BAD_LINE = "no-such-line\n"
BOUND = 1.5
TIME = "/usr/bin/time"


def write_script(path, line, size):
    block = line * ((1 << 20) // len(line))
    with open(path, "w") as out:
        written = 0
        while written < size:
            out.write(block)
            written += len(block)
        out.write(BAD_LINE)
    return path.stat().st_size


def peak_kilobytes(program, script):
    env = {k: v for k, v in os.environ.items() if not k.startswith("STROVEN_")}
    env["STROVEN_SCRIPT"] = str(script)
    peak = script.with_suffix(".peak")
    done = subprocess.run([TIME, "-f", "%M", "-o", str(peak), program], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    error = done.stderr.decode(errors="replace")
    if "nothing is played" not in error:
        raise RuntimeError(f"{script.name}: the script was not refused as planned: {error}")
    return int(peak.read_text().split()[-1])  # kilobytes


def main(bin_dir, megabytes="48"):
    if not os.path.exists(TIME):
        print(f"no {TIME}: install the time package (scripts/setup.sh)")
        return 1
    program = str(pathlib.Path(bin_dir) / "sasblock")
    size = int(megabytes) << 20
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        one_line = pathlib.Path(folder) / "one_line.txt"
        one_line.write_text(BAD_LINE)
        base = peak_kilobytes(program, one_line)
        print(f"one line: peak {base} kB")
        for kind, line in KINDS.items():
            script = pathlib.Path(folder) / "script.txt"
            script_size = write_script(script, line, size)
            peak = peak_kilobytes(program, script)
            above = (peak - base) * 1024
            ratio = above / script_size
            print(f"{kind}: script {script_size >> 20} MB, peak {peak} kB, {ratio:.2f} times the script")
            if ratio > BOUND:
                failures.append(f"{kind}: {ratio:.2f} times the script, more than {BOUND}")
            script.unlink()
        # One endless word: refused at the line's bound, not held whole.
        script = pathlib.Path(folder) / "word.txt"
        with open(script, "w") as out:
            out.write("key 1 0x1E ")
            for _ in range(size >> 20):
                out.write("x" * (1 << 20))
            out.write("\n")
        peak = peak_kilobytes(program, script)
        print(f"one {size >> 20} MB word: peak {peak} kB")
        if (peak - base) * 1024 > (4 << 20):
            failures.append(f"one long word: {peak - base} kB above one line")
    for failure in failures:
        print(f"FAILED {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
