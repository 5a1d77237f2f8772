"""Scores the lockswap unit's sandbox as systemd rates it, offline.

    unit_security.py UNIT_IN LOCKSWAP MOST

Makes the unit from UNIT_IN as the install does (naming LOCKSWAP), runs
`systemd-analyze security --offline=true` on it, prints its overall
exposure, and fails when that is above MOST (0 is the safest, 10 the least).
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

OVERALL = re.compile(r"Overall exposure level for \S+: ([0-9.]+)")


def main(unit_in, lockswap, most):
    if shutil.which("systemd-analyze") is None:
        print("no systemd-analyze: install the systemd package (scripts/setup.sh)")
        return 1
    with tempfile.TemporaryDirectory() as folder:
        unit = pathlib.Path(folder) / "lockswap.service"
        unit.write_text(pathlib.Path(unit_in).read_text().replace("@LOCKSWAP_PATH@", lockswap))
        done = subprocess.run(["systemd-analyze", "security", "--offline=true", "--no-pager", str(unit)],
                              capture_output=True, text=True, timeout=60)
    found = OVERALL.search(done.stdout)
    if found is None:
        print(f"systemd-analyze gave no overall exposure:\n{done.stdout}{done.stderr}")
        return 1
    exposure = float(found.group(1))
    print(f"lockswap.service: exposure {exposure} (at most {most})")
    if exposure > float(most):
        print("".join(line + "\n" for line in done.stdout.splitlines() if line.startswith("✗")))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
