#!/usr/bin/env python3
"""Runs one end-to-end scenario: a built program against the stand-in capture
library, strokes in, transcript, console text and exit code out.

A scenario file:

    # free text: what the scenario shows
    program sasblock          the program to run (required)
    platforms native          where it runs: native, wine or both (default),
                              or live or vm (below)
    script-from stdin         feed the script on standard input
                              (STROVEN_SCRIPT=-), not from a file
    script-from none          no STROVEN_SCRIPT: live capture, on a device
                              folder of the scratch folder's that holds no
                              devices (STROVEN_DEV), never the machine's own
    display none              run without an X display (DISPLAY removed)
    transcript-file NAME      the transcript expected is the file NAME beside
                              the scenario (for long ones), in place of a
                              [transcript] section

    [script]                  the stroke script, verbatim
    [transcript]              the transcript expected, verbatim
    [stdout]                  standard output expected, verbatim (on Windows
                              each line ends in CR LF); a blank line inside
                              stands for an empty line of output
    [stderr]                  lines that must each appear in standard error
    [exit]                    the exit code expected (0 when left out)

A live scenario ("platforms live", run with --platform live) runs the
Windows program under Wine on the live capture of a desktop of its own (the
Wine prefix given and the X display --display), with the test tool
stroke_driver (from --tools, where the program is looked for too when --bin
lacks it) standing in for the devices. The driver hooks the input first and
puts the cursor at (100, 100); the program starts with STROVEN_READY set, and
the driver injects once the program waits for strokes.

    end itself|close          after the input the program ends by itself, or
                              is closed as taskkill closes it (default close)
    settle MS                 the input has settled once nothing reached the
                              system for MS milliseconds (default 1000)

    [inject]                  what the devices do, as stroke_driver reads it
    [reaches]                 what must reach the system, one regular
                              expression per event line that stroke_driver
                              records; a line may end in {N}, {N,} or {N,M}
                              to match that many events in a row, a line
                              "..." matches any run of events, and blank
                              lines and lines starting with '#' are skipped
    [stdout], [exit]          as above

A machine case ("platforms vm", run with --platform vm; the files are
tests/e2e/vm/<program>/*.scn) runs the Linux program on live capture in the
test machine (tests/vm/vm.py: a real kernel, evdev and uinput), on
stand-in devices that input_driver (from --tools) makes, types on and
watches. The runner writes the plan, has the machine that serves --work run
the driver, and checks what the driver recorded and each run's output.

    program NAME|none         the program the plan starts (none: the harness
                              on its own, no program)
    settle MS                 the input has settled once nothing reached the
                              system for MS milliseconds (default 1000); the
                              driver waits for it after the plan, stops the
                              runs still going (SIGTERM), and waits for it again
    pace MS                   the pause after each injected frame (default 20)
    library-mark REGEX        the library's mark in a device's phys, its first
                              group the process id (default "stroven-(\d+)/")

    [inject]                  the plan, one step a line, carried out in order:
        keyboard|mouse|combo N [name="..."] [phys=TEXT] [vendor=N] [product=N]
                  [bus=N] [version=N] [repeat]
                              plug in stand-in N (1-99; combo: keys and a
                              pointer on one node; repeat: the kernel repeats
                              held keys). Defaults: name "stand-in keyboard N"
                              (mouse, combo), phys "standin-N/input0", USB,
                              vendor 0x1209, product 0x7000 + N
        unplug N              remove it (plugging N in again brings back the
                              same name and ids)
        key N CODE down|up|repeat       button N CODE down|up
        move N DX DY          wheel N STEPS
                              what stand-in N does; CODE is a kernel name
                              (KEY_CAPSLOCK, BTN_LEFT) or number; a line may
                              end in {COUNT} to do it COUNT times
        pause MS
        start PROGRAM [as RUN]
                              start a program (from --bin or --tools) with
                              STROVEN_READY set, and go on once it is ready
                              (or has ended); when the plan starts none,
                              "start NAME" of the program setting comes after
                              the stand-ins plugged in at its head
        stop RUN | kill RUN   once the input has settled (what was typed has
                              gone through), SIGTERM or SIGKILL the run, and
                              wait for its end
        wait RUN              wait until the run ends by itself
        devices               record the input devices there are now: a line
                              "devices SOURCE; SOURCE; ..." (sorted; SOURCE as
                              below), e.g. to show that none of the library's
                              is left behind
    [reaches]                 what must reach the system, as for a live case,
                              matched against the record, one event a line:
        SOURCE key CODE down|up|repeat  SOURCE button CODE down|up
        SOURCE move DX DY     SOURCE wheel N     SOURCE abs X Y
        SOURCE dropped        (a reader's buffer overflowed)
        devices SOURCE; ...   (the "devices" step)
                              with codes by name, a pointer's frame as one
                              line (its movement before its buttons), and
                              SOURCE the device: a stand-in's number when the
                              stand-in itself reaches the system (no one grabs
                              it); for a device whose phys holds the library's
                              mark, the runs whose marks it holds, outermost
                              first ("lockswap", "sasblock/lockswap" for
                              sasblock's device made from lockswap's; "library"
                              for a process the plan did not start), then the
                              number of the stand-in whose name and ids it
                              carries, or its name in quotes ('lockswap
                              "stroven absolute pointer"'); 'other "NAME"' for
                              any other device. Events are in the order of
                              their kernel time stamps.
    [stdout RUN], [stderr RUN], [exit RUN]
                              as above, for the run named RUN ([stdout] for
                              the program setting's); a killed run's exit is
                              not checked, and one that ended on a signal
                              fails any [exit]

Sections run to the next header. "{dir}" in any section stands for the
scenario's scratch folder, and "{dir}/a/b" for a path below it, in the form
the program's platform uses. "(no transcript written)" as the whole
[transcript] expects a run that never made a capture context.

Several runs of the program (single-copy programs): the run above is named
"main" and starts at once. Step lines, among the settings, are carried out
one after another, each once its condition holds:

    start NAME [when PATH | after RUN]    start a further run of the program
    kill RUN [when PATH | after RUN]      kill a run that still runs
    create PATH [when PATH | after RUN]   create the empty file PATH

"when PATH" waits until the file exists (the programs' scripts make such
files with "signal PATH" and wait for them with "wait-for PATH"); "after RUN"
waits until that run has ended. A further run has sections of its own, named
after it: [script NAME], [transcript NAME], [stdout NAME], [stderr NAME],
[exit NAME]; its files in the scratch folder end in "-NAME" (script-NAME.txt,
transcript-NAME.txt), the main run's are script.txt and transcript.txt. Each
run is checked like the main one, except that a killed run's exit code is
not. The runner waits for every run to end; the whole scenario has
TIMEOUT_SECONDS.
"""
import argparse
import difflib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).absolute().parent.parent / "vm"))
import vm  # noqa: E402  the test machine, for --platform vm

SECTION = re.compile(r"^\[(script|transcript|stdout|stderr|exit|inject|reaches)(?:\s+([\w-]+))?\]\s*$")
SETTINGS = {"program", "platforms", "script-from", "transcript-file", "display", "end", "settle",
            "pace", "library-mark"}
STEP = re.compile(r"^(start|kill|create)\s+(\S+)(?:\s+(when|after)\s+(\S+))?\s*$")
MAIN_RUN = "main"
NO_TRANSCRIPT = "(no transcript written)"
TIMEOUT_SECONDS = 120
LIVE_START_SECONDS = 60
LIVE_END_SECONDS = 30
# A machine case: the driver's own limits (a minute for a program to be
# ready, a minute to settle) come first.
MACHINE_CASE_SECONDS = 240
POLL_SECONDS = 0.02


class ScenarioError(Exception):
    pass


class Step:
    def __init__(self, line, action, target, condition, argument):
        self.line, self.action, self.target = line, action, target
        self.condition, self.argument = condition, argument


def parse_scenario(path):
    """Settings, sections by run name (then by section name), and steps."""
    settings, sections, steps, current = {}, {}, [], None
    for number, line in enumerate(path.read_text().split("\n"), 1):
        header = SECTION.match(line)
        if header:
            name, run = header.group(1), header.group(2) or MAIN_RUN
            current = sections.setdefault(run, {})
            if name in current:
                raise ScenarioError(f"{path}:{number}: [{name}] given twice for run {run}")
            current[name] = []
            current = current[name]
        elif current is not None:
            current.append(line)
        elif line.strip() and not line.lstrip().startswith("#"):
            step = STEP.match(line.strip())
            if step:
                steps.append(Step(number, *step.groups()))
                continue
            words = line.split(None, 1)
            if words[0] not in SETTINGS or len(words) != 2:
                raise ScenarioError(f"{path}:{number}: unknown setting '{line.strip()}'")
            settings[words[0]] = words[1].strip()
    for run in sections.values():  # trailing blank lines belong to no section
        for lines in run.values():
            while lines and not lines[-1].strip():
                lines.pop()
    if "program" not in settings:
        raise ScenarioError(f"{path}: no 'program' setting")
    if "transcript-file" in settings:
        main_run = sections.setdefault(MAIN_RUN, {})
        if "transcript" in main_run:
            raise ScenarioError(f"{path}: both a transcript-file and a [transcript] section")
        expected = path.parent / settings["transcript-file"]
        if not expected.is_file():
            raise ScenarioError(f"{path}: no transcript file {expected}")
        main_run["transcript"] = expected.read_text().splitlines()
    if settings.get("display", "none") != "none":
        raise ScenarioError(f"{path}: 'display' takes only 'none'")
    if settings.get("platforms") != "vm":  # a machine case's runs are started by its [inject]
        check_steps(path, steps, sections)
    return settings, sections, steps


def check_steps(path, steps, sections):
    runs = {MAIN_RUN}
    for step in steps:
        where = f"{path}:{step.line}"
        if step.condition == "after" and step.argument not in runs:
            raise ScenarioError(f"{where}: no run '{step.argument}' started before")
        if step.action == "start":
            if step.target in runs:
                raise ScenarioError(f"{where}: run '{step.target}' started twice")
            runs.add(step.target)
        elif step.action == "kill":
            if step.target not in runs:
                raise ScenarioError(f"{where}: no run '{step.target}' started before")
            if "exit" in sections.get(step.target, {}):
                raise ScenarioError(f"{where}: a killed run has no [exit] to check")
    for run in sections:
        if run not in runs:
            raise ScenarioError(f"{path}: sections for run '{run}', which no step starts")


class Platform:
    def __init__(self, name, bin_dir, wine_prefix, tools_dir="", display=""):
        self.name, self.wine_prefix = name, wine_prefix
        self.bin_dir = pathlib.Path(bin_dir).absolute()  # the runs start in their scratch folder
        self.tools_dir, self.display = pathlib.Path(tools_dir or bin_dir).absolute(), display
        self.windows = name in ("wine", "live")

    def path(self, local):
        if self.windows:
            return "Z:" + str(local).replace("/", "\\")
        return str(local)

    def command(self, program):
        if self.windows:
            found = self.bin_dir / (program + ".exe")
            if not found.exists():  # the live tests' own tools
                found = self.tools_dir / (program + ".exe")
            return ["wine", str(found)]
        return [str(self.bin_dir / program)]

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("STROVEN_")}
        if self.windows:
            env.update(WINEPREFIX=self.wine_prefix, WINEDEBUG="-all")
        if self.name == "live":
            # The tests' own desktop, never the user's; tools find stroven.dll.
            env.update(DISPLAY=self.display, WINEPATH=self.path(self.bin_dir))
        return env

    def newline(self):
        return "\r\n" if self.windows else "\n"


DIR_PATH = re.compile(r"\{dir\}((?:/\S*)?)")


def fill(lines, scratch, platform):
    """Puts the scratch folder, and paths below it, in the platform's form."""
    return [DIR_PATH.sub(lambda m: platform.path(str(scratch) + m.group(1)), line)
            for line in lines]


def local_path(text, scratch):
    """A path of a step, as the runner itself sees it."""
    return pathlib.Path(DIR_PATH.sub(lambda m: str(scratch) + m.group(1), text))


def compare(what, expected, actual, failures):
    if expected != actual:
        diff = difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                    "expected " + what, "actual " + what)
        failures.append("".join(diff) or f"{what} differs: {expected!r} != {actual!r}")


class Run:
    """One run of the program: its files in the scratch folder, its process."""

    def __init__(self, name, sections, scratch):
        self.name, self.sections = name, sections
        suffix = "" if name == MAIN_RUN else "-" + name
        self.files = {kind: scratch / f"{kind}{suffix}.txt"
                      for kind in ("script", "transcript", "stdout", "stderr")}
        self.process, self.killed = None, False

    def label(self, what):
        return what if self.name == MAIN_RUN else f"{what} of run {self.name}"

    def start(self, program, platform, scratch, script_from, without_display):
        script_text = "\n".join(fill(self.sections.get("script", []), scratch, platform)) + "\n"
        self.files["script"].write_text(script_text)
        env = platform.environment()
        if without_display:
            env.pop("DISPLAY", None)
        env["STROVEN_TRANSCRIPT"] = platform.path(self.files["transcript"])
        from_stdin = script_from == "stdin"
        if script_from == "none":
            devices = scratch / "no-devices"
            devices.mkdir(exist_ok=True)
            env["STROVEN_DEV"] = platform.path(devices)
        else:
            env["STROVEN_SCRIPT"] = "-" if from_stdin else platform.path(self.files["script"])
        # Output goes to files, not pipes: Wine's helper processes may
        # inherit and keep them open long after the program has ended.
        with open(self.files["script"] if from_stdin else os.devnull, "rb") as stdin, \
                open(self.files["stdout"], "wb") as out, open(self.files["stderr"], "wb") as err:
            self.process = subprocess.Popen(platform.command(program), env=env, cwd=scratch,
                                            stdin=stdin, stdout=out, stderr=err)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.killed = True

    def check(self, platform, scratch, failures):
        sections = self.sections
        stdout = self.files["stdout"].read_bytes().decode(errors="replace")
        stderr = self.files["stderr"].read_bytes().decode(errors="replace")
        if "transcript" in sections:
            expected = "".join(line + "\n" for line in fill(sections["transcript"], scratch, platform))
            transcript = self.files["transcript"]
            actual = transcript.read_text() if transcript.exists() else NO_TRANSCRIPT + "\n"
            compare(self.label("transcript"), expected, actual, failures)
        expected_stdout = "".join(line + platform.newline()
                                  for line in fill(sections.get("stdout", []), scratch, platform))
        compare(self.label("stdout"), expected_stdout, stdout, failures)
        for line in fill(sections.get("stderr", []), scratch, platform):
            if line.strip() and line not in stderr:
                failures.append(f"{self.label('standard error')} lacks: {line}\n"
                                f"--- standard error ---\n{stderr}")
        if self.killed:
            return
        expected_exit = int((sections.get("exit") or ["0"])[0])
        if self.process.returncode != expected_exit:
            failures.append(f"{self.label('exit code')} {self.process.returncode}, expected "
                            f"{expected_exit}\n--- standard error ---\n{stderr}")


def await_condition(step, runs, scratch, deadline):
    """Waits until the step may act; returns what went wrong, or None."""
    if step.condition is None:
        return None
    while time.monotonic() < deadline:
        if step.condition == "after":
            if not runs[step.argument].running():
                return None
        elif local_path(step.argument, scratch).exists():
            return None
        elif not any(run.running() for run in runs.values()):
            return f"line {step.line}: {step.argument} never appeared; every run had ended"
        time.sleep(POLL_SECONDS)
    return f"line {step.line}: still waiting after {TIMEOUT_SECONDS} s for {step.argument}"


def play_steps(steps, runs, sections, start_run, scratch, deadline):
    for step in steps:
        problem = await_condition(step, runs, scratch, deadline)
        if problem:
            return problem
        if step.action == "start":
            runs[step.target] = Run(step.target, sections.get(step.target, {}), scratch)
            start_run(runs[step.target])
        elif step.action == "kill":
            if not runs[step.target].running():
                return f"line {step.line}: run {step.target} had ended before it was to be killed"
            runs[step.target].kill()
        else:
            local_path(step.target, scratch).touch()
    return None


def scratch_folder(scenario, platform, work_root):
    scratch = pathlib.Path(work_root) / platform.name / scenario.parent.name / scenario.stem
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    return scratch


def report(failures):
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("passed")
    return 1 if failures else 0


def run(scenario, platform, work_root):
    settings, sections, steps = parse_scenario(scenario)
    wanted = settings.get("platforms", "both")
    if wanted != platform.name and not (wanted == "both" and platform.name in ("native", "wine")):
        raise ScenarioError(f"{scenario}: not a scenario for {platform.name}")
    if platform.name == "vm":
        if steps:
            raise ScenarioError(f"{scenario}:{steps[0].line}: a machine case starts and stops "
                                f"its runs in [inject]")
        return run_vm(scenario, settings, sections, platform, work_root)
    if platform.name == "live":
        return run_live(scenario, settings, sections.get(MAIN_RUN, {}), platform, work_root)

    scratch = scratch_folder(scenario, platform, work_root)
    script_from = settings.get("script-from", "file")
    if script_from not in ("file", "stdin", "none"):
        raise ScenarioError(f"{scenario}: 'script-from' is stdin or none, not '{script_from}'")
    without_display = settings.get("display") == "none"

    def start_run(one):
        one.start(settings["program"], platform, scratch, script_from, without_display)

    deadline = time.monotonic() + TIMEOUT_SECONDS
    runs = {MAIN_RUN: Run(MAIN_RUN, sections.get(MAIN_RUN, {}), scratch)}
    failures = []
    try:
        start_run(runs[MAIN_RUN])
        problem = play_steps(steps, runs, sections, start_run, scratch, deadline)
        if problem:
            failures.append(problem)
        for one in runs.values():
            try:
                one.process.wait(timeout=max(0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                failures.append(f"{one.label(settings['program'])} still ran after "
                                f"{TIMEOUT_SECONDS} s")
    finally:
        for one in runs.values():
            if one.running():
                one.kill()

    if not failures:
        for one in runs.values():
            one.check(platform, scratch, failures)
    return report(failures)


REPEAT = re.compile(r"^(.*?)\s+\{(\d+)(,(\d*))?\}$")


def events_pattern(lines):
    """One regular expression for the whole record from the [reaches] lines."""
    parts = []
    for line in lines:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line == "...":
            parts.append(r"(?:[^\n]*\n)*?")
            continue
        repeat = REPEAT.match(line)
        if repeat:
            low, comma, high = repeat.group(2), repeat.group(3), repeat.group(4) or ""
            parts.append(f"(?:{repeat.group(1)}\\n){{{low}{',' + high if comma else ''}}}")
        else:
            parts.append(f"(?:{line})\\n")
    return re.compile("".join(parts))


def wait_for_file(path, process, seconds):
    deadline = time.monotonic() + seconds
    while not path.exists():
        if process.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def close_program(program, platform, env, process):
    """Closes the program's windows, as taskkill does, and waits for its end."""
    subprocess.run(["wine", "taskkill", "/im", program + ".exe"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=LIVE_END_SECONDS)
    try:
        process.wait(timeout=LIVE_END_SECONDS)
        return True
    except subprocess.TimeoutExpired:
        return False


def run_live(scenario, settings, sections, platform, work_root):
    if "reaches" not in sections:
        raise ScenarioError(f"{scenario}: a live scenario needs [reaches]")
    end = settings.get("end", "close")
    if end not in ("itself", "close"):
        raise ScenarioError(f"{scenario}: 'end' is itself or close, not '{end}'")
    scratch = scratch_folder(scenario, platform, work_root)
    plan, record = scratch / "inject.txt", scratch / "reaches.txt"
    hooked, ready = scratch / "hooked", scratch / "ready"
    plan.write_text("\n".join(sections.get("inject", [])) + "\n")
    env = platform.environment()
    program = settings["program"]
    failures = []

    def output(name):
        return open(scratch / name, "wb")

    driver_command = platform.command("stroke_driver") + [
        platform.path(plan), platform.path(record), platform.path(hooked), platform.path(ready),
        settings.get("settle", "1000")]
    with output("driver.txt") as driver_out, output("stdout.txt") as out, output("stderr.txt") as err:
        # The driver hooks first, so its hooks see what passes the program's.
        driver = subprocess.Popen(driver_command, env=env, cwd=scratch, stdin=subprocess.DEVNULL,
                                  stdout=driver_out, stderr=driver_out)
        if not wait_for_file(hooked, driver, LIVE_START_SECONDS):
            driver.kill()
            print("FAIL: stroke_driver did not hook the input:",
                  (scratch / "driver.txt").read_bytes().decode(errors="replace"))
            return 1
        env["STROVEN_READY"] = platform.path(ready)
        process = subprocess.Popen(platform.command(program), env=env, cwd=scratch,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            driver_result = driver.wait(timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            driver.kill()
            driver_result = "none: killed"
        if driver_result != 0:
            failures.append(f"stroke_driver ended with {driver_result}: " +
                            (scratch / "driver.txt").read_bytes().decode(errors="replace"))
        ended = True
        if end == "itself":
            try:
                process.wait(timeout=LIVE_END_SECONDS)
            except subprocess.TimeoutExpired:
                failures.append(f"{program} did not end by itself")
                ended = False
        if process.poll() is None and not close_program(program, platform, env, process):
            failures.append(f"{program} did not end when closed")
            ended = False
        if not ended:
            process.kill()
            # A program killed with its hooks in place leaves the desktop's
            # other hooks dead: start the next case on a fresh wineserver.
            subprocess.run(["wineserver", "--kill"], env=env)

    actual = record.read_text() if record.exists() else ""
    if not events_pattern(sections["reaches"]).fullmatch(actual):
        failures.append(mismatch(actual))
    program_run = Run(MAIN_RUN, sections, scratch)
    program_run.process, program_run.killed = process, not ended
    program_run.check(platform, scratch, failures)
    return report(failures)

EVENT_CODES = pathlib.Path("/usr/include/linux/input-event-codes.h")
CODE_DEFINE = re.compile(r"^#define\s+((?:KEY|BTN)_\w+)\s+(\w+)")
# Names that mark a range, not a key or button of their own.
RANGE_NAMES = {"KEY_RESERVED", "KEY_MIN_INTERESTING", "BTN_MISC", "BTN_MOUSE", "BTN_JOYSTICK",
               "BTN_GAMEPAD", "BTN_DIGI", "BTN_WHEEL", "BTN_TRIGGER_HAPPY"}
CODE_NAME = re.compile(r"\b(?:KEY|BTN)_[A-Z0-9_]+\b")
RECORDED_CODE = re.compile(r"^(.* (?:key|button) )(\d+)( \w+)$")
DEVICE_LINE = re.compile(r"^\s*(keyboard|mouse|combo)\s")
START_LINE = re.compile(r"^\s*start\s+(\S+)(?:\s+as\s+(\S+))?\s*(?:#.*)?$")
DEFAULT_LIBRARY_MARK = r"stroven-(\d+)/"


def event_codes():
    """Key and button names of the kernel's header: by name, and by number."""
    by_name, by_number = {}, {}
    for line in EVENT_CODES.read_text().splitlines():
        define = CODE_DEFINE.match(line)
        if not define:
            continue
        name, value = define.groups()
        number = by_name.get(value) if not value[0].isdigit() else int(value, 0)
        if number is None:
            continue
        by_name[name] = number
        if name not in RANGE_NAMES and not name.endswith(("_MAX", "_CNT")):
            by_number.setdefault(number, name)
    return by_name, by_number


def machine_plan(lines, program, by_name, where):
    """The [inject] lines with key names as numbers; the program's start
    after the stand-ins plugged in first, unless the plan starts it itself."""
    def number(match):
        if match.group(0) not in by_name:
            raise ScenarioError(f"{where}: unknown key or button '{match.group(0)}'")
        return str(by_name[match.group(0)])

    plan = [CODE_NAME.sub(number, line) for line in lines]
    if program != "none" and not any(START_LINE.match(line) for line in plan):
        at = 0
        while at < len(plan) and (DEVICE_LINE.match(plan[at]) or not plan[at].strip() or
                                  plan[at].lstrip().startswith("#")):
            at += 1
        plan.insert(at, f"start {program}")
    return plan


def named_record(text, by_number):
    lines = []
    for line in text.splitlines():
        code = RECORDED_CODE.match(line)
        if code and int(code.group(2)) in by_number:
            line = code.group(1) + by_number[int(code.group(2))] + code.group(3)
        lines.append(line)
    return "".join(line + "\n" for line in lines)


def mismatch(record):
    shown = record.splitlines()
    if len(shown) > 60:
        shown = shown[:30] + [f"... ({len(shown) - 60} more) ..."] + shown[-30:]
    return "what reached the system does not match [reaches]:\n" + "\n".join(shown)


def check_machine_run(name, sections, scratch, failures):
    """A run's standard output, standard error and exit, as input_driver left them."""
    def read(kind):
        path = scratch / f"{kind}-{name}.txt"
        return path.read_bytes().decode(errors="replace") if path.exists() else ""

    stdout, stderr, ended = read("stdout"), read("stderr"), read("exit").strip()
    compare(f"stdout of run {name}", "".join(line + "\n" for line in sections.get("stdout", [])),
            stdout, failures)
    for line in sections.get("stderr", []):
        if line.strip() and line not in stderr:
            failures.append(f"standard error of run {name} lacks: {line}\n"
                            f"--- standard error ---\n{stderr}")
    if ended == "killed":
        return
    expected = "exit " + (sections.get("exit") or ["0"])[0].strip()
    if ended != expected:
        failures.append(f"run {name} ended with '{ended}', expected '{expected}'\n"
                        f"--- standard error ---\n{stderr}")


def run_vm(scenario, settings, sections, platform, work_root):
    if "reaches" not in sections.get(MAIN_RUN, {}):
        raise ScenarioError(f"{scenario}: a machine case needs [reaches]")
    program = settings["program"]
    by_name, by_number = event_codes()
    plan = machine_plan(sections[MAIN_RUN].get("inject", []), program, by_name, scenario)
    runs = [start.group(2) or start.group(1) for start in map(START_LINE.match, plan) if start]
    named = {(program if run == MAIN_RUN else run): parts for run, parts in sections.items()}
    for run in named:
        if run not in runs and named[run].keys() - {"inject", "reaches"}:
            raise ScenarioError(f"{scenario}: sections for run '{run}', which the plan never starts")
    work_root = pathlib.Path(work_root).absolute()  # the guest sees it at the same path
    scratch = scratch_folder(scenario, platform, work_root)
    plan_file, record_file = scratch / "inject.txt", scratch / "reaches.txt"
    plan_file.write_text("\n".join(plan) + "\n")
    driver = [str(platform.tools_dir / "input_driver"),
              "--mark", settings.get("library-mark", DEFAULT_LIBRARY_MARK),
              "--programs", f"{platform.bin_dir}:{platform.tools_dir}",
              "--settle", settings.get("settle", "1000"), "--pace", settings.get("pace", "20"),
              str(plan_file), str(record_file), str(scratch)]
    failures = []
    try:
        code, output = vm.run(work_root, driver, cwd=scratch, limit=MACHINE_CASE_SECONDS)
    except vm.MachineError as error:
        print("FAIL:", error)
        return 1
    if code != 0:
        failures.append(f"input_driver ended with {code}:\n{output}")
    record = named_record(record_file.read_text() if record_file.exists() else "", by_number)
    if not events_pattern(sections[MAIN_RUN]["reaches"]).fullmatch(record):
        failures.append(mismatch(record))
    for run in runs:
        check_machine_run(run, named.get(run, {}), scratch, failures)
    return report(failures)



def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--platform", choices=["native", "wine", "live", "vm"], required=True)
    parser.add_argument("--bin", required=True, help="folder of the installed programs")
    parser.add_argument("--work", required=True, help="folder for scratch files")
    parser.add_argument("--wine-prefix", default="")
    parser.add_argument("--tools", default="", help="live, vm: folder of the test tools")
    parser.add_argument("--display", default="", help="live: the X display of the desktop")
    parser.add_argument("scenario", type=pathlib.Path)
    args = parser.parse_args()
    try:
        platform = Platform(args.platform, args.bin, args.wine_prefix, args.tools, args.display)
        return run(args.scenario, platform, args.work)
    except ScenarioError as error:
        print("bad scenario:", error)
        return 2


if __name__ == "__main__":
    sys.exit(main())
