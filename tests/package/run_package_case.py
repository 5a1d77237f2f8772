#!/usr/bin/env python3
"""The Debian packages of debian/ (label package):

    run_package_case.py build SOURCE WORK       dpkg-buildpackage into WORK
    run_package_case.py lintian WORK            lintian on every package and the
        .changes: no error and no warning
    run_package_case.py round-trip WORK ROOT    in a minimal Debian root (made
        once, kept in the build tree): apt installs libstroven1 and
        stroven-tools, a program from the PATH on a stroke script, its manual
        page, purge; dpkg --audit clean and no file of them left

The root is made with debootstrap from this machine's apt mirror the first
time; a root that cannot be made fails the case.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

import debian_root

HERE = pathlib.Path(__file__).absolute().parent
# The packages a user installs to run the tools (README): the library and the tools.
INSTALLED = ["libstroven1", "stroven-tools"]
SCRIPT = HERE.parent.parent / "examples" / "sasblock.txt"
# sasblock on examples/sasblock.txt: Ctrl+Alt+Delete loses its Delete.
EXPECTED_TRANSCRIPT = """filter 1-10 0xFFFF
sent key 1 0x1E down
sent key 1 0x1E up
sent key 1 0x1D down
sent key 1 0x38 down
sent key 1 0x38 up
sent key 1 0x1D up
sent key 1 0x01 down
withheld key 1 0x53 down e0
withheld key 1 0x53 up e0
destroyed
"""
ENABLEMENT = "etc/systemd/system/multi-user.target.wants/lockswap.service"
# What the root needs beside the packages' own dependencies: man, to read
# the manual pages as a user would.
ROOT_EXTRAS = ["man-db"]


def run(command, **options):
    result = subprocess.run([str(word) for word in command], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, **options)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, command))}\n{result.stdout}")
    return result.stdout


def in_root(root, *command):
    # A clean environment: nothing of the host's steers the root's programs.
    return run(["chroot", root, "/usr/bin/env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", *command])


def the_package(work, name):
    debs = sorted(pathlib.Path(work).glob(f"{name}_*.deb"))
    if len(debs) != 1:
        sys.exit(f"expected one {name} package in {work}, found {debs}")
    return debs[0]


def build(source, work):
    run([pathlib.Path(source) / "packaging" / "debian_packages.sh", work])
    made = sorted(path.name for path in pathlib.Path(work).iterdir())
    for name in ("libstroven1", "libstroven-dev", "stroven-tools"):
        the_package(work, name)
    print("made " + ", ".join(made))


def lintian(work):
    changes = sorted(pathlib.Path(work).glob("*.changes"))
    if len(changes) != 1:
        sys.exit(f"expected one .changes in {work}, found {changes}")
    # The .changes names every package built: lintian checks them all, and it.
    command = ["lintian", "--display-info", "--pedantic", "--display-experimental", "--show-overrides", changes[0]]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(result.stdout, end="")
    faults = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
    if faults or result.returncode not in (0, 1):
        sys.exit(f"lintian: {len(faults)} errors and warnings (exit {result.returncode})")
    print(f"lintian: no error or warning on {changes[0].name} and its packages")


def installed(root, package):
    status = subprocess.run(["chroot", root, "dpkg-query", "-W", "-f=${Status}", package],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return status.endswith(" installed")


def dependencies(deb):
    """The packages that deb depends on or recommends (apt installs both),
    the first of each alternative."""
    fields = run(["dpkg-deb", "-f", deb, "Depends", "Recommends"]).splitlines()
    choices = [choice for line in fields for choice in line.split(":", 1)[1].split(",") if choice.strip()]
    return [choice.split("|")[0].split("(")[0].strip() for choice in choices]


def package_paths(deb):
    paths = ["/" + line.split()[5].lstrip("./").rstrip("/") for line in run(["dpkg-deb", "-c", deb]).splitlines()]
    return [path for path in paths if path != "/"]


def check_installed(root):
    listed = in_root(root, "dpkg-query", "-L", *INSTALLED).splitlines()
    # The library in the multiarch folder, /usr/lib/<triplet>.
    library = [path for path in listed if re.fullmatch(r"/usr/lib/[^/]+-linux-[^/]+/libstroven\.so\.1", path)]
    if not library or "/usr/bin/sasblock" not in listed or "/usr/share/man/man1/lockswap.1.gz" not in listed:
        sys.exit(f"the packages lack the programs, the library or the manual pages: {listed}")
    in_root(root, "getent", "group", "uinput")
    unit = (root / "lib/systemd/system/lockswap.service").read_text()
    if "ExecStart=/usr/bin/lockswap\n" not in unit:
        sys.exit(f"the unit does not start /usr/bin/lockswap:\n{unit}")
    if os.path.lexists(root / ENABLEMENT):
        sys.exit("the install enabled lockswap")
    page = in_root(root, "env", "MANWIDTH=80", "man", "-P", "cat", "lockswap")
    if "LOCKSWAP(1)" not in page or "systemctl enable --now lockswap" not in page:
        sys.exit(f"man lockswap shows\n{page}")


def check_sasblock(root):
    shutil.copy(SCRIPT, root / "tmp" / "sasblock.txt")
    (root / "tmp" / "sasblock.transcript").unlink(missing_ok=True)
    output = in_root(root, "env", "STROVEN_SCRIPT=/tmp/sasblock.txt",
                     "STROVEN_TRANSCRIPT=/tmp/sasblock.transcript", "sasblock")
    transcript = (root / "tmp" / "sasblock.transcript").read_text()
    if output != "ctrl-alt-del pressed\nctrl-alt-del pressed\n" or transcript != EXPECTED_TRANSCRIPT:
        sys.exit(f"sasblock from the PATH printed {output!r} and wrote\n{transcript}")


def round_trip(work, root):
    root = pathlib.Path(root)
    debs = [the_package(work, name) for name in INSTALLED]
    needed = {name for deb in debs for name in dependencies(deb)} - set(INSTALLED)
    try:
        seconds = debian_root.make(root, sorted(needed) + ROOT_EXTRAS)
    except (RuntimeError, OSError) as error:
        sys.exit(f"no Debian root to install into: {error}")
    if seconds:
        print(f"made the Debian root in {seconds:.0f} s")
    left_over = [name for name in INSTALLED if installed(root, name)]  # by a run that stopped half-way
    if left_over:
        in_root(root, "dpkg", "--purge", *left_over)
    # A purge keeps the uinput group (users were put in it): take it away,
    # so that this install has to make it.
    if subprocess.run(["chroot", root, "getent", "group", "uinput"], stdout=subprocess.DEVNULL).returncode == 0:
        in_root(root, "groupdel", "uinput")
    # The packages' paths, and which of them the root had before (folders
    # such as /usr/bin, which stay).
    files = sorted({path for deb in debs for path in package_paths(deb)})
    existed = {path for path in files if os.path.lexists(root / path.lstrip("/"))}
    for deb in debs:
        shutil.copy(deb, root / "tmp" / deb.name)
    started = time.monotonic()
    # As the README has it; the root has every dependency, so apt needs no mirror.
    in_root(root, "apt-get", "install", "-y", "-q", *(f"/tmp/{deb.name}" for deb in debs))
    for deb in debs:
        (root / "tmp" / deb.name).unlink()
    if not all(installed(root, name) for name in INSTALLED):
        sys.exit("apt left the packages not installed")
    check_installed(root)
    check_sasblock(root)

    # As systemctl enable would: a purge takes the enablement away too.
    wants = root / ENABLEMENT
    made_folders = [folder for folder in (wants.parent.parent.parent, wants.parent.parent, wants.parent)
                    if not folder.exists()]
    wants.parent.mkdir(parents=True, exist_ok=True)
    wants.unlink(missing_ok=True)
    wants.symlink_to("/lib/systemd/system/lockswap.service")
    in_root(root, "dpkg", "--purge", *reversed(INSTALLED))
    if any(installed(root, name) for name in INSTALLED):
        sys.exit("dpkg --purge left a package installed")
    audit = in_root(root, "dpkg", "--audit")
    if audit.strip():
        sys.exit(f"dpkg --audit after the purge:\n{audit}")
    left = [path for path in files if os.path.lexists(root / path.lstrip("/"))
            and not ((root / path.lstrip("/")).is_dir() and path in existed)]
    if os.path.lexists(wants):
        left.append("/" + ENABLEMENT)
        wants.unlink()
    for folder in reversed(made_folders):
        if folder.exists() and not any(folder.iterdir()):
            folder.rmdir()
    if left:
        sys.exit(f"the purge left {left}")
    print(f"installed with apt, ran sasblock from the PATH, read man lockswap, purged: "
          f"{time.monotonic() - started:.1f} s; {len(files)} paths of the packages, none left")


def main():
    step, *args = sys.argv[1:]
    {"build": build, "lintian": lintian, "round-trip": round_trip}[step](*args)


if __name__ == "__main__":
    main()
