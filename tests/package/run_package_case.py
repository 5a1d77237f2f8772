#!/usr/bin/env python3
"""The Debian package of the native build (label package):

    run_package_case.py build BUILD WORK        cpack -G DEB into WORK
    run_package_case.py lintian WORK            lintian reports no error
    run_package_case.py round-trip WORK ROOT    in a minimal Debian root (made
        once, kept in the build tree): dpkg -i, a program from the PATH on a
        stroke script, purge; dpkg --audit clean and no file of it left

The root is made with debootstrap from this machine's apt mirror the first
time; a root that cannot be made fails the case.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import time

import debian_root

HERE = pathlib.Path(__file__).absolute().parent
sys.path.insert(0, str(HERE.parent / "install"))
import install_manifest  # noqa: E402

PACKAGE = "stroven-tools"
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


def run(command, **options):
    result = subprocess.run([str(word) for word in command], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, **options)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, command))}\n{result.stdout}")
    return result.stdout


def in_root(root, *command):
    # A clean environment: nothing of the host's steers the root's programs.
    return run(["chroot", root, "/usr/bin/env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", *command])


def the_package(work):
    debs = sorted(pathlib.Path(work).glob(f"{PACKAGE}_*.deb"))
    if len(debs) != 1:
        sys.exit(f"expected one {PACKAGE} package in {work}, found {debs}")
    return debs[0]


def build(build_tree, work):
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    with install_manifest.kept(build_tree):
        run(["cpack", "-G", "DEB", "--config", pathlib.Path(build_tree) / "CPackConfig.cmake", "-B", work])
    print(f"made {the_package(work).name}")


def lintian(work):
    result = subprocess.run(["lintian", the_package(work)], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    print(result.stdout, end="")
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    if errors or result.returncode not in (0, 1):
        sys.exit(f"lintian: {len(errors)} errors (exit {result.returncode})")


def installed(root):
    status = subprocess.run(["chroot", root, "dpkg-query", "-W", "-f=${Status}", PACKAGE],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return status.endswith(" installed")


def dependencies(deb):
    """The packages that deb depends on, the first of each alternative."""
    field = run(["dpkg-deb", "-f", deb, "Depends"]).strip()
    return [choice.split("|")[0].split("(")[0].strip() for choice in field.split(",") if choice.strip()]


def round_trip(work, root):
    root = pathlib.Path(root)
    deb = the_package(work)
    try:
        seconds = debian_root.make(root, dependencies(deb))
    except (RuntimeError, OSError) as error:
        sys.exit(f"no Debian root to install into: {error}")
    if seconds:
        print(f"made the Debian root in {seconds:.0f} s")
    if installed(root):  # left by a run that stopped half-way
        in_root(root, "dpkg", "--purge", PACKAGE)
    # The package's paths, and which of them the root had before (folders
    # such as /usr/bin, which stay).
    files = ["/" + line.split()[5].lstrip("./").rstrip("/") for line in run(["dpkg-deb", "-c", deb]).splitlines()]
    files = [path for path in files if path != "/"]
    existed = {path for path in files if os.path.lexists(root / path.lstrip("/"))}
    shutil.copy(deb, root / "tmp" / deb.name)
    started = time.monotonic()
    in_root(root, "dpkg", "-i", f"/tmp/{deb.name}")
    (root / "tmp" / deb.name).unlink()
    if not installed(root):
        sys.exit("dpkg -i left the package not installed")
    listed = in_root(root, "dpkg-query", "-L", PACKAGE).splitlines()
    if "/usr/bin/sasblock" not in listed or "/usr/lib/libstroven.so.1" not in listed:
        sys.exit(f"the package lacks its programs or library: {listed}")
    in_root(root, "getent", "group", "uinput")
    unit = (root / "usr/lib/systemd/system/lockswap.service").read_text()
    if "ExecStart=/usr/bin/lockswap\n" not in unit:
        sys.exit(f"the unit does not start /usr/bin/lockswap:\n{unit}")

    shutil.copy(SCRIPT, root / "tmp" / "sasblock.txt")
    (root / "tmp" / "sasblock.transcript").unlink(missing_ok=True)
    output = in_root(root, "env", "STROVEN_SCRIPT=/tmp/sasblock.txt",
                     "STROVEN_TRANSCRIPT=/tmp/sasblock.transcript", "sasblock")
    transcript = (root / "tmp" / "sasblock.transcript").read_text()
    if output != "ctrl-alt-del pressed\nctrl-alt-del pressed\n" or transcript != EXPECTED_TRANSCRIPT:
        sys.exit(f"sasblock from the PATH printed {output!r} and wrote\n{transcript}")

    # As systemctl enable would: a purge takes the enablement away too.
    wants = root / ENABLEMENT
    made_folders = [folder for folder in (wants.parent.parent.parent, wants.parent.parent, wants.parent)
                    if not folder.exists()]
    wants.parent.mkdir(parents=True, exist_ok=True)
    wants.unlink(missing_ok=True)
    wants.symlink_to("/usr/lib/systemd/system/lockswap.service")
    in_root(root, "dpkg", "--purge", PACKAGE)
    if installed(root):
        sys.exit("dpkg --purge left the package installed")
    audit = in_root(root, "dpkg", "--audit")
    if audit.strip():
        sys.exit(f"dpkg --audit after the purge:\n{audit}")
    left = [path for path in files if os.path.lexists(root / path.lstrip("/"))
            and not ((root / path.lstrip("/")).is_dir() and path in existed)]
    if os.path.lexists(wants):
        left.append("/" + ENABLEMENT)
        wants.unlink()
    for folder in reversed(made_folders):
        folder.rmdir()
    if left:
        sys.exit(f"the purge left {left}")
    print(f"installed, ran sasblock from the PATH, purged: {time.monotonic() - started:.1f} s; "
          f"{len(files)} paths of the package, none left")


def main():
    step, *args = sys.argv[1:]
    {"build": build, "lintian": lintian, "round-trip": round_trip}[step](*args)


if __name__ == "__main__":
    main()
