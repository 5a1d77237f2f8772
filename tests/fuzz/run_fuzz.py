#!/usr/bin/env python3
"""Runs the script fuzz target for a fixed time, seeded with the example
scripts and the [script] sections of the end-to-end scenarios.

    run_fuzz.py FUZZER WORK_FOLDER SECONDS

New inputs the fuzzer finds stay in WORK_FOLDER/corpus for the next run; a
crash leaves its input in WORK_FOLDER as crash-*.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SECTION = re.compile(r"^\[(\w+)(?:\s+[\w-]+)?\]\s*$")


def scenario_scripts(path):
    """The [script] sections of a scenario file, with {dir} made a plain path."""
    scripts, current = [], None
    for line in path.read_text(errors="replace").split("\n"):
        header = SECTION.match(line)
        if header:
            current = [] if header.group(1) == "script" else None
            if current is not None:
                scripts.append(current)
        elif current is not None:
            current.append(line.replace("{dir}", "/tmp/stroven-fuzz-seed"))
    return ["\n".join(lines).strip() + "\n" for lines in scripts]


def write_seeds(seeds):
    seeds.mkdir(parents=True, exist_ok=True)
    count = 0
    for example in sorted((ROOT / "examples").glob("*.txt")):
        (seeds / example.name).write_bytes(example.read_bytes())
        count += 1
    for scenario in sorted((ROOT / "tests" / "e2e").glob("**/*.scn")):
        for number, script in enumerate(scenario_scripts(scenario)):
            name = f"{scenario.parent.name}-{scenario.stem}-{number}.txt"
            (seeds / name).write_text(script)
            count += 1
    return count


def main():
    fuzzer, work, seconds = sys.argv[1], pathlib.Path(sys.argv[2]), int(sys.argv[3])
    corpus, seeds = work / "corpus", work / "seeds"
    corpus.mkdir(parents=True, exist_ok=True)
    print(f"{write_seeds(seeds)} seed scripts; fuzzing for {seconds} s")
    command = [fuzzer, f"-max_total_time={seconds}", "-timeout=20", "-max_len=4096",
               f"-artifact_prefix={work}/", str(corpus), str(seeds)]
    return subprocess.run(command, cwd=work).returncode


if __name__ == "__main__":
    sys.exit(main())
