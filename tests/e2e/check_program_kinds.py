#!/usr/bin/env python3
"""Checks how the installed Windows programs are built, from their PE headers
as objdump shows them: each is a 32-bit program (PE32) for Windows XP and
later (subsystem version 5.01) that imports stroven.dll at load time, and
each is of the kind given: "console" (the system gives it a console) or
"gui" (windowless: built for the GUI subsystem, so it gets none); one
marked "without-library" (NAME.exe:KIND:without-library, stop_lockswap) is
not on the capture library and need not import it. Each also carries an
application manifest (resource type 24, id 1) that declares it DPI-aware:
per monitor (v2 where Windows knows it), so it sees the screen in the
physical pixels of the capture library's hooks; and that asks to run as
invoked (asInvoker, no UI access), so that Windows neither elevates it by a
guess from its name nor redirects its writes.

    check_program_kinds.py --objdump OBJDUMP --bin FOLDER NAME.exe:KIND[:without-library] ...
"""
import argparse
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

SUBSYSTEMS = {"console": "3", "gui": "2"}
LIBRARY = "stroven.dll"
MANIFEST_TYPE, MANIFEST_ID = 0x18, 0x1
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
EXECUTION_LEVEL = "{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel"
RESOURCE_ENTRY = re.compile(r"^[0-9a-f]+(\s+)Entry: ID: 0x([0-9a-f]+)")
RESOURCE_LEAF = re.compile(r"Leaf: Addr: 0x([0-9a-f]+), Size: 0x([0-9a-f]+)")


def header_fields(text):
    fields = {}
    for line in text.splitlines():
        match = re.match(r"^(Magic|Subsystem|MajorSubsystemVersion|MinorSubsystemVersion)\s+(\S+)",
                         line)
        if match:
            fields[match.group(1)] = match.group(2)
    return fields


def manifest_leaf(text):
    """The manifest's (address, size) from objdump's resource directory, or None."""
    path = []  # the IDs of the entries above the current line: type, name, language
    for line in text.splitlines():
        entry = RESOURCE_ENTRY.match(line)
        if entry:
            depth = (len(entry.group(1)) - 3) // 2  # two more spaces a level
            path = path[:depth] + [int(entry.group(2), 16)]
            continue
        leaf = RESOURCE_LEAF.search(line)
        if leaf and path[:2] == [MANIFEST_TYPE, MANIFEST_ID]:
            return int(leaf.group(1), 16), int(leaf.group(2), 16)
    return None


def file_offset(objdump, program, image_base, address):
    """Where the image address (relative to the image base) lies in the file."""
    text = subprocess.run([objdump, "-h", str(program)], capture_output=True, text=True,
                          check=True).stdout
    for match in re.finditer(r"^\s*\d+\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+\S+\s+([0-9a-f]+)",
                             text, re.MULTILINE):
        size, start, offset = (int(match.group(i), 16) for i in (1, 2, 3))
        if start <= image_base + address < start + size:
            return image_base + address - start + offset
    return None


def manifest_problems(objdump, program, text):
    """What keeps the program's manifest from declaring it DPI-aware."""
    leaf = manifest_leaf(text)
    if leaf is None:
        return ["carries no application manifest (resource type 24, id 1)"]
    base = re.search(r"^ImageBase\s+([0-9a-f]+)", text, re.MULTILINE)
    offset = file_offset(objdump, program, int(base.group(1), 16), leaf[0]) if base else None
    if offset is None:
        return ["its manifest lies in no section"]
    try:
        manifest = ElementTree.fromstring(program.read_bytes()[offset:offset + leaf[1]])
    except ElementTree.ParseError as error:
        return [f"its manifest is no XML: {error}"]
    aware = [element.text.strip().lower() for element in manifest.iter(SETTINGS_2005 + "dpiAware")]
    awareness = [element.text.replace(" ", "").lower().split(",")
                 for element in manifest.iter(SETTINGS_2016 + "dpiAwareness")]
    problems = []
    if aware != ["true/pm"]:
        problems.append(f"its manifest's dpiAware is {aware}, not true/pm")
    if not awareness or awareness[0][:2] != ["permonitorv2", "permonitor"]:
        problems.append(f"its manifest's dpiAwareness is {awareness}, not PerMonitorV2, PerMonitor")
    levels = [(element.get("level"), element.get("uiAccess")) for element in manifest.iter(EXECUTION_LEVEL)]
    if levels != [("asInvoker", "false")]:
        problems.append(f"its manifest's requestedExecutionLevel (level, uiAccess) is {levels},"
                        " not asInvoker, false")
    return problems


def check(objdump, program, kind, on_library):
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
    if on_library and LIBRARY not in (name.lower() for name in imports):
        problems.append(f"does not import {LIBRARY} (imports: {', '.join(imports)})")
    problems += manifest_problems(objdump, program, text)
    return [f"{program.name}: {problem}" for problem in problems]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--bin", required=True, type=pathlib.Path)
    parser.add_argument("programs", nargs="+", metavar="NAME.exe:KIND[:without-library]")
    args = parser.parse_args()
    problems = []
    for item in args.programs:
        name, _, kind = item.partition(":")
        kind, _, mark = kind.partition(":")
        if kind not in SUBSYSTEMS or mark not in ("", "without-library"):
            print(f"bad argument '{item}': the kind is console or gui, then maybe :without-library")
            return 2
        problems += check(args.objdump, args.bin / name, kind, on_library=not mark)
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
