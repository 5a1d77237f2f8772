"""An installer case (tests/e2e/installer/*.steps): its steps, carried out
in order in a Wine prefix kept for the installer's cases, on the live
tests' X display; the first step that fails ends the case. The steps are
told in tests/e2e/FORMAT.md."""
import os
import pathlib
import re
import shutil
import subprocess
import time
import zipfile

from .common import Platform, reaches_problem, wait_for_file
from .wine_run import start_driver

INSTALL_FOLDER = r"Programs\stroven tools"
MENU_FOLDER = "stroven tools"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\stroven-tools"
VERSION = "1.0"
STEP_SECONDS = 120
END_SECONDS = 30
POLL_SECONDS = 0.2
CAPS_TAP = ["key 0x3A down", "key 0x3A up"]
STOP_PROGRAM = "stop_lockswap.exe"  # what the entry starts: no Start-menu entry of its own name
STOP_ENTRY = "Stop lockswap.lnk"
ESC_FROM_LOCKSWAP = ["key 0x01 down library", "key 0x01 up library"]


class CaseFailure(Exception):
    pass


class Case:
    def __init__(self, args, scratch):
        self.installer = pathlib.Path(args.installer).absolute()
        self.package = zipfile.ZipFile(args.zip)
        self.platform = Platform("live", args.tools, args.wine_prefix, args.tools, args.display)
        self.scratch = scratch
        self.env = self.platform.environment()
        self.signed_in = []  # the lockswap processes that sign-in started
        self.outputs = 0
        local = self.wine_output(["cmd", "/c", "echo", "%LOCALAPPDATA%"]).strip()
        self.install_dir = local + "\\" + INSTALL_FOLDER
        self.install_path = self.unix_path(self.install_dir)
        roaming = self.wine_output(["cmd", "/c", "echo", "%APPDATA%"]).strip()
        self.menu_path = self.unix_path(
            roaming + r"\Microsoft\Windows\Start Menu\Programs" + "\\" + MENU_FOLDER)
        self.clear_installation()

    def clear_installation(self):
        """Removes what an earlier, failed run may have left in the prefix."""
        shutil.rmtree(self.install_path, ignore_errors=True)
        shutil.rmtree(self.menu_path, ignore_errors=True)
        self.run(["reg", "delete", RUN_KEY, "/v", "lockswap", "/f"])
        self.run(["reg", "delete", UNINSTALL_KEY, "/f"])

    def output_file(self):
        """A new file in the scratch folder for one command's output: Wine's own
        processes may inherit a pipe and hold it open long after the command."""
        self.outputs += 1
        return self.scratch / f"output-{self.outputs}.txt"

    def run(self, command, env=None, seconds=STEP_SECONDS):
        """Runs a Wine command to its end; its exit code and output."""
        path = self.output_file()
        with open(path, "wb") as out:
            result = subprocess.run(["wine"] + command, env=env or self.env, cwd=self.scratch,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                    timeout=seconds).returncode
        return result, path.read_bytes().decode(errors="replace").replace("\r", "")

    def wine_output(self, command):
        result, text = self.run(command)
        if result != 0:
            raise CaseFailure(f"wine {' '.join(command)} failed ({result}): {text}")
        return text

    def unix_path(self, windows_path):
        return pathlib.Path(self.wine_output(["winepath", "-u", windows_path]).strip())

    def registry_value(self, key, name):
        """The data of a registry value, or None when there is none."""
        result, text = self.run(["reg", "query", key, "/v", name])
        match = re.search(rf"^\s*{re.escape(name)}\s+REG_\w+\s+(.*)$", text, re.MULTILINE)
        return match.group(1).strip() if result == 0 and match else None

    def prefix_processes(self, name):
        """The pids of processes of this prefix whose command line names `name`."""
        found = []
        marker = ("WINEPREFIX=" + self.platform.wine_prefix).encode()
        for entry in pathlib.Path("/proc").iterdir():
            try:
                command = (entry / "cmdline").read_bytes()
                if name.encode().lower() in command.lower() and \
                        marker in (entry / "environ").read_bytes().split(b"\0"):
                    found.append(int(entry.name))
            except (OSError, ValueError):
                continue
        return found

    def wait_until_no_process(self, name, seconds=STEP_SECONDS):
        deadline = time.monotonic() + seconds
        while self.prefix_processes(name):
            if time.monotonic() > deadline:
                raise CaseFailure(f"{name} still runs after {seconds} s")
            time.sleep(POLL_SECONDS)

    # The steps.

    def install(self, env=None, switches=()):
        result, text = self.run([str(self.installer), "/S", *switches], env)
        if result != 0:
            raise CaseFailure(f"the installer ended with {result}: {text}")

    def uninstall(self):
        uninstaller = self.install_path / "uninstall.exe"
        if not uninstaller.exists():
            raise CaseFailure("no uninstaller installed")
        result, text = self.run([self.install_dir + r"\uninstall.exe", "/S"])
        if result != 0:
            raise CaseFailure(f"the uninstaller ended with {result}: {text}")
        # The uninstaller runs on from a copy of itself, so that it can delete
        # itself; removing its uninstall entry is the last thing it does.
        deadline = time.monotonic() + STEP_SECONDS
        while self.registry_value(UNINSTALL_KEY, "DisplayName") is not None:
            if time.monotonic() > deadline:
                raise CaseFailure(f"the uninstaller had not finished after {STEP_SECONDS} s")
            time.sleep(POLL_SECONDS)
        self.wait_until_no_process("Au_.exe")

    def install_with(self, switch):
        self.install(switches=[switch])

    def sign_in(self, env=None):
        """Starts the Run value's command; with no environment of the caller's
        (which then waits itself), waits until the library is ready."""
        ready = None
        if env is None:
            self.outputs += 1
            ready = self.scratch / f"ready-{self.outputs}"
            env = dict(self.env, STROVEN_READY=self.platform.path(ready))
        command = self.registry_value(RUN_KEY, "lockswap")
        if command is None:
            raise CaseFailure("no Run value 'lockswap' to start")
        match = re.fullmatch(r'"([^"]+)"\s*(.*)', command) or re.fullmatch(r"(\S+)\s*(.*)", command)
        program, arguments = match.group(1), match.group(2).split()
        process = subprocess.Popen(["wine", program] + arguments, env=env, cwd=self.scratch,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.signed_in.append(process)
        if ready is not None and not wait_for_file(ready, process, STEP_SECONDS):
            raise CaseFailure(f"the Run value's command ({command}) started no lockswap that got "
                              f"ready (exit code {process.poll()})")

    def remaps_when(self, step):
        starters = {"sign-in": self.sign_in, "install": self.install}
        if step not in starters:
            raise CaseFailure(f"remaps-when takes sign-in or install, not '{step}'")
        folder = self.scratch / f"remap-{self.outputs}"
        folder.mkdir()
        with open(folder / "driver.txt", "wb") as out:
            started = start_driver(self.platform, self.env, folder, CAPS_TAP, "1000", out)
            if started is None:
                raise CaseFailure("stroke_driver did not hook the input: " +
                                  (folder / "driver.txt").read_text(errors="replace"))
            driver, record, ready = started
            env = dict(self.env, STROVEN_READY=self.platform.path(ready))
            try:
                starters[step](env)
                driver.wait(timeout=STEP_SECONDS)
            finally:
                if driver.poll() is None:
                    driver.kill()
        if driver.returncode != 0:
            raise CaseFailure(f"stroke_driver ended with {driver.returncode} (did lockswap start?): " +
                              (folder / "driver.txt").read_text(errors="replace"))
        problem = reaches_problem(record.read_text() if record.exists() else "", ESC_FROM_LOCKSWAP)
        if problem:
            raise CaseFailure(problem)

    def age(self):
        (self.install_path / "README.txt").write_text("stroven tools 0.9\n")
        self.wine_output(["reg", "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/d", "0.9", "/f"])

    def package_files(self):
        """The ZIP's files by their path below its top folder."""
        return {name.split("/", 1)[1]: self.package.read(name) for name in self.package.namelist()
                if not name.endswith("/") and "/" in name}

    def menu_entries(self):
        programs = [pathlib.PurePosixPath(name).stem for name in self.package_files()
                    if name.endswith(".exe") and not name.endswith(STOP_PROGRAM)]
        return [program + ".lnk" for program in programs] + \
            [STOP_ENTRY, "README.lnk", "Uninstall stroven tools.lnk"]

    def installed(self):
        problems = []
        for name, content in self.package_files().items():
            path = self.install_path / name
            if not path.is_file():
                problems.append(f"{name} not installed")
            elif path.read_bytes() != content:
                problems.append(f"{name} is not the package's")
        if not (self.install_path / "uninstall.exe").is_file():
            problems.append("no uninstaller")
        for entry in self.menu_entries():
            if not (self.menu_path / entry).is_file():
                problems.append(f"no Start-menu entry {entry}")
        version = self.registry_value(UNINSTALL_KEY, "DisplayVersion")
        if version != VERSION:
            problems.append(f"the uninstall entry's version is {version}, not {VERSION}")
        if problems:
            raise CaseFailure("; ".join(problems))

    def start_at_sign_in(self, state):
        choices = {"on": f'"{self.install_dir}\\bin\\lockswap.exe"', "off": None}
        if state not in choices:
            raise CaseFailure(f"start-at-sign-in is on or off, not '{state}'")
        run_value = self.registry_value(RUN_KEY, "lockswap")
        if run_value != choices[state]:
            raise CaseFailure(f"the Run value 'lockswap' is {run_value}, not {choices[state]}")

    def stop_entry(self):
        entry = self.menu_path / STOP_ENTRY
        if not entry.is_file():
            raise CaseFailure(f"no Start-menu entry {STOP_ENTRY}")
        result, text = self.run(["start", "/wait", "/unix", str(entry)])
        if result != 0:
            raise CaseFailure(f"the entry {STOP_ENTRY} ended with {result}: {text}")

    def removed(self):
        problems = []
        if self.install_path.exists():
            left = sorted(str(path.relative_to(self.install_path)) for path in self.install_path.rglob("*"))
            problems.append(f"the installation folder is left, with {left}")
        if self.menu_path.exists():
            problems.append(f"the Start-menu folder is left, with {os.listdir(self.menu_path)}")
        if self.registry_value(RUN_KEY, "lockswap") is not None:
            problems.append("the Run value 'lockswap' is left")
        if self.registry_value(UNINSTALL_KEY, "DisplayName") is not None:
            problems.append("the uninstall entry is left")
        if problems:
            raise CaseFailure("; ".join(problems))
        self.lockswap("ended")

    def lockswap(self, state):
        if state not in ("running", "ended"):
            raise CaseFailure(f"lockswap is running or ended, not '{state}'")
        if state == "running" and not self.prefix_processes("lockswap.exe"):
            raise CaseFailure("no lockswap runs")
        if state == "ended":
            # Its Windows side has ended; the process itself may take a moment.
            self.wait_until_no_process("lockswap.exe", END_SECONDS)
            for process in self.signed_in:
                try:
                    result = process.wait(timeout=STEP_SECONDS)
                except subprocess.TimeoutExpired:
                    raise CaseFailure("a lockswap started at sign-in did not end")
                if result != 0:
                    raise CaseFailure(f"a lockswap started at sign-in ended with {result}, not in order")

    def stop_leftovers(self):
        """After a failed case: end what it left running, so that the next case
        starts clean (the prefix's programs end with its wineserver)."""
        for process in self.signed_in:
            if process.poll() is None:
                process.kill()
        subprocess.run(["wineserver", "--kill"], env=self.env)


STEPS = {
    "install": (0, Case.install), "uninstall": (0, Case.uninstall), "sign-in": (0, Case.sign_in),
    "remaps-when": (1, Case.remaps_when), "age": (0, Case.age), "installed": (0, Case.installed),
    "removed": (0, Case.removed), "lockswap": (1, Case.lockswap),
    "install-with": (1, Case.install_with), "start-at-sign-in": (1, Case.start_at_sign_in),
    "stop-entry": (0, Case.stop_entry),
}


def read_steps(path):
    steps = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] not in STEPS or len(words) - 1 != STEPS[words[0]][0]:
            raise CaseFailure(f"{path}:{number}: cannot read '{line.strip()}'")
        steps.append((number, words))
    return steps


def run_installer_case(path, args):
    """Runs the case's steps with the installer and ZIP of --installer and
    --zip; args.display is the tests' X display."""
    try:
        steps = read_steps(path)
    except CaseFailure as error:
        print("bad case:", error)
        return 2
    scratch = pathlib.Path(args.work) / "installer" / path.stem
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    case = None
    try:
        case = Case(args, scratch)
        for number, words in steps:
            STEPS[words[0]][1](case, *words[1:])
    except (CaseFailure, subprocess.TimeoutExpired) as error:
        print(f"FAIL: {path.name}, step {' '.join(words) if case else 'start'}: {error}")
        if case:
            case.stop_leftovers()
        return 1
    print("passed")
    return 0
