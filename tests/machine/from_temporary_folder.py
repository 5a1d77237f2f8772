#!/usr/bin/env python3
"""Runs one machine case with its programs in a folder under the host's
/tmp, as from a build made there: the guest has a /tmp of its own, and
the host's must still show through it. The programs and the library are
copied (no symlinks, which would lead back out of /tmp) to a fresh folder
and removed after.

    from_temporary_folder.py BIN RUNNER WORK SCENARIO PROGRAM...
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile


def main():
    bin_dir, runner, work, scenario, *programs = sys.argv[1:]
    bin_dir = pathlib.Path(bin_dir)
    with tempfile.TemporaryDirectory(prefix="stroven-vm-", dir="/tmp") as folder:
        copy = pathlib.Path(folder)
        (copy / "bin").mkdir()
        for program in programs:
            shutil.copy(bin_dir / program, copy / "bin" / program)
        library = bin_dir.parent / "lib"
        (copy / "lib").mkdir()
        for found in library.glob("libstroven.so*"):
            shutil.copy(found, copy / "lib" / found.name)  # follows links: real files
        (copy / "bin").chmod(0o755)
        return subprocess.run([sys.executable, runner, "--platform", "native", "--bin", str(copy / "bin"),
                               "--tools", str(copy / "bin"), "--work", work, scenario]).returncode


if __name__ == "__main__":
    sys.exit(main())
