#!/usr/bin/env python3
"""Runs one machine case with its programs in a folder under the host's
/tmp, as from a build made there: the guest has a /tmp of its own, and
the host's must still show through it. The programs and the library are
copied (program_copies.py) to a fresh folder and removed after.

    from_temporary_folder.py BIN RUNNER WORK SCENARIO PROGRAM...
"""
import pathlib
import subprocess
import sys

from program_copies import program_copies


def main():
    bin_dir, runner, work, scenario, *programs = sys.argv[1:]
    with program_copies(pathlib.Path(bin_dir) / program for program in programs) as copies:
        return subprocess.run([sys.executable, runner, "--platform", "native", "--bin", str(copies),
                               "--tools", str(copies), "--work", work, scenario]).returncode


if __name__ == "__main__":
    sys.exit(main())
