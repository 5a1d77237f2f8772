#!/usr/bin/env python3
"""Runs one end-to-end scenario: a built program against the stand-in capture
library, strokes in, transcript, console text and exit code out.

A scenario file:

    # free text: what the scenario shows
    program sasblock          the program to run (required)
    platforms native          where it runs: native, wine or both (default),
                              or live or vm (below)
    script-from stdin         feed the script on standard input
                              (STROVEN_SCRIPT=-), not from a file;
                              "script-from endless" feeds it on standard
                              input again and again, without end;
                              "script-from held-open" feeds it once on a
                              pipe held open until the program ends, which
                              it must within HELD_OPEN_SECONDS
    script-from none          no STROVEN_SCRIPT: live capture, on a device
                              folder of the scratch folder's that holds no
                              devices (STROVEN_DEV), never the machine's own
    transcript-to PATH        STROVEN_TRANSCRIPT names PATH; [transcript] is
                              then what PATH holds after the run
    fifo PATH                 a named pipe made at PATH before the run
    stdout closed             the program starts with standard output closed
    memory-limit MB           the program's address space is held to MB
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
    [arguments]               the program's command-line arguments, one a
                              line (none when left out)
    [script-file]             one line: a file (usually made by an earlier
                              run) played as the script, in place of
                              [script]
    [file NAME]               what the file NAME in the scratch folder must
                              hold once every run has ended: one regular
                              expression per line of it, as in [reaches]
                              below (not per run); "\#" matches a '#' at
                              the start of a line

A live scenario ("platforms live", run with --platform live) runs the
Windows program under Wine on the live capture of a desktop of its own (the
Wine prefix given and the X display named in --display-file), with the test tool
stroke_driver (from --tools, where the program is looked for too when --bin
lacks it) standing in for the devices. The driver hooks the input first and
puts the cursor at (100, 100); the program starts with STROVEN_READY set, and
the driver injects once the program waits for strokes.

    end itself|close|interrupt
                              after the input the program ends by itself, is
                              closed as taskkill closes it (default close),
                              or gets SIGINT, which Wine hands to a console
                              program as Ctrl+C
    settle MS                 the input has settled once nothing reached the
                              system for MS milliseconds (default 1000)
    logpixels DPI             the prefix's LogPixels (the screen's DPI, 96 at
                              100 percent) during the case

    [inject]                  what the devices do, as stroke_driver reads it
    [reaches]                 what must reach the system, one regular
                              expression per event line that stroke_driver
                              records; a line may end in {N}, {N,} or {N,M}
                              to match that many events in a row, a line
                              "..." matches any run of events, and blank
                              lines and lines starting with '#' are skipped
    [stdout], [exit], [arguments], [file NAME]   as above

A live scenario with a "receiver" setting types from outside Wine instead,
with xdotool on the desktop's X display, and reads back what a real
application received, first without the program as a baseline and then
with it; receivers.py tells its sections ([type], [text], [pointer],
[drawn]). [stdout] and [exit] check the program's run, and "end" is as above.

A machine case ("platforms vm", run with --platform vm; the files are
tests/e2e/vm/<program>/*.scn) runs the Linux program on live capture in the
test machine (tests/vm/vm.py: a real kernel, evdev and uinput), on
stand-in devices that input_driver (from --tools) makes, types on and
watches. The runner writes the plan, has the machine that serves --work run
the driver, and checks what the driver recorded and each run's output
(machine_cases.py makes the plan and names the codes of the record).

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
        start PROGRAM [as RUN] [script FILE] [-- ARGUMENT...]
                              start a program (from --bin or --tools) with
                              STROVEN_READY set and the arguments after
                              "--", and go on once it is ready (or has
                              ended); "script FILE" has the library play FILE
                              (STROVEN_SCRIPT) instead of capturing live, its
                              transcript on the run's standard error. When
                              the plan starts none, "start NAME" of the
                              program setting comes after the stand-ins
                              plugged in at its head. A relative FILE (in
                              the plan or among the arguments) is in the
                              scratch folder, where the runs start
        stop RUN [SIGTERM|SIGINT|SIGHUP]
                              once the input has settled (what was typed has
                              gone through), send the run that signal
                              (SIGTERM when none is given; SIGINT as Ctrl+C
                              in its terminal), and wait for its end
        kill RUN              the same with SIGKILL
        wait RUN              wait until the run ends by itself (or has)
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
    [file NAME]               as above, once the driver has ended

Sections run to the next header. "{dir}" in any section stands for the
scenario's scratch folder, and "{dir}/a/b" for a path below it, in the form
the program's platform uses. "(no transcript written)" as the whole
[transcript] expects a run that never made a capture context.

Several runs of the program (single-copy programs): the run above is named
"main" and starts at once. Step lines, among the settings, are carried out
one after another, each once its condition holds:

    start NAME [when PATH | after RUN]    start a further run of the program
    kill RUN [when PATH | after RUN]      kill a run that still runs
    interrupt RUN [when PATH | after RUN] send a run that still runs SIGINT,
                                          as Ctrl+C in its console does
    create PATH [when PATH | after RUN]   create the empty file PATH

"when PATH" waits until the file exists (the programs' scripts make such
files with "signal PATH" and wait for them with "wait-for PATH"), "when PATH
has TEXT" until it also holds TEXT (a run's {dir}/stderr.txt, say); "after RUN"
waits until that run has ended. A further run has sections of its own, named
after it: [script NAME], [transcript NAME], [stdout NAME], [stderr NAME],
[exit NAME], [arguments NAME], [script-file NAME]; its files in the scratch
folder end in "-NAME" (script-NAME.txt, transcript-NAME.txt), the main run's
are script.txt and transcript.txt. Each
run is checked like the main one, except that a killed run's exit code is
not. The runner waits for every run to end; the whole scenario has
TIMEOUT_SECONDS.
"""
import argparse
import contextlib
import difflib
import os
import pathlib
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).absolute().parent.parent / "vm"))
import machine_cases  # noqa: E402  the plans and records of machine cases
import receivers  # noqa: E402  real receivers of live cases under Wine
import vm  # noqa: E402  the test machine, for --platform vm

SECTION = re.compile(r"^\[(script|transcript|stdout|stderr|exit|inject|reaches|arguments|script-file"
                     r"|type|text|pointer|drawn)(?:\s+([\w-]+))?\]\s*$")
FILE_SECTION = re.compile(r"^\[file\s+([\w.-]+)\]\s*$")
SETTINGS = {"program", "platforms", "script-from", "transcript-file", "display", "end", "settle",
            "logpixels", "transcript-to", "fifo", "stdout", "memory-limit", "receiver", "pace",
            "library-mark"}
STEP = re.compile(r"^(start|kill|interrupt|create)\s+(\S+)(?:\s+(when|after)\s+(\S+)(?:\s+has\s+(.+?))?)?\s*$")
MAIN_RUN = "main"
NO_TRANSCRIPT = "(no transcript written)"
TIMEOUT_SECONDS = 120
HELD_OPEN_SECONDS = 5
LIVE_START_SECONDS = 60
LIVE_END_SECONDS = 30
# A machine case: the driver's own limits (a minute for a program to be
# ready, a minute to settle) come first.
MACHINE_CASE_SECONDS = 240
POLL_SECONDS = 0.02


class ScenarioError(Exception):
    pass


class Step:
    def __init__(self, line, action, target, condition, argument, text):
        self.line, self.action, self.target = line, action, target
        self.condition, self.argument, self.text = condition, argument, text


def parse_scenario(path):
    """Settings, sections by run name (then by section name), steps, and the
    files to check by name."""
    settings, sections, steps, files, current = {}, {}, [], {}, None
    for number, line in enumerate(path.read_text().split("\n"), 1):
        header, file_header = SECTION.match(line), FILE_SECTION.match(line)
        if file_header:
            if file_header.group(1) in files:
                raise ScenarioError(f"{path}:{number}: [file {file_header.group(1)}] given twice")
            current = files.setdefault(file_header.group(1), [])
        elif header:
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
    for lines in [*files.values()] + [lines for run in sections.values() for lines in run.values()]:
        while lines and not lines[-1].strip():  # trailing blank lines belong to no section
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
    if settings.get("script-from", "stdin") not in ("stdin", "endless", "held-open", "none"):
        raise ScenarioError(f"{path}: 'script-from' takes stdin, endless, held-open or none")
    if settings.get("stdout", "closed") != "closed":
        raise ScenarioError(f"{path}: 'stdout' takes only 'closed'")
    for run, run_sections in sections.items():
        if "script" in run_sections and "script-file" in run_sections:
            raise ScenarioError(f"{path}: run {run} has both [script] and [script-file]")
    if "receiver" in settings:
        if settings["receiver"] not in receivers.RECEIVERS:
            raise ScenarioError(f"{path}: 'receiver' is one of {', '.join(receivers.RECEIVERS)}")
        sections.setdefault(receivers.BASELINE, {})
        # The baseline is no run of the program: its sections only expect other results.
        for name in sections[receivers.BASELINE]:
            if name not in ("text", "pointer", "drawn"):
                raise ScenarioError(f"{path}: [{name} baseline] means nothing")
        check_steps(path, steps, {k: v for k, v in sections.items() if k != receivers.BASELINE})
    elif settings.get("platforms") != "vm":  # a machine case's runs are started by its [inject]
        check_steps(path, steps, sections)
    return settings, sections, steps, files


def check_steps(path, steps, sections):
    runs = {MAIN_RUN}
    for step in steps:
        where = f"{path}:{step.line}"
        if step.text is not None and step.condition != "when":
            raise ScenarioError(f"{where}: 'has TEXT' follows only 'when PATH'")
        if step.condition == "after" and step.argument not in runs:
            raise ScenarioError(f"{where}: no run '{step.argument}' started before")
        if step.action == "start":
            if step.target in runs:
                raise ScenarioError(f"{where}: run '{step.target}' started twice")
            runs.add(step.target)
        elif step.action in ("kill", "interrupt"):
            if step.target not in runs:
                raise ScenarioError(f"{where}: no run '{step.target}' started before")
            if step.action == "kill" and "exit" in sections.get(step.target, {}):
                raise ScenarioError(f"{where}: a killed run has no [exit] to check")
    for run in sections:
        if run not in runs:
            raise ScenarioError(f"{path}: sections for run '{run}', which no step starts")


class Platform:
    def __init__(self, name, bin_dir, wine_prefix, tools_dir="", display=None):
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
        if self.display is not None:
            # The tests' own X display, never the user's.
            env["DISPLAY"] = self.display
        if self.name == "live":
            # The tools find stroven.dll.
            env["WINEPATH"] = self.path(self.bin_dir)
        return env

    def newline(self):
        return "\r\n" if self.windows else "\n"


def command_line(program, platform, sections, scratch):
    """The program and the run's [arguments], paths in the platform's form."""
    return platform.command(program) + fill(sections.get("arguments", []), scratch, platform)


def check_files(files, scratch, failures):
    """Each [file NAME] against the file in the scratch folder."""
    for name, lines in files.items():
        path = scratch / name
        actual = path.read_bytes().decode(errors="replace") if path.exists() else None
        if actual is None:
            failures.append(f"no file {name} was written")
        elif not events_pattern(lines).fullmatch(actual):
            failures.append(f"{name} does not match [file {name}]:\n{actual}")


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


def check_stderr(what, lines, stderr, failures):
    """Each [stderr] line must appear somewhere in the standard error text."""
    for line in lines:
        if line.strip() and line not in stderr:
            failures.append(f"{what} lacks: {line}\n--- standard error ---\n{stderr}")


def feed_endlessly(pipe, text):
    """Writes the text again and again until the reader closes the pipe."""
    block = text * max(1, 65536 // max(1, len(text)))
    try:
        while True:
            pipe.write(block)
    except (BrokenPipeError, OSError, ValueError):
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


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

    def start(self, program, platform, scratch, settings):
        script_text = ""
        if "script-file" in self.sections:
            self.files["script"] = local_path("".join(self.sections["script-file"]).strip(), scratch)
        else:
            script_text = "\n".join(fill(self.sections.get("script", []), scratch, platform)) + "\n"
            self.files["script"].write_text(script_text)
        env = platform.environment()
        if settings.get("display") == "none":
            env.pop("DISPLAY", None)
        if "transcript-to" in settings:
            self.files["transcript"] = local_path(settings["transcript-to"], scratch)
        env["STROVEN_TRANSCRIPT"] = platform.path(self.files["transcript"])
        feed = settings.get("script-from")
        if feed == "none":
            devices = scratch / "no-devices"
            devices.mkdir(exist_ok=True)
            env["STROVEN_DEV"] = platform.path(devices)
        elif feed in ("stdin", "endless", "held-open"):
            env["STROVEN_SCRIPT"] = "-"
        else:
            env["STROVEN_SCRIPT"] = platform.path(self.files["script"])
        limit = settings.get("memory-limit")

        def prepare():  # in the child, before the program starts
            if settings.get("stdout") == "closed":
                os.close(1)
            if limit:
                size = int(limit) << 20
                resource.setrlimit(resource.RLIMIT_AS, (size, size))

        # Output goes to files, not pipes: Wine's helper processes may
        # inherit and keep them open long after the program has ended.
        with open(self.files["script"] if feed == "stdin" else os.devnull, "rb") as stdin, \
                open(self.files["stdout"], "wb") as out, open(self.files["stderr"], "wb") as err:
            self.process = subprocess.Popen(command_line(program, platform, self.sections, scratch),
                                            env=env, cwd=scratch,
                                            stdin=subprocess.PIPE if feed in ("endless", "held-open") else stdin,
                                            stdout=out, stderr=err, preexec_fn=prepare)
        if feed == "endless":
            threading.Thread(target=feed_endlessly, args=(self.process.stdin, script_text.encode()),
                             daemon=True).start()
        elif feed == "held-open":
            self.process.stdin.write(script_text.encode())
            self.process.stdin.flush()

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.killed = True

    def interrupt(self):
        self.process.send_signal(signal.SIGINT)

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
        check_stderr(self.label("standard error"), fill(sections.get("stderr", []), scratch, platform),
                     stderr, failures)
        if self.killed:
            return
        expected_exit = int((sections.get("exit") or ["0"])[0])
        if self.process.returncode != expected_exit:
            failures.append(f"{self.label('exit code')} {self.process.returncode}, expected "
                            f"{expected_exit}\n--- standard error ---\n{stderr}")


def check_live_run(sections, process, ended, platform, scratch, failures):
    """Checks a live case's program as a main run; its exit code only when
    it ended as it should (not killed)."""
    program_run = Run(MAIN_RUN, sections, scratch)
    program_run.process, program_run.killed = process, not ended
    program_run.check(platform, scratch, failures)


def file_holds(path, text):
    """Whether the file exists and, when text is given, holds it."""
    if not path.exists():
        return False
    return text is None or text in path.read_bytes().decode(errors="replace")


def await_condition(step, runs, scratch, deadline):
    """Waits until the step may act; returns what went wrong, or None."""
    if step.condition is None:
        return None
    while time.monotonic() < deadline:
        if step.condition == "after":
            if not runs[step.argument].running():
                return None
        elif file_holds(local_path(step.argument, scratch), step.text):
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
        elif step.action in ("kill", "interrupt"):
            if not runs[step.target].running():
                return f"line {step.line}: run {step.target} had ended before it was to be {step.action}ed"
            if step.action == "kill":
                runs[step.target].kill()
            else:
                runs[step.target].interrupt()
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
    settings, sections, steps, files = parse_scenario(scenario)
    wanted = settings.get("platforms", "both")
    if wanted != platform.name and not (wanted == "both" and platform.name in ("native", "wine")):
        raise ScenarioError(f"{scenario}: not a scenario for {platform.name}")
    if platform.name == "vm":
        if steps:
            raise ScenarioError(f"{scenario}:{steps[0].line}: a machine case starts and stops "
                                f"its runs in [inject]")
        return run_vm(scenario, settings, sections, files, platform, work_root)
    if platform.name == "live":
        return run_live(scenario, settings, sections, files, platform, work_root)

    scratch = scratch_folder(scenario, platform, work_root)
    if "fifo" in settings:
        os.mkfifo(local_path(settings["fifo"], scratch))

    def start_run(one):
        one.start(settings["program"], platform, scratch, settings)

    limit = HELD_OPEN_SECONDS if settings.get("script-from") == "held-open" else TIMEOUT_SECONDS
    deadline = time.monotonic() + limit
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
                failures.append(f"{one.label(settings['program'])} still ran after {limit} s")
    finally:
        for one in runs.values():
            if one.running():
                one.kill()
            if one.process is not None and one.process.stdin is not None:
                one.process.stdin.close()

    if not failures:
        for one in runs.values():
            one.check(platform, scratch, failures)
        check_files(files, scratch, failures)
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


def close_program(program, env, process):
    """Closes the program's windows, as taskkill does, and waits for its end."""
    subprocess.run(["wine", "taskkill", "/im", program + ".exe"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=LIVE_END_SECONDS)
    try:
        process.wait(timeout=LIVE_END_SECONDS)
        return True
    except subprocess.TimeoutExpired:
        return False


def end_setting(scenario, settings, allowed=("itself", "close", "interrupt")):
    end = settings.get("end", "close")
    if end not in allowed:
        raise ScenarioError(f"{scenario}: 'end' is {', '.join(allowed[:-1])} or {allowed[-1]}, not '{end}'")
    return end


def await_end(program, end, process, failures):
    """Waits for a program that ends by itself or on SIGINT; false when it did not."""
    if end not in ("itself", "interrupt"):
        return True
    if end == "interrupt":
        process.send_signal(signal.SIGINT)
    try:
        process.wait(timeout=LIVE_END_SECONDS)
        return True
    except subprocess.TimeoutExpired:
        failures.append(f"{program} did not end " + ("by itself" if end == "itself" else "on SIGINT"))
        return False


def finish_program(program, env, process, failures, ended=True):
    """Closes a live run that still runs; false when it had to be killed
    (or `ended` says it did not end as it should)."""
    if process.poll() is None and not close_program(program, env, process):
        failures.append(f"{program} did not end when closed")
        ended = False
    if not ended:
        process.kill()
        # A program killed with its hooks in place leaves the desktop's
        # other hooks dead: start the next case on a fresh wineserver.
        subprocess.run(["wineserver", "--kill"], env=env)
    return ended


def start_driver(platform, env, scratch, inject, settle, out):
    """Starts stroke_driver on the plan `inject` and waits until it has
    hooked the input; returns it and the files it records to and waits for
    (record, ready), or None when it could not hook (its output then tells)."""
    plan, record = scratch / "inject.txt", scratch / "reaches.txt"
    hooked, ready = scratch / "hooked", scratch / "ready"
    plan.write_text("\n".join(inject) + "\n")
    command = platform.command("stroke_driver") + [
        platform.path(plan), platform.path(record), platform.path(hooked), platform.path(ready),
        settle]
    driver = subprocess.Popen(command, env=env, cwd=scratch, stdin=subprocess.DEVNULL,
                              stdout=out, stderr=out)
    if not wait_for_file(hooked, driver, LIVE_START_SECONDS):
        driver.kill()
        return None
    return driver, record, ready


def reaches_problem(actual, reaches):
    """What is wrong with a driver's record (its text) against the [reaches]
    lines, or None."""
    if events_pattern(reaches).fullmatch(actual):
        return None
    shown = actual.splitlines()
    if len(shown) > 60:
        shown = shown[:30] + [f"... ({len(shown) - 60} more) ..."] + shown[-30:]
    return "what reached the system does not match [reaches]:\n" + "\n".join(shown)


DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def run_live(scenario, settings, sections, files, platform, work_root):
    """A live case, with the prefix's LogPixels raised for it where it asks."""
    def run_case():
        if "receiver" in settings:
            return run_with_receiver(scenario, settings, sections, platform, work_root)
        return run_live_case(scenario, settings, sections.get(MAIN_RUN, {}), files, platform, work_root)

    dpi = settings.get("logpixels")
    if dpi is None:
        return run_case()
    if not dpi.isdigit() or not 96 <= int(dpi) <= 480:
        raise ScenarioError(f"{scenario}: 'logpixels' is a DPI from 96 to 480, not '{dpi}'")

    def reg(*arguments):
        # Each new Wine process reads the value as it starts.
        subprocess.run(["wine", "reg"] + list(arguments) + ["/f"], env=platform.environment(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=LIVE_END_SECONDS, check=True)

    reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi)
    try:
        return run_case()
    finally:
        reg("delete", DESKTOP_KEY, "/v", "LogPixels")


def run_live_case(scenario, settings, sections, files, platform, work_root):
    if "reaches" not in sections:
        raise ScenarioError(f"{scenario}: a live scenario needs [reaches]")
    end = end_setting(scenario, settings)
    scratch = scratch_folder(scenario, platform, work_root)
    env = platform.environment()
    program = settings["program"]
    failures = []

    def output(name):
        return open(scratch / name, "wb")

    with output("driver.txt") as driver_out, output("stdout.txt") as out, output("stderr.txt") as err:
        # The driver hooks first, so its hooks see what passes the program's.
        started = start_driver(platform, env, scratch, sections.get("inject", []),
                               settings.get("settle", "1000"), driver_out)
        if started is None:
            print("FAIL: stroke_driver did not hook the input:",
                  (scratch / "driver.txt").read_bytes().decode(errors="replace"))
            return 1
        driver, record, ready = started
        env["STROVEN_READY"] = platform.path(ready)
        process = subprocess.Popen(command_line(program, platform, sections, scratch), env=env,
                                   cwd=scratch, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            driver_result = driver.wait(timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            driver.kill()
            driver_result = "none: killed"
        if driver_result != 0:
            failures.append(f"stroke_driver ended with {driver_result}: " +
                            (scratch / "driver.txt").read_bytes().decode(errors="replace"))
        ended = finish_program(program, env, process, failures,
                               await_end(program, end, process, failures))

    problem = reaches_problem(record.read_text() if record.exists() else "", sections["reaches"])
    if problem:
        failures.append(problem)
    check_live_run(sections, process, ended, platform, scratch, failures)
    check_files(files, scratch, failures)
    return report(failures)


def check_machine_run(name, sections, scratch, failures):
    """A run's standard output, standard error and exit, as input_driver left them."""
    def read(kind):
        path = scratch / f"{kind}-{name}.txt"
        return path.read_bytes().decode(errors="replace") if path.exists() else ""

    stdout, stderr, ended = read("stdout"), read("stderr"), read("exit").strip()
    compare(f"stdout of run {name}", "".join(line + "\n" for line in sections.get("stdout", [])),
            stdout, failures)
    check_stderr(f"standard error of run {name}", sections.get("stderr", []), stderr, failures)
    if ended == "killed":
        return
    expected = "exit " + (sections.get("exit") or ["0"])[0].strip()
    if ended != expected:
        failures.append(f"run {name} ended with '{ended}', expected '{expected}'\n"
                        f"--- standard error ---\n{stderr}")


def run_vm(scenario, settings, sections, files, platform, work_root):
    if "reaches" not in sections.get(MAIN_RUN, {}):
        raise ScenarioError(f"{scenario}: a machine case needs [reaches]")
    program = settings["program"]
    by_name, by_number = machine_cases.event_codes()
    try:
        plan = machine_cases.machine_plan(sections[MAIN_RUN].get("inject", []), program, by_name)
    except machine_cases.PlanError as error:
        raise ScenarioError(f"{scenario}: {error}")
    runs = machine_cases.planned_runs(plan)
    named = {(program if run == MAIN_RUN else run): parts for run, parts in sections.items()}
    for run in named:
        if run not in runs and named[run].keys() - {"inject", "reaches"}:
            raise ScenarioError(f"{scenario}: sections for run '{run}', which the plan never starts")
    work_root = pathlib.Path(work_root).absolute()  # the guest sees it at the same path
    scratch = scratch_folder(scenario, platform, work_root)
    plan_file, record_file = scratch / "inject.txt", scratch / "reaches.txt"
    plan_file.write_text("\n".join(plan) + "\n")
    driver = [str(platform.tools_dir / "input_driver"),
              "--mark", settings.get("library-mark", machine_cases.DEFAULT_LIBRARY_MARK),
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
    record = machine_cases.named_record(record_file.read_text() if record_file.exists() else "", by_number)
    problem = reaches_problem(record, sections[MAIN_RUN]["reaches"])
    if problem:
        failures.append(problem)
    for run in runs:
        check_machine_run(run, named.get(run, {}), scratch, failures)
    check_files(files, scratch, failures)
    return report(failures)


def run_with_receiver(scenario, settings, sections, platform, work_root):
    """A live case that types from outside Wine into a real receiver: first
    without the program, then with it (see receivers.py)."""
    main_sections, baseline = sections.get(MAIN_RUN, {}), sections[receivers.BASELINE]
    if "type" not in main_sections:
        raise ScenarioError(f"{scenario}: a receiver case needs [type]")
    end = end_setting(scenario, settings, ("itself", "close"))
    scratch = scratch_folder(scenario, platform, work_root)
    env, program, failures = platform.environment(), settings["program"], []
    ready = scratch / "ready"
    process, ended = None, False
    try:
        with contextlib.ExitStack() as desktop:
            desktop.enter_context(receivers.KeymapWithoutLocks(env, scratch))
            receiver = desktop.enter_context(receivers.open_receiver(settings["receiver"], platform, env, scratch))
            receivers.place_pointer(env)
            receivers.act(main_sections["type"], env)
            receiver.check({**main_sections, **baseline}, receivers.BASELINE, f"without {program} (baseline)",
                           failures)
            receiver.reset()
            receivers.place_pointer(env)  # before the program's hooks note where it is
            with open(scratch / "stdout.txt", "wb") as out, open(scratch / "stderr.txt", "wb") as err:
                process = subprocess.Popen(platform.command(program), env=dict(env, STROVEN_READY=platform.path(ready)),
                                           cwd=scratch, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            if not wait_for_file(ready, process, LIVE_START_SECONDS):
                failures.append(f"{program} never got ready")
            else:
                def end_program():
                    if not close_program(program, env, process):
                        failures.append(f"{program} did not end when closed")
                receivers.act(main_sections["type"], env, end_program)
                ended = await_end(program, end, process, failures)
                receiver.check(main_sections, MAIN_RUN, f"with {program}", failures)
            ended = finish_program(program, env, process, failures, ended)
    except receivers.ReceiverError as error:
        failures.append(str(error))
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            subprocess.run(["wineserver", "--kill"], env=env)
    if process is not None and process.poll() is not None:
        check_live_run(main_sections, process, ended, platform, scratch, failures)
    return report(failures)


def read_display(display_file):
    """The tests' X display (":N"), from the file that names it."""
    if not display_file.is_file():
        raise ScenarioError(f"no X display: {display_file} is missing")
    return display_file.read_text().strip()


def main():
    # The programs start as from a terminal, where Ctrl+C reaches them: not
    # with SIGINT ignored, as a shell leaves it for tests run in the
    # background (a handler of Python's own is reset to the default on exec).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--platform", choices=["native", "wine", "live", "vm"], required=True)
    parser.add_argument("--bin", required=True, help="folder of the installed programs")
    parser.add_argument("--work", required=True, help="folder for scratch files")
    parser.add_argument("--wine-prefix", default="")
    parser.add_argument("--tools", default="", help="live, vm: folder of the test tools")
    parser.add_argument("--display-file", type=pathlib.Path,
                        help="a file that names the tests' X display (\":N\")")
    parser.add_argument("scenario", type=pathlib.Path)
    args = parser.parse_args()
    try:
        display = read_display(args.display_file) if args.display_file else None
        platform = Platform(args.platform, args.bin, args.wine_prefix, args.tools, display)
        return run(args.scenario, platform, args.work)
    except ScenarioError as error:
        print("bad scenario:", error)
        return 2


if __name__ == "__main__":
    sys.exit(main())
