#!/usr/bin/env python3
"""Checks that the C and C++ files follow the project's .clang-format.

Every tracked .c, .cpp and .h file is run through clang-format
(--dry-run -Werror), but those named in not_yet_formatted.txt beside this
script: files written before the layout was fixed, each checked once it is
formatted whole and taken off that list (a listed file that passes already
is named, so that it can go). Files outside a git checkout are found by
walking the tree, leaving out build/.

Usage: check_format.py PROJECT_ROOT [CLANG_FORMAT]
Exit code 0 when every checked file passes, 1 when one does not, 77 (a
skipped test) when no clang-format is installed.
"""

import pathlib
import shutil
import subprocess
import sys

SUFFIXES = (".c", ".cpp", ".h")
SKIPPED = 77
BATCH = 50


def source_files(root):
    try:
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True, check=True).stdout
        names = [name for name in listed.decode().split("\0") if name]
    except (OSError, subprocess.CalledProcessError):
        names = [str(path.relative_to(root)) for path in root.rglob("*")
                 if path.is_file() and path.parts[len(root.parts)] != "build"]
    return sorted(name for name in names if name.endswith(SUFFIXES) and (root / name).is_file())


def not_yet_formatted():
    listed = pathlib.Path(__file__).with_name("not_yet_formatted.txt").read_text()
    return {line.strip() for line in listed.splitlines() if line.strip() and not line.startswith("#")}


def failing(clang_format, root, names):
    """The files among names that clang-format would change."""
    bad = []
    for start in range(0, len(names), BATCH):
        batch = names[start:start + BATCH]
        result = subprocess.run([clang_format, "--style=file", "--dry-run", "-Werror"] + batch,
                                cwd=root, capture_output=True, text=True)
        if result.returncode == 0:
            continue
        # Run again one by one only when the batch fails, to name each file.
        for name in batch:
            one = subprocess.run([clang_format, "--style=file", "--dry-run", "-Werror", name],
                                 cwd=root, capture_output=True, text=True)
            if one.returncode != 0:
                bad.append((name, one.stderr))
    return bad


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    clang_format = sys.argv[2] if len(sys.argv) == 3 else (shutil.which("clang-format-14")
                                                            or shutil.which("clang-format"))
    if not clang_format or not shutil.which(clang_format):
        print("skipped: no clang-format installed (scripts/setup.sh test installs it)")
        return SKIPPED
    version = subprocess.run([clang_format, "--version"], capture_output=True, text=True).stdout.strip()
    names = source_files(root)
    waiting = not_yet_formatted()
    checked = [name for name in names if name not in waiting]
    bad = failing(clang_format, root, checked)
    for name, problems in bad:
        print(f"FAIL: {name} does not follow .clang-format (clang-format -i {name} formats it):")
        print("\n".join(problems.splitlines()[:6]))
    listed = sorted(waiting & set(names))
    still = {name for name, _ in failing(clang_format, root, listed)}
    for name in listed:
        if name not in still:
            print(f"note: {name} follows .clang-format now: take it off tests/format/not_yet_formatted.txt")
    print(f"{len(checked) - len(bad)} of {len(checked)} files follow .clang-format ({version}); "
          f"{len(still)} not yet formatted are left out")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
