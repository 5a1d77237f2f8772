"""A script case (tests/e2e/scripts/): the program plays its stroke script
on the stand-in capture, natively or under Wine, in one run or several
that the case's steps start and end; its transcript, console text and exit
code are checked. The format is told in tests/e2e/FORMAT.md."""
import os
import resource
import signal
import subprocess
import threading
import time

from .case_format import MAIN_RUN
from .common import (POLL_SECONDS, TIMEOUT_SECONDS, check_files, check_stderr, command_line, compare,
                     fill, local_path, report, scratch_folder)

NO_TRANSCRIPT = "(no transcript written)"
# A script on a pipe held open must stop the program by itself: were the
# reading stuck, it would run until killed. The limit leaves room for a Wine
# program's start on a loaded machine, which has taken over 5 s.
HELD_OPEN_SECONDS = 30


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


def run_script_case(location, settings, sections, steps, files, platform, work_root):
    scratch = scratch_folder(location, platform, work_root)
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
