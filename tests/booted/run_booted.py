#!/usr/bin/env python3
"""The lockswap service through its life on a booted Debian with systemd
(label booted): one guest booted once, the cases of CASES run in it in the
order of their names, each a file of steps (tests/e2e/FORMAT.md, "Booted
cases").

    run_booted.py BUILD_FOLDER KERNEL_CACHE CASES DEB...

The guest's files go to BUILD_FOLDER (its Debian root made once, with
debootstrap from this machine's apt mirror); DEB... are the packages under
test (globs are expanded), put in the guest where scripts/build.sh puts
them in the project folder, as the README's quick start names them. Prints each case's result and time, the
boot's, and the journal lines of lockswap.
"""
import glob
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import time

import booted_machine
import guest_image

PROJECT = pathlib.Path(__file__).absolute().parent.parent.parent
GUEST_PROJECT = "/root/project"
# Where scripts/build.sh puts the packages.
PACKAGE_FOLDERS = ["build/debian"]
UPGRADE_SUFFIX = "+booted1"
GUEST_UPGRADE = "/root/upgrade"
UNTIL_SECONDS = 30
POLL_SECONDS = 0.5
KEY_GAP_SECONDS = 0.05
KEYS_LOG = "/tmp/keys.log"


class CaseFailure(Exception):
    pass


def higher_versions(debs, folder):
    """Copies of the packages one version up (the same files, a version
    suffix, their dependencies on one another kept exact)."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    made = []
    for deb in debs:
        version = guest_image.run(["dpkg-deb", "-f", deb, "Version"]).strip()
        unpacked = folder / "unpacked"
        guest_image.run(["dpkg-deb", "-R", deb, unpacked])
        control = unpacked / "DEBIAN" / "control"
        text = control.read_text().replace(f"(= {version})", f"(= {version}{UPGRADE_SUFFIX})")
        control.write_text(re.sub(r"^Version: .*$", f"Version: {version}{UPGRADE_SUFFIX}", text, flags=re.M))
        name = pathlib.Path(deb).name.replace(f"_{version}_", f"_{version}{UPGRADE_SUFFIX}_")
        guest_image.run(["dpkg-deb", "--root-owner-group", "-b", unpacked, folder / name])
        shutil.rmtree(unpacked)
        made.append(folder / name)
    return made


def guest_paths(deb):
    """Where a package goes in the guest: each folder of the project where
    scripts/build.sh may put it, so that the README's line finds it as
    written; the first is the one the cases name."""
    return [f"{GUEST_PROJECT}/{folder}/{pathlib.Path(deb).name}" for folder in PACKAGE_FOLDERS]


class Runner:
    def __init__(self, machine, debs, upgrades):
        self.machine = machine
        self.output = ""
        self.words = {"debs": " ".join(guest_paths(deb)[0] for deb in debs),
                      "upgrade": " ".join(f"{GUEST_UPGRADE}/{deb.name}" for deb in upgrades),
                      "packages": " ".join(guest_image.package_name(deb) for deb in debs),
                      "user": guest_image.QUICK_START_USER, "project": GUEST_PROJECT}
        self.readme = (PROJECT / "README.md").read_text()

    def expand(self, text):
        return re.sub(r"\{(\w+)\}", lambda match: self.words.get(match.group(1), match.group(0)), text)

    def guest(self, command, limit=120):
        code, self.output = self.machine.run(command, limit)
        return code

    def step(self, action, argument):
        argument = self.expand(argument)
        if action == "guest":
            code = self.guest(argument)
            if code != 0:
                raise CaseFailure(f"ended with {code}: {argument}\n{self.output}")
        elif action == "fails":
            code = self.guest(argument)
            if code == 0:
                raise CaseFailure(f"ended with 0: {argument}\n{self.output}")
        elif action == "until":
            deadline = time.monotonic() + UNTIL_SECONDS
            while self.guest(argument) != 0:
                if time.monotonic() > deadline:
                    raise CaseFailure(f"not true within {UNTIL_SECONDS} s: {argument}\n{self.output}")
                time.sleep(POLL_SECONDS)
        elif action in ("output", "no-output"):
            found = re.search(argument, self.output, re.M) is not None
            if found != (action == "output"):
                raise CaseFailure(f"{action} {argument!r} against:\n{self.output}")
        elif action == "readme":
            # The command as the README's quick start has it (before its comment).
            if not re.search(r"^ {4}" + re.escape(argument) + r"(\s|$)", self.readme, re.M):
                raise CaseFailure(f"the README's quick start has no line {argument!r}")
            command = argument.replace("USER", self.words["user"])
            if command.startswith("strokemon"):  # as USER, ended as Ctrl+C would
                command = f"runuser -u {self.words['user']} -- timeout --preserve-status -s INT 3 {command}"
            code = self.guest(f"cd {GUEST_PROJECT} && {command}")
            if code != 0:
                raise CaseFailure(f"the README's {argument!r} ended with {code}:\n{self.output}")
        elif action in ("press", "release"):
            for key in argument.split():
                self.machine.keys([key], action == "press")
                time.sleep(KEY_GAP_SECONDS)
        elif action == "tap":
            for key in argument.split():
                self.machine.keys([key], True)
                time.sleep(KEY_GAP_SECONDS)
                self.machine.keys([key], False)
                time.sleep(KEY_GAP_SECONDS)
        elif action == "watch-keys":
            self.step("guest", f"pkill -x keys-seen; rm -f {KEYS_LOG}; "
                               f"(setsid keys-seen > {KEYS_LOG} 2>&1 < /dev/null &)")
            self.step("until", f"grep -q '^reading' {KEYS_LOG}")
        elif action == "seen":
            self.step("until", f"grep -Eq {shlex.quote(argument)} {KEYS_LOG}")
        elif action == "not-seen":
            time.sleep(1)
            self.step("fails", f"grep -E {shlex.quote(argument)} {KEYS_LOG}")
        elif action == "plug":
            self.machine.command("device_add", driver="virtio-keyboard-pci", id=argument)
        elif action == "unplug":
            self.machine.command("device_del", id=argument)
        elif action == "reboot":
            self.guest("(sleep 0.5; systemctl reboot) > /dev/null 2>&1 &")
            time.sleep(3)
            self.machine.wait_until_serving()
        elif action == "pause":
            time.sleep(float(argument))
        else:
            raise CaseFailure(f"no step {action!r}")


def steps_of(case):
    for number, line in enumerate(case.read_text().splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        action, _, argument = line.strip().partition(" ")
        yield number, action, argument.strip()


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__.strip())
    folder, kernel_cache, cases = map(pathlib.Path, sys.argv[1:4])
    debs = [pathlib.Path(deb).absolute() for pattern in sys.argv[4:]
            for deb in (sorted(glob.glob(pattern)) if glob.has_magic(pattern) else [pattern])]
    if not debs:
        sys.exit(f"booted: no package matches {' '.join(sys.argv[4:])}")
    started = time.monotonic()
    try:
        kernel, initramfs, disk, seconds = guest_image.make(folder, kernel_cache, debs)
    except guest_image.GuestError as error:
        sys.exit(f"booted: {error}")
    if seconds:
        print(f"made the guest's Debian root in {seconds:.0f} s")
    upgrades = higher_versions(debs, folder / "upgrade")
    print(f"made the guest's disk in {time.monotonic() - started:.1f} s")
    machine = booted_machine.Machine(folder, kernel, initramfs, disk)
    failures = []
    try:
        print(f"booted ({machine.accel}) and serving in {machine.wait_until_serving():.1f} s")
        for deb in debs:
            for path in guest_paths(deb):
                machine.put(path, deb.read_bytes())
        for deb in upgrades:
            machine.put(f"{GUEST_UPGRADE}/{deb.name}", deb.read_bytes())
        runner = Runner(machine, debs, upgrades)
        for case in sorted(cases.glob("*.case")):
            case_started = time.monotonic()
            try:
                for number, action, argument in steps_of(case):
                    try:
                        runner.step(action, argument)
                    except CaseFailure as failure:
                        raise CaseFailure(f"{case.name}:{number}: {action} {argument}\n{failure}")
                print(f"PASS {case.stem} ({time.monotonic() - case_started:.1f} s)")
            except (CaseFailure, booted_machine.MachineError) as failure:
                print(f"FAIL {case.stem} ({time.monotonic() - case_started:.1f} s)\n{failure}")
                failures.append(case.stem)
                if isinstance(failure, booted_machine.MachineError):
                    break
        code, journal = machine.run("journalctl -b -o short-monotonic --no-pager -u lockswap | tail -n 25")
        print("lockswap's journal, this boot:\n" + journal)
    except booted_machine.MachineError as error:
        failures.append(f"machine: {error}")
    finally:
        machine.stop()
    print(f"{len(failures)} failed; {time.monotonic() - started:.0f} s in all")
    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
