"""What every kind of case shares: the platform a program runs on, paths
in its form, the scratch folder, and the checks of output, files and
recorded events (tests/e2e/FORMAT.md tells what they expect)."""
import difflib
import os
import pathlib
import re
import shutil
import time

TIMEOUT_SECONDS = 120
LIVE_START_SECONDS = 60
LIVE_END_SECONDS = 30
POLL_SECONDS = 0.02
DIR_PATH = re.compile(r"\{dir\}((?:/\S*)?)")
REPEAT = re.compile(r"^(.*?)\s+\{(\d+)(,(\d*))?\}$")
WINE64_LOADER = "/usr/lib/wine/wine64"
PE_MACHINE_X64 = 0x8664


def is_64bit_program(path):
    """Whether the file is a 64-bit Windows program (its PE header's machine)."""
    try:
        with open(path, "rb") as program:
            header = program.read(4096)
    except OSError:
        return False
    if header[:2] != b"MZ" or len(header) < 0x40:
        return False
    pe = int.from_bytes(header[0x3C:0x40], "little")
    return header[pe:pe + 4] == b"PE\0\0" and int.from_bytes(header[pe + 4:pe + 6], "little") == PE_MACHINE_X64


class Platform:
    """native or wine (script playback), live (live capture under Wine) or
    machine (live capture in the test machine)."""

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


def fill(lines, scratch, platform):
    """Puts the scratch folder, and paths below it, in the platform's form."""
    return [DIR_PATH.sub(lambda m: platform.path(str(scratch) + m.group(1)), line)
            for line in lines]


def local_path(text, scratch):
    """A path of a step, as the runner itself sees it."""
    return pathlib.Path(DIR_PATH.sub(lambda m: str(scratch) + m.group(1), text))


def command_line(program, platform, sections, scratch):
    """The program and the run's [arguments], paths in the platform's form."""
    return platform.command(program) + fill(sections.get("arguments", []), scratch, platform)


def scratch_folder(location, platform, work_root):
    """The case's own empty folder: WORK/PLATFORM/PROGRAM/CASE."""
    scratch = pathlib.Path(work_root) / platform.name / location.folder / location.name
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    return scratch


def wait_for_file(path, process, seconds):
    deadline = time.monotonic() + seconds
    while not path.exists():
        if process.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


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


def reaches_problem(actual, reaches):
    """What is wrong with a driver's record (its text) against the [reaches]
    lines, or None."""
    if events_pattern(reaches).fullmatch(actual):
        return None
    shown = actual.splitlines()
    if len(shown) > 60:
        shown = shown[:30] + [f"... ({len(shown) - 60} more) ..."] + shown[-30:]
    return "what reached the system does not match [reaches]:\n" + "\n".join(shown)


def check_files(files, scratch, failures):
    """Each [file NAME] against the file in the scratch folder."""
    for name, lines in files.items():
        path = scratch / name
        actual = path.read_bytes().decode(errors="replace") if path.exists() else None
        if actual is None:
            failures.append(f"no file {name} was written")
        elif not events_pattern(lines).fullmatch(actual):
            failures.append(f"{name} does not match [file {name}]:\n{actual}")


def report(failures):
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("passed")
    return 1 if failures else 0
