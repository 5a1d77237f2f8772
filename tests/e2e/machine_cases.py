"""The plan and the record of a machine case (run_scenario.py --platform
vm; its docstring tells the sections): the kernel's key and button names in
[inject] made numbers for input_driver, the program's start put into the
plan where the plan leaves it out, and the numbers input_driver records
named again for [reaches].
"""
import pathlib
import re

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
