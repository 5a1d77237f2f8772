"""A machine case (tests/e2e/machine/): the Linux program on live capture in
the test machine (tests/machine/: a real kernel, evdev and uinput), on
stand-in devices that input_driver makes, types on and watches. Here the
kernel's key and button names in [inject] become numbers for input_driver,
the program's start goes into the plan where the plan leaves it out, and the
numbers input_driver records are named again for [reaches]. The format is
told in tests/e2e/FORMAT.md."""
import contextlib
import pathlib
import re
import sys

from .case_format import MAIN_RUN, ScenarioError
from .common import check_files, check_stderr, compare, reaches_problem, report, scratch_folder

sys.path.insert(0, str(pathlib.Path(__file__).absolute().parent.parent.parent / "machine"))
import machine  # noqa: E402  the test machine
from program_copies import program_copies  # noqa: E402

# The driver's own limits (a minute for a program to be ready, a minute to
# settle) come first.
MACHINE_CASE_SECONDS = 240
EVENT_CODES = pathlib.Path("/usr/include/linux/input-event-codes.h")
CODE_DEFINE = re.compile(r"^#define\s+((?:KEY|BTN)_\w+)\s+(\w+)")
# Names that mark a range, not a key or button of their own.
RANGE_NAMES = {"KEY_RESERVED", "KEY_MIN_INTERESTING", "BTN_MISC", "BTN_MOUSE", "BTN_JOYSTICK",
               "BTN_GAMEPAD", "BTN_DIGI", "BTN_WHEEL", "BTN_TRIGGER_HAPPY"}
CODE_NAME = re.compile(r"\b(?:KEY|BTN)_[A-Z0-9_]+\b")
RECORDED_CODE = re.compile(r"^(.* (?:key|button) )(\d+)( \w+)$")
DEVICE_LINE = re.compile(r"^\s*(keyboard|mouse|combo)\s")
START_LINE = re.compile(r"^\s*start\s+(\S+)(?:\s+as\s+(\S+))?(?:\s.*)?$")
DEFAULT_LIBRARY_MARK = r"stroven-(\d+)/"


class PlanError(Exception):
    """What is wrong with a case's [inject]; the runner names the case."""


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


def machine_plan(lines, program, by_name):
    """The [inject] lines with key names as numbers; the program's start
    after the stand-ins plugged in first, unless the plan starts it itself."""
    def number(match):
        if match.group(0) not in by_name:
            raise PlanError(f"unknown key or button '{match.group(0)}'")
        return str(by_name[match.group(0)])

    plan = [CODE_NAME.sub(number, line) for line in lines]
    if program != "none" and not any(START_LINE.match(line) for line in plan):
        at = 0
        while at < len(plan) and (DEVICE_LINE.match(plan[at]) or not plan[at].strip() or
                                  plan[at].lstrip().startswith("#")):
            at += 1
        plan.insert(at, f"start {program}")
    return plan


def unprivileged_programs(plan, platform):
    """Where the programs are that the plan starts unprivileged: the guest's
    unprivileged user must reach them, which a checkout in a home folder of
    mode 0700 forbids, so those run from copies (program_copies.py)."""
    paths = set()
    for line in plan:
        words = line.split()
        if START_LINE.match(line) and "unprivileged" in words[:words.index("--") if "--" in words else None]:
            found = [folder / words[1] for folder in (platform.bin_dir, platform.tools_dir)
                     if (folder / words[1]).is_file()]
            paths.update(found[:1])
    return sorted(paths)


def planned_runs(plan):
    """The names of the runs the plan starts, in order ("start P as RUN", or P)."""
    return [start.group(2) or start.group(1) for start in map(START_LINE.match, plan) if start]


def named_record(text, by_number):
    """input_driver's record with its key and button numbers named again."""
    lines = []
    for line in text.splitlines():
        code = RECORDED_CODE.match(line)
        if code and int(code.group(2)) in by_number:
            line = code.group(1) + by_number[int(code.group(2))] + code.group(3)
        lines.append(line)
    return "".join(line + "\n" for line in lines)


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


def run_driver(settings, plan, platform, scratch, work_root):
    """Has the machine run input_driver on the plan (in scratch): its exit
    code and output."""
    plan_file, record_file = scratch / "inject.txt", scratch / "reaches.txt"
    plan_file.write_text("\n".join(plan) + "\n")
    copied = unprivileged_programs(plan, platform)
    with program_copies(copied) if copied else contextlib.nullcontext() as copies:
        search = ([str(copies)] if copies else []) + [str(platform.bin_dir), str(platform.tools_dir)]
        driver = [str(platform.tools_dir / "input_driver"),
                  "--mark", settings.get("library-mark", DEFAULT_LIBRARY_MARK),
                  "--programs", ":".join(search),
                  "--settle", settings.get("settle", "1000"), "--pace", settings.get("pace", "20"),
                  str(plan_file), str(record_file), str(scratch)]
        return machine.run(work_root, driver, cwd=scratch, limit=MACHINE_CASE_SECONDS)


def run_machine_case(location, settings, sections, steps, files, platform, work_root):
    scenario = location.path
    if steps:
        raise ScenarioError(f"{scenario}:{steps[0].line}: a machine case starts and stops "
                            f"its runs in [inject]")
    if "reaches" not in sections.get(MAIN_RUN, {}):
        raise ScenarioError(f"{scenario}: a machine case needs [reaches]")
    program = settings["program"]
    by_name, by_number = event_codes()
    try:
        plan = machine_plan(sections[MAIN_RUN].get("inject", []), program, by_name)
    except PlanError as error:
        raise ScenarioError(f"{scenario}: {error}")
    runs = planned_runs(plan)
    named = {(program if run == MAIN_RUN else run): parts for run, parts in sections.items()}
    for run in named:
        if run not in runs and named[run].keys() - {"inject", "reaches"}:
            raise ScenarioError(f"{scenario}: sections for run '{run}', which the plan never starts")
    work_root = pathlib.Path(work_root).absolute()  # the guest sees it at the same path
    scratch = scratch_folder(location, platform, work_root)
    record_file = scratch / "reaches.txt"
    failures = []
    try:
        code, output = run_driver(settings, plan, platform, scratch, work_root)
    except machine.MachineError as error:
        print("FAIL:", error)
        return 1
    if code != 0:
        failures.append(f"input_driver ended with {code}:\n{output}")
    record = named_record(record_file.read_text() if record_file.exists() else "", by_number)
    problem = reaches_problem(record, sections[MAIN_RUN]["reaches"])
    if problem:
        failures.append(problem)
    for run in runs:
        check_machine_run(run, named.get(run, {}), scratch, failures)
    check_files(files, scratch, failures)
    return report(failures)
