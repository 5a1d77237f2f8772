#!/usr/bin/env python3
"""Checks how the installed Windows programs are built, from their PE headers
as objdump shows them: each is a 32-bit program (PE32) for Windows XP and
later (subsystem version 5.01) that imports stroven.dll at load time, and
each is of the kind given: "console" (the system gives it a console) or
"gui" (windowless: built for the GUI subsystem, so it gets none).

    check_program_kinds.py --objdump OBJDUMP --bin FOLDER NAME.exe:KIND ...
"""
import argparse
import pathlib
import re
import subprocess
import sys

SUBSYSTEMS = {"console": "3", "gui": "2"}
LIBRARY = "stroven.dll"


def header_fields(text):
    fields = {}
    for line in text.splitlines():
        match = re.match(r"^(Magic|Subsystem|MajorSubsystemVersion|MinorSubsystemVersion)\s+(\S+)",
                         line)
        if match:
            fields[match.group(1)] = match.group(2)
    return fields


def check(objdump, program, kind):
    if not program.exists():
        return [f"{program}: not installed"]
    text = subprocess.run([objdump, "-p", str(program)], capture_output=True, text=True,
                          check=True).stdout
    fields = header_fields(text)
    problems = []
    if fields.get("Magic") != "010b":
        problems.append(f"magic {fields.get('Magic')}, not 010b (PE32)")
    if fields.get("Subsystem", "").lstrip("0") != SUBSYSTEMS[kind]:
        problems.append(f"subsystem {fields.get('Subsystem')}, not {SUBSYSTEMS[kind]} ({kind})")
    version = f"{fields.get('MajorSubsystemVersion')}.{fields.get('MinorSubsystemVersion')}"
    if version != "5.1":
        problems.append(f"subsystem version {version}, not 5.01")
    imports = re.findall(r"DLL Name:\s*(\S+)", text)
    if LIBRARY not in (name.lower() for name in imports):
        problems.append(f"does not import {LIBRARY} (imports: {', '.join(imports)})")
    return [f"{program.name}: {problem}" for problem in problems]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--bin", required=True, type=pathlib.Path)
    parser.add_argument("programs", nargs="+", metavar="NAME.exe:KIND")
    args = parser.parse_args()
    problems = []
    for item in args.programs:
        name, _, kind = item.partition(":")
        if kind not in SUBSYSTEMS:
            print(f"bad argument '{item}': the kind is console or gui")
            return 2
        problems += check(args.objdump, args.bin / name, kind)
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
