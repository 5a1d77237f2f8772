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

SECTION = re.compile(r"^\[(script|transcript|stdout|stderr|exit)\]\s*$")
SETTINGS = {"program", "platforms", "script-from", "transcript-file", "display"}
TIMEOUT_SECONDS = 120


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
    if "transcript-file" in settings:
        if "transcript" in sections:
            raise ScenarioError(f"{path}: both a transcript-file and a [transcript] section")
        expected = path.parent / settings["transcript-file"]
        if not expected.is_file():
            raise ScenarioError(f"{path}: no transcript file {expected}")
        sections["transcript"] = expected.read_text().splitlines()
    return settings, sections


class Platform:
    def __init__(self, name, bin_dir, wine_prefix):
        self.name, self.bin_dir, self.wine_prefix = name, pathlib.Path(bin_dir), wine_prefix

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


def compare(what, expected, actual, failures):
    if expected != actual:
        diff = difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                    "expected " + what, "actual " + what)
        failures.append("".join(diff) or f"{what} differs: {expected!r} != {actual!r}")


def run(scenario, platform, work_root):
    settings, sections = parse_scenario(scenario)
    if settings.get("platforms", "both") not in ("both", platform.name):
        raise ScenarioError(f"{scenario}: not a scenario for {platform.name}")

    scratch = pathlib.Path(work_root) / platform.name / scenario.parent.name / scenario.stem
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    script_text = "\n".join(fill(sections.get("script", []), scratch, platform)) + "\n"
    (scratch / "script.txt").write_text(script_text)
    transcript = scratch / "transcript.txt"

    env = platform.environment()
    if settings.get("display") == "none":
        env.pop("DISPLAY", None)
    elif "display" in settings:
        raise ScenarioError(f"{scenario}: 'display' takes only 'none'")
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
    expected_stdout = "".join(line + platform.newline()
                              for line in fill(sections.get("stdout", []), scratch, platform))
    compare("stdout", expected_stdout, stdout, failures)
    for line in fill(sections.get("stderr", []), scratch, platform):
        if line.strip() and line not in stderr:
            failures.append(f"standard error lacks: {line}\n--- standard error ---\n{stderr}")
    expected_exit = int((sections.get("exit") or ["0"])[0])
    if result.returncode != expected_exit:
        failures.append(f"exit code {result.returncode}, expected {expected_exit}\n"
                        f"--- standard error ---\n{stderr}")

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
