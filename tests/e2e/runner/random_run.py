"""A random machine case ([random] in tests/e2e/FORMAT.md): the plan made
from the seed (random_plan.py) runs in the test machine; then the same
strokes, as the program received them, play through it with STROVEN_SCRIPT
there, and what reached the system must equal what that run sent, by the
live capture's rules (random_model.py), with no key left down. A failure
names the seed and how to run it again."""
import bisect
import os
import re
import shlex

from . import machine_run
from .common import report, scratch_folder
from .random_model import MARKED_MOMENTS, expected_streams, program_input, scan_code, transcript_parts
from .case_format import MAIN_RUN, ScenarioError
from .random_plan import REPLUGGED, random_plan

SEED_VARIABLE = "E2E_SEED"
RECORDED = re.compile(r"^(.*) (key|button) (\d+) (down|up|repeat)$")
SHOWN_LINES = 6
MOMENTS_SAID = {"stall": "the program stalled", "resume": "it had caught up",
                "unplug": "keyboard {} went", "grabbed": "keyboard {} was back and grabbed",
                "end": "all was typed"}


def read_random_section(scenario, lines, by_name):
    keys, events = [], None
    for line in lines:
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "keys" and len(words) > 1:
            keys += words[1:]
        elif words[0] == "events" and len(words) == 2 and words[1].isdigit():
            events = int(words[1])
        else:
            raise ScenarioError(f"{scenario}: [random] takes 'keys NAME...' and 'events N', not '{line}'")
    for key in keys:
        if scan_code(key, by_name) is None:
            raise ScenarioError(f"{scenario}: [random] cannot type '{key}'")
    if len(set(keys)) < 4 or not events:
        raise ScenarioError(f"{scenario}: [random] needs four keys or more and a number of events")
    return keys, events


def recorded(text):
    """The record by source, [(event, time order)], and the order of its
    "devices" lines (the plan's marks)."""
    by_source, marks = {}, []
    for order, line in enumerate(text.splitlines()):
        event = RECORDED.match(line)
        if line.startswith("devices"):
            marks.append(order)
        elif event:
            by_source.setdefault(event.group(1), []).append((" ".join(event.group(2, 3, 4)), order))
        else:
            by_source.setdefault(line.rsplit(" ", 1)[0], []).append((line, order))
    return by_source, marks


def key_line(item, by_name):
    return f"key {by_name[item.key]} {('up', 'down', 'repeat')[item.value]}"


def direct_strokes(typed, direct, marks, moments, by_name, failures):
    """How many of keyboard 2's events reached the system straight from it
    after each plugging in, before the library grabbed it: the first ones
    typed on it, and only while it could not be grabbed yet. Those of a
    plugging in are recorded from its unplugging's mark to the next one's."""
    windows, counts = [], []
    for item in typed:
        if item.kind == "plug":
            windows.append(([], [0]))
        elif item.kind == "grabbed":
            windows[-1][1].append(len(windows[-1][0]))
        elif item.kind == "key" and item.device == REPLUGGED and windows:
            windows[-1][0].append(key_line(item, by_name))
    unplugged = [marks[n] for n, moment in enumerate(moments) if moment == "unplug"] + [float("inf")]
    for number, (typed_after, (_, before_grab)) in enumerate(windows):
        seen = [event for event, order in direct if unplugged[number] < order < unplugged[number + 1]]
        counts.append(len(seen))
        if seen != typed_after[:len(seen)] or len(seen) > before_grab or left_down(seen):
            failures.append(f"keyboard {REPLUGGED} plugged in again ({number + 1}): what reached the system "
                            f"straight from it is not its first strokes, typed before it could be grabbed "
                            f"(at most {before_grab}) and leaving no key down:\n  " + "\n  ".join(seen[:40]))
    if len(direct) != sum(counts):
        failures.append(f"keyboard {REPLUGGED}: strokes reached the system straight from it "
                        f"while it was grabbed: {[event for event, _ in direct]}")
    return counts


def during(segment, moments):
    """When a segment of the run was, for a failure's text."""
    def said(moment):
        return MOMENTS_SAID[moment].format(REPLUGGED)

    begins = "from the start" if segment == 0 else f"from when {said(moments[segment - 1])}"
    return begins + (f" until {said(moments[segment])}" if segment < len(moments) else " on, as it stopped")


def matched(expected, actual):
    """None, or where the actual stream leaves the expected one (optional
    lines may be missing)."""
    at = 0
    for number, (line, optional) in enumerate(expected):
        if at < len(actual) and actual[at] == line:
            at += 1
        elif not optional:
            return number, at
    return None if at == len(actual) else (len(expected), at)


def difference(source, when, expected, actual, where, by_number):
    wanted, got = where

    def around(lines, at):
        named = [machine_run.named_record(f"{source} {line}", by_number).strip() for line in lines]
        return "\n".join(("> " if n == at else "  ") + line for n, line in enumerate(named)
                         if at - SHOWN_LINES <= n <= at + SHOWN_LINES)

    return (f"{source}, {when}: what reached the system leaves what the script run sent at event {got + 1} "
            f"(of {len(actual)}; expected {len([1 for _, optional in expected if not optional])}):\n"
            f"--- expected ---\n{around([line for line, _ in expected], wanted)}\n"
            f"--- reached the system ---\n{around(actual, got)}")


def left_down(events):
    """The keys that a source's events leave down."""
    down = set()
    for event in events:
        _, code, state = event.split()
        if state == "down":
            down.add(int(code))
        elif state == "up":
            down.discard(int(code))
    return down


def play_script(script, program, platform, scratch, work_root):
    """The program on the script in the machine: its transcript and output."""
    (scratch / "script.txt").write_text("".join(line + "\n" for line in script))
    command = (f"STROVEN_SCRIPT=script.txt STROVEN_TRANSCRIPT=transcript.txt "
               f"exec {shlex.quote(str(platform.bin_dir / program))} > script-stdout.txt")
    code, output = machine_run.machine.run(work_root, ["sh", "-c", command], cwd=scratch)
    if code != 0:
        raise machine_run.machine.MachineError(f"the script run of {program} ended with {code}:\n{output}")
    return (scratch / "transcript.txt").read_text(), (scratch / "script-stdout.txt").read_text()


def run_random_case(location, settings, sections, platform, work_root, seed_override=None):
    scenario, program = location.path, settings["program"]
    by_name, by_number = machine_run.event_codes()
    keys, events = read_random_section(scenario, sections[MAIN_RUN]["random"], by_name)
    seed = seed_override or os.environ.get(SEED_VARIABLE) or settings.get("seed")
    if not seed or not seed.isdigit():
        raise ScenarioError(f"{scenario}: a random case needs 'seed N' (or {SEED_VARIABLE}=N)")
    lines, typed = random_plan(int(seed), program, keys, events, settings.get("pace", "20"))
    plan = machine_run.machine_plan(lines, program, by_name)
    scratch = scratch_folder(location, platform, work_root)
    failures = []
    try:
        code, output = machine_run.run_driver(settings, plan, platform, scratch, work_root)
        if code != 0:
            failures.append(f"input_driver ended with {code}:\n{output}")
        by_source, marks = recorded((scratch / "reaches.txt").read_text())
        moments = [item.kind for item in typed if item.kind in MARKED_MOMENTS]
        if len(marks) != len(moments):
            raise machine_run.machine.MachineError(f"the record holds {len(marks)} marks, not {len(moments)}")
        for source, events in by_source.items():
            if any(event.endswith(" dropped") for event, _ in events):
                failures.append(f"the recorder fell behind {source} (its buffer overflowed): "
                                f"the machine was too slow for the pace")
        counts = direct_strokes(typed, by_source.pop(str(REPLUGGED), []), marks, moments, by_name, failures)
        script, timeline = program_input(typed, counts, by_name)
        transcript, script_stdout = play_script(script, program, platform, scratch, work_root)
    except (machine_run.machine.MachineError, OSError) as error:
        failures.append(str(error))
        return finish(failures, seed, location)
    print(f"keyboard {REPLUGGED}'s strokes before its grab, each time it came back: {counts}")
    streams, ends = expected_streams(timeline, transcript_parts(transcript, by_name), program)
    for source in sorted(set(streams) | set(by_source)):
        expected, actual = streams.get(source, []), by_source.get(source, [])
        for segment in range(len(moments) + 1):
            wanted = [(line, optional) for line, optional, part in expected if part == segment]
            got = [event for event, order in actual if bisect.bisect(marks, order) == segment]
            where = matched(wanted, got)
            if where:
                failures.append(difference(source, during(segment, moments), wanted, got, where, by_number))
        before_end = [event for event, order in actual if order < marks[-1]]
        device = int(source.split()[-1]) if source.startswith(program + " ") else None
        stuck = left_down(before_end) - ends.get(device, set())
        if stuck:
            failures.append(f"{source}: left down once all was typed: " +
                            ", ".join(by_number.get(code, str(code)) for code in sorted(stuck)))
    # What the program printed for the strokes it received, as in its script run.
    machine_run.check_machine_run(program, {"stdout": script_stdout.splitlines()}, scratch, failures)
    return finish(failures, seed, location)


def finish(failures, seed, location):
    if failures:
        name = f"e2e.machine.{location.folder}.{location.name}"
        failures.append(f"seed {seed} fails; again: {SEED_VARIABLE}={seed} unshare -n ctest "
                        f"--test-dir build/native -R '^{re.escape(name)}$' --output-on-failure")
    else:
        print(f"seed {seed}")
    return report(failures)
