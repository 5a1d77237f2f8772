#!/usr/bin/env python3
"""Runs one end-to-end scenario: a built program against the stand-in capture
library, strokes in, transcript, console text and exit code out.

A scenario file:

    # free text: what the scenario shows
    program sasblock          the program to run (required)
    platforms native          where it runs: native, wine or both (default),
                              or live (below)
    script-from stdin         feed the script on standard input, not through
                              STROVEN_SCRIPT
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

A live scenario with a "receiver" setting types from outside Wine instead,
with xdotool on the desktop's X display, and reads back what a real
application received, first without the program as a baseline and then
with it; receivers.py tells its sections ([type], [text], [pointer],
[drawn]). [stdout] and [exit] check the program's run, and "end" is as above.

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
import contextlib
import difflib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

import receivers

SECTION = re.compile(r"^\[(script|transcript|stdout|stderr|exit|inject|reaches|type|text|pointer|drawn)(?:\s+([\w-]+))?\]\s*$")
SETTINGS = {"program", "platforms", "script-from", "transcript-file", "display", "end", "settle", "receiver"}
STEP = re.compile(r"^(start|kill|create)\s+(\S+)(?:\s+(when|after)\s+(\S+))?\s*$")
MAIN_RUN = "main"
NO_TRANSCRIPT = "(no transcript written)"
TIMEOUT_SECONDS = 120
LIVE_START_SECONDS = 60
LIVE_END_SECONDS = 30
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
    if "receiver" in settings:
        if settings["receiver"] not in receivers.RECEIVERS:
            raise ScenarioError(f"{path}: 'receiver' is one of {', '.join(receivers.RECEIVERS)}")
        sections.setdefault(receivers.BASELINE, {})
        # The baseline is no run of the program: its sections only expect other results.
        for name in sections[receivers.BASELINE]:
            if name not in ("text", "pointer", "drawn"):
                raise ScenarioError(f"{path}: [{name} baseline] means nothing")
        check_steps(path, steps, {k: v for k, v in sections.items() if k != receivers.BASELINE})
    else:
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

    def start(self, program, platform, scratch, from_stdin, without_display):
        script_text = "\n".join(fill(self.sections.get("script", []), scratch, platform)) + "\n"
        self.files["script"].write_text(script_text)
        env = platform.environment()
        if without_display:
            env.pop("DISPLAY", None)
        env["STROVEN_TRANSCRIPT"] = platform.path(self.files["transcript"])
        if not from_stdin:
            env["STROVEN_SCRIPT"] = platform.path(self.files["script"])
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
    if wanted != platform.name and not (wanted == "both" and platform.name != "live"):
        raise ScenarioError(f"{scenario}: not a scenario for {platform.name}")
    if platform.name == "live" and "receiver" in settings:
        return run_with_receiver(scenario, settings, sections, platform, work_root)
    if platform.name == "live":
        return run_live(scenario, settings, sections.get(MAIN_RUN, {}), platform, work_root)

    scratch = scratch_folder(scenario, platform, work_root)
    from_stdin = settings.get("script-from") == "stdin"
    without_display = settings.get("display") == "none"

    def start_run(one):
        one.start(settings["program"], platform, scratch, from_stdin, without_display)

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


def end_setting(scenario, settings):
    end = settings.get("end", "close")
    if end not in ("itself", "close"):
        raise ScenarioError(f"{scenario}: 'end' is itself or close, not '{end}'")
    return end


def await_end(program, end, process, failures):
    """Waits for a program that ends by itself; false when it did not."""
    if end != "itself":
        return True
    try:
        process.wait(timeout=LIVE_END_SECONDS)
        return True
    except subprocess.TimeoutExpired:
        failures.append(f"{program} did not end by itself")
        return False


def finish_program(program, platform, env, process, failures, ended=True):
    """Closes a live run that still runs; false when it had to be killed
    (or `ended` says it did not end as it should)."""
    if process.poll() is None and not close_program(program, platform, env, process):
        failures.append(f"{program} did not end when closed")
        ended = False
    if not ended:
        process.kill()
        # A program killed with its hooks in place leaves the desktop's
        # other hooks dead: start the next case on a fresh wineserver.
        subprocess.run(["wineserver", "--kill"], env=env)
    return ended


def run_live(scenario, settings, sections, platform, work_root):
    if "reaches" not in sections:
        raise ScenarioError(f"{scenario}: a live scenario needs [reaches]")
    end = end_setting(scenario, settings)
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
        ended = finish_program(program, platform, env, process, failures,
                               await_end(program, end, process, failures))

    actual = record.read_text() if record.exists() else ""
    if not events_pattern(sections["reaches"]).fullmatch(actual):
        shown = actual.splitlines()
        if len(shown) > 60:
            shown = shown[:30] + [f"... ({len(shown) - 60} more) ..."] + shown[-30:]
        failures.append("what reached the system does not match [reaches]:\n" + "\n".join(shown))
    program_run = Run(MAIN_RUN, sections, scratch)
    program_run.process, program_run.killed = process, not ended
    program_run.check(platform, scratch, failures)
    return report(failures)


def run_with_receiver(scenario, settings, sections, platform, work_root):
    """A live case that types from outside Wine into a real receiver: first
    without the program, then with it (see receivers.py)."""
    main_sections, baseline = sections.get(MAIN_RUN, {}), sections[receivers.BASELINE]
    if "type" not in main_sections:
        raise ScenarioError(f"{scenario}: a receiver case needs [type]")
    end = end_setting(scenario, settings)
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
                    if not close_program(program, platform, env, process):
                        failures.append(f"{program} did not end when closed")
                receivers.act(main_sections["type"], env, end_program)
                ended = await_end(program, end, process, failures)
                receiver.check(main_sections, MAIN_RUN, f"with {program}", failures)
            ended = finish_program(program, platform, env, process, failures, ended)
    except receivers.ReceiverError as error:
        failures.append(str(error))
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            subprocess.run(["wineserver", "--kill"], env=env)
    if process is not None and process.poll() is not None:
        program_run = Run(MAIN_RUN, main_sections, scratch)
        program_run.process, program_run.killed = process, not ended
        program_run.check(platform, scratch, failures)
    return report(failures)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--platform", choices=["native", "wine", "live"], required=True)
    parser.add_argument("--bin", required=True, help="folder of the installed programs")
    parser.add_argument("--work", required=True, help="folder for scratch files")
    parser.add_argument("--wine-prefix", default="")
    parser.add_argument("--tools", default="", help="live: folder of the test tools")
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
