#!/usr/bin/env python3
"""Checks that the shipped capture library exports exactly the eight
operations of stroven.h, as functions, and nothing else.

    check_exports.py elf NM libstroven.so
    check_exports.py pe OBJDUMP stroven.dll
"""
import re
import subprocess
import sys

OPERATIONS = {
    "stroven_create_context", "stroven_destroy_context", "stroven_set_filter", "stroven_wait",
    "stroven_send", "stroven_receive", "stroven_is_keyboard", "stroven_is_mouse",
}


def elf_exports(nm, library):
    """Defined dynamic symbols: name -> nm's type letter."""
    out = subprocess.run([nm, "-D", "--defined-only", library], check=True, capture_output=True,
                         text=True).stdout
    exports = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            exports[parts[2]] = parts[1]
    return exports


def pe_exports(objdump, library):
    """The names of the export table: name -> "T" (a DLL exports code or data alike)."""
    out = subprocess.run([objdump, "-p", library], check=True, capture_output=True, text=True).stdout
    table = out.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return {}
    names = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", table[1].split("\n\n", 1)[0], re.MULTILINE)
    return {name: "T" for name in names}


def main():
    kind, tool, library = sys.argv[1:4]
    exports = elf_exports(tool, library) if kind == "elf" else pe_exports(tool, library)
    problems = []
    for name in sorted(OPERATIONS - exports.keys()):
        problems.append(f"missing: {name}")
    for name in sorted(exports.keys() - OPERATIONS):
        problems.append(f"exported beyond the eight operations: {name}")
    for name in sorted(OPERATIONS & exports.keys()):
        if exports[name] != "T":
            problems.append(f"not a function: {name} ({exports[name]})")
    for problem in problems:
        print(f"{library}: {problem}")
    if not problems:
        print(f"{library}: exports exactly the eight operations")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
