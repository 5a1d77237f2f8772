#!/usr/bin/env python3
"""Checks that every source file includes only what its folder may use.

The parts stand in layers, each using only those below it (docs/design.md
draws them). Tools never reach into the capture library; the two live
backends never into each other; the library's core knows no backend's
insides. An include is read as written ("core/devices.h" from stroven/,
"stroke_text.h" from stroke_text/), so a file that names another folder's
header, or one that this layer may not see, is reported with its line.
Also reports include loops between the project's own files.

Usage: check_layers.py PROJECT_ROOT
"""

import os
import re
import sys

# Folder of a file -> folders whose headers it may include (its own first).
# A folder not listed (tests, benchmarks) may include anything.
MAY_USE = {
    "common": ["common"],
    "stroke_text": ["stroke_text", "common"],
    "private_file": ["private_file"],
    "stroven/core": ["stroven/core", "private_file", "common"],
    "stroven/script": ["stroven/script", "stroven/core", "stroke_text", "common"],
    "stroven/live": ["stroven/live", "stroven/core", "stroke_text", "common"],
    "stroven/live/linux": ["stroven/live/linux", "stroven/live", "stroven/core", "stroke_text", "common"],
    "stroven/live/windows": ["stroven/live/windows", "stroven/live", "stroven/core", "stroke_text", "common"],
    "sasblock": ["sasblock", "common"],
    "lockswap": ["lockswap", "private_file", "common"],
    "spiroplot": ["spiroplot", "common"],
    "strokemon": ["strokemon", "stroke_text", "private_file", "common"],
    "tools/plot_transcript": ["tools/plot_transcript", "stroke_text", "common"],
}
# Where a bare header name is looked for, besides the including file's own
# folder: the include roots the build gives.
ROOTS = ["stroven", "common", "stroke_text", "private_file"]
SOURCE_FOLDERS = list(MAY_USE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def sources(root):
    for folder in SOURCE_FOLDERS:
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)):
            if name.endswith((".h", ".cpp", ".c")):
                yield os.path.join(folder, name)


def resolve(root, including, name):
    """The project path of an included header, or None for one outside."""
    for base in [os.path.dirname(including)] + ROOTS:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def main():
    root = sys.argv[1]
    faults = []
    edges = {}
    for path in sources(root):
        folder = os.path.dirname(path)
        with open(os.path.join(root, path), encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1))
                if target is None:
                    faults.append(f"{path}:{number}: includes \"{match.group(1)}\", which is no file of the project")
                    continue
                edges.setdefault(path, []).append(target)
                if os.path.dirname(target) not in MAY_USE[folder]:
                    faults.append(f"{path}:{number}: includes {target}, which {folder}/ may not use")
    faults.extend(loops(edges))
    for fault in faults:
        print(fault)
    print(f"{len(faults)} fault(s) in the include layers")
    return 1 if faults else 0


def loops(edges):
    """One line for each include loop found (depth first)."""
    found, state, trail = [], {}, []

    def visit(node):
        state[node] = "open"
        trail.append(node)
        for target in edges.get(node, []):
            if state.get(target) == "open":
                found.append("include loop: " + " -> ".join(trail[trail.index(target):] + [target]))
            elif target not in state:
                visit(target)
        trail.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node)
    return found


if __name__ == "__main__":
    sys.exit(main())
