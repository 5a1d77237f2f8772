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

    [script]                  the stroke script, verbatim
    [transcript]              the transcript expected, verbatim
    [stdout]                  standard output expected, verbatim (on Windows
                              each line ends in CR LF)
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

Sections run to the next header. "{dir}" in any section stands for the
scenario's scratch folder, and "{dir}/a/b" for a path below it, in the form
the program's platform uses.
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

SECTION = re.compile(r"^\[(script|transcript|stdout|stderr|exit|inject|reaches)\]\s*$")
SETTINGS = {"program", "platforms", "script-from", "end", "settle"}
TIMEOUT_SECONDS = 120
LIVE_START_SECONDS = 60
LIVE_END_SECONDS = 30


class ScenarioError(Exception):
    pass


def parse_scenario(path):
    settings, sections, current = {}, {}, None
    for number, line in enumerate(path.read_text().split("\n"), 1):
        header = SECTION.match(line)
        if header:
            current = header.group(1)
            if current in sections:
                raise ScenarioError(f"{path}:{number}: [{current}] given twice")
            sections[current] = []
        elif current is not None:
            sections[current].append(line)
        elif line.strip() and not line.lstrip().startswith("#"):
            words = line.split(None, 1)
            if words[0] not in SETTINGS or len(words) != 2:
                raise ScenarioError(f"{path}:{number}: unknown setting '{line.strip()}'")
            settings[words[0]] = words[1].strip()
    for name in sections:  # trailing blank lines belong to no section
        while sections[name] and not sections[name][-1].strip():
            sections[name].pop()
    if "program" not in settings:
        raise ScenarioError(f"{path}: no 'program' setting")
    return settings, sections


class Platform:
    def __init__(self, name, bin_dir, wine_prefix, tools_dir="", display=""):
        self.name, self.bin_dir, self.wine_prefix = name, pathlib.Path(bin_dir), wine_prefix
        self.tools_dir, self.display = pathlib.Path(tools_dir or bin_dir), display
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


def compare(what, expected, actual, failures):
    if expected != actual:
        diff = difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                    "expected " + what, "actual " + what)
        failures.append("".join(diff) or f"{what} differs: {expected!r} != {actual!r}")


def scratch_folder(scenario, platform, work_root):
    scratch = pathlib.Path(work_root) / platform.name / scenario.parent.name / scenario.stem
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    return scratch


def check_output(sections, scratch, platform, stdout, stderr, returncode, failures):
    expected_stdout = "".join(line + platform.newline()
                              for line in fill(sections.get("stdout", []), scratch, platform))
    compare("stdout", expected_stdout, stdout, failures)
    for line in fill(sections.get("stderr", []), scratch, platform):
        if line.strip() and line not in stderr:
            failures.append(f"standard error lacks: {line}\n--- standard error ---\n{stderr}")
    expected_exit = int((sections.get("exit") or ["0"])[0])
    if returncode != expected_exit:
        failures.append(f"exit code {returncode}, expected {expected_exit}\n"
                        f"--- standard error ---\n{stderr}")


def report(failures):
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("passed")
    return 1 if failures else 0


def run(scenario, platform, work_root):
    settings, sections = parse_scenario(scenario)
    wanted = settings.get("platforms", "both")
    if wanted != platform.name and not (wanted == "both" and platform.name != "live"):
        raise ScenarioError(f"{scenario}: not a scenario for {platform.name}")
    if platform.name == "live":
        return run_live(scenario, settings, sections, platform, work_root)

    scratch = scratch_folder(scenario, platform, work_root)
    script_text = "\n".join(fill(sections.get("script", []), scratch, platform)) + "\n"
    (scratch / "script.txt").write_text(script_text)
    transcript = scratch / "transcript.txt"

    env = platform.environment()
    env["STROVEN_TRANSCRIPT"] = platform.path(transcript)
    from_stdin = settings.get("script-from") == "stdin"
    if not from_stdin:
        env["STROVEN_SCRIPT"] = platform.path(scratch / "script.txt")
    # Output goes to files, not pipes: Wine's helper processes may inherit
    # and keep them open long after the program has ended.
    with open(scratch / "stdout.txt", "wb") as out, open(scratch / "stderr.txt", "wb") as err:
        try:
            result = subprocess.run(platform.command(settings["program"]), env=env, cwd=scratch,
                                    input=script_text.encode() if from_stdin else b"",
                                    stdout=out, stderr=err, timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            print(f"FAIL: {settings['program']} still ran after {TIMEOUT_SECONDS} s")
            return 1

    failures = []
    stdout = (scratch / "stdout.txt").read_bytes().decode(errors="replace")
    stderr = (scratch / "stderr.txt").read_bytes().decode(errors="replace")
    if "transcript" in sections:
        expected = "".join(line + "\n" for line in fill(sections["transcript"], scratch, platform))
        actual = transcript.read_text() if transcript.exists() else "(no transcript written)\n"
        compare("transcript", expected, actual, failures)
    check_output(sections, scratch, platform, stdout, stderr, result.returncode, failures)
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
        shown = actual.splitlines()
        if len(shown) > 60:
            shown = shown[:30] + [f"... ({len(shown) - 60} more) ..."] + shown[-30:]
        failures.append("what reached the system does not match [reaches]:\n" + "\n".join(shown))
    stdout = (scratch / "stdout.txt").read_bytes().decode(errors="replace")
    stderr = (scratch / "stderr.txt").read_bytes().decode(errors="replace")
    check_output(sections, scratch, platform, stdout, stderr,
                 process.returncode if ended else "none: killed", failures)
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
