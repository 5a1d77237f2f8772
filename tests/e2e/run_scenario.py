#!/usr/bin/env python3
"""Runs one end-to-end scenario: a built program against the stand-in capture
library, strokes in, transcript, console text and exit code out.

A scenario file:

    # free text: what the scenario shows
    program sasblock          the program to run (required)
    platforms native          where it runs: native, wine or both (default)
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

SECTION = re.compile(r"^\[(script|transcript|stdout|stderr|exit)(?:\s+([\w-]+))?\]\s*$")
SETTINGS = {"program", "platforms", "script-from", "transcript-file", "display"}
STEP = re.compile(r"^(start|kill|create)\s+(\S+)(?:\s+(when|after)\s+(\S+))?\s*$")
MAIN_RUN = "main"
NO_TRANSCRIPT = "(no transcript written)"
TIMEOUT_SECONDS = 120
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
    def __init__(self, name, bin_dir, wine_prefix):
        self.name, self.wine_prefix = name, wine_prefix
        self.bin_dir = pathlib.Path(bin_dir).absolute()  # the runs start in their scratch folder

    def path(self, local):
        if self.name == "wine":
            return "Z:" + str(local).replace("/", "\\")
        return str(local)

    def command(self, program):
        if self.name == "wine":
            return ["wine", str(self.bin_dir / (program + ".exe"))]
        return [str(self.bin_dir / program)]

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("STROVEN_")}
        if self.name == "wine":
            env.update(WINEPREFIX=self.wine_prefix, WINEDEBUG="-all")
        return env

    def newline(self):
        return "\r\n" if self.name == "wine" else "\n"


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


def run(scenario, platform, work_root):
    settings, sections, steps = parse_scenario(scenario)
    if settings.get("platforms", "both") not in ("both", platform.name):
        raise ScenarioError(f"{scenario}: not a scenario for {platform.name}")

    scratch = pathlib.Path(work_root) / platform.name / scenario.parent.name / scenario.stem
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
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
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("passed")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--platform", choices=["native", "wine"], required=True)
    parser.add_argument("--bin", required=True, help="folder of the installed programs")
    parser.add_argument("--work", required=True, help="folder for scratch files")
    parser.add_argument("--wine-prefix", default="")
    parser.add_argument("scenario", type=pathlib.Path)
    args = parser.parse_args()
    try:
        return run(args.scenario, Platform(args.platform, args.bin, args.wine_prefix), args.work)
    except ScenarioError as error:
        print("bad scenario:", error)
        return 2


if __name__ == "__main__":
    sys.exit(main())
