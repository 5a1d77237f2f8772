#!/usr/bin/env python3
"""The test machine: a QEMU guest on Debian's stock kernel that sees the
host's root read-only and WORK writable, at the host's paths (see init).
One machine serves many cases, one command at a time.

    machine.py start IMAGE WORK      boot it on IMAGE's kernel.elf and
                                     initramfs.cpio (made by make_image.py)
                                     and wait until it serves
    machine.py run WORK COMMAND...   run COMMAND in it (in the current folder,
                                     which must be one the guest sees); its
                                     output and exit code are the command's
    machine.py stop WORK             power it off

The machine caches what it reads of the host's root: start it anew after a
rebuild. Its console goes to WORK/.vm/console.log. KVM is used only where
the host's hardware module (kvm_intel, kvm_amd) is loaded; everywhere else
QEMU emulates the processor (TCG), as on CI.
"""
import os
import pathlib
import shlex
import signal
import subprocess
import sys
import time

BOOT_LIMIT_SECONDS = 120
STOP_LIMIT_SECONDS = 30
COMMAND_LIMIT_SECONDS = 600
LIMIT_MARGIN_SECONDS = 30  # for the guest to note the end of a command killed at its limit
POLL_SECONDS = 0.05
MEMORY_MB = 1024
CPUS = 2
KERNEL_ARGUMENTS = ("console=ttyS0 quiet panic=-1 "
                    # no PS/2 devices: the stand-ins are the only keyboards and mice
                    "i8042.nokbd i8042.noaux")


class MachineError(Exception):
    pass


def agent_folder(work):
    return pathlib.Path(work) / ".agent"


def state_folder(work):
    return pathlib.Path(work) / ".vm"


def accelerator():
    hardware = any(pathlib.Path("/sys/module", name).exists() for name in ("kvm_intel", "kvm_amd"))
    if hardware and os.access("/dev/kvm", os.R_OK | os.W_OK):
        return ["-accel", "kvm", "-cpu", "host"]
    return ["-accel", "tcg", "-cpu", "max"]


def qemu_command(image, work):
    image = pathlib.Path(image).absolute()
    share = "security_model=none,multidevs=remap"
    return (["qemu-system-x86_64", "-nodefaults", "-no-user-config", "-machine", "pc",
             "-smp", str(CPUS), "-m", str(MEMORY_MB), "-display", "none", "-no-reboot",
             "-serial", f"file:{state_folder(work) / 'console.log'}",
             "-kernel", str(image / "kernel.elf"), "-initrd", str(image / "initramfs.cpio"),
             "-append", f"{KERNEL_ARGUMENTS} vm.work={work}",
             "-fsdev", f"local,id=root,path=/,readonly=on,{share}",
             "-device", "virtio-9p-pci,fsdev=root,mount_tag=root",
             "-fsdev", f"local,id=work,path={work},{share}",
             "-device", "virtio-9p-pci,fsdev=work,mount_tag=work"] + accelerator())


def console_tail(work, lines=30):
    try:
        text = (state_folder(work) / "console.log").read_text(errors="replace")
    except OSError:
        return "(no console output)"
    return "\n".join(text.splitlines()[-lines:])


def machine_pid(work):
    """The process of the machine that serves work, if it runs (never
    another process that has come to have the recorded id)."""
    work = pathlib.Path(work).absolute()
    try:
        pid = int((state_folder(work) / "qemu.pid").read_text())
        command = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
    except (OSError, ValueError):
        return None
    if not command[0].endswith(b"qemu-system-x86_64") or f"vm.work={work}".encode() not in b" ".join(command):
        return None
    return pid


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    # A zombie of ours counts as ended.
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def start(image, work):
    work = pathlib.Path(work).absolute()
    for needed in ("kernel.elf", "initramfs.cpio"):
        if not (pathlib.Path(image) / needed).exists():
            raise MachineError(f"no {needed} in {image}: build the project first (make_image.py)")
    stop(work)  # one left over from a run that was cut short
    agent = agent_folder(work)
    state = state_folder(work)
    state.mkdir(parents=True, exist_ok=True)
    if agent.exists():
        for leftover in agent.iterdir():
            leftover.unlink()
    with open(state / "qemu.log", "wb") as log:
        process = subprocess.Popen(qemu_command(image, work), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log, start_new_session=True)
    (state / "qemu.pid").write_text(str(process.pid))
    deadline = time.monotonic() + BOOT_LIMIT_SECONDS
    while not (agent / "ready").exists():
        if process.poll() is not None:
            log = (state / "qemu.log").read_text(errors="replace")
            raise MachineError(f"the machine ended while booting:\n{log}\n{console_tail(work)}")
        if time.monotonic() > deadline:
            process.kill()
            raise MachineError(f"the machine did not serve within {BOOT_LIMIT_SECONDS} s:\n"
                               f"{console_tail(work)}")
        time.sleep(POLL_SECONDS)


def run(work, command, cwd=None, limit=COMMAND_LIMIT_SECONDS):
    """Runs command (a list) in the machine; (exit code, output)."""
    agent = agent_folder(pathlib.Path(work).absolute())
    if not (agent / "ready").exists():
        raise MachineError(f"no machine serves {work} (start it first)")
    name = f"{os.getpid()}-{time.monotonic_ns()}"
    # The command ends within its limit in the guest too, so that a case the
    # host gave up on does not hold up the next one.
    script = (f"cd {shlex.quote(str(cwd or os.getcwd()))} && "
              f"exec timeout -s KILL {limit} {shlex.join(command)}\n")
    partial = agent / (name + ".partial")
    partial.write_text(script)
    partial.rename(agent / (name + ".sh"))
    done, output = agent / (name + ".rc"), agent / (name + ".out")
    deadline = time.monotonic() + limit + LIMIT_MARGIN_SECONDS
    while not done.exists():
        if time.monotonic() > deadline:
            raise MachineError(f"{command[0]} did not end in the machine within {limit} s")
        pid = machine_pid(work)
        if pid is None or not alive(pid):
            raise MachineError(f"the machine ended while running {command[0]}:\n{console_tail(work)}")
        time.sleep(POLL_SECONDS)
    code = int(done.read_text().strip() or "1")
    text = output.read_text(errors="replace") if output.exists() else ""
    for leftover in (done, output):
        leftover.unlink(missing_ok=True)
    return code, text


def stop(work):
    work = pathlib.Path(work).absolute()
    pid = machine_pid(work)
    if pid is None or not alive(pid):
        return
    agent_folder(work).mkdir(parents=True, exist_ok=True)
    (agent_folder(work) / "poweroff").touch()
    deadline = time.monotonic() + STOP_LIMIT_SECONDS
    while alive(pid) and time.monotonic() < deadline:
        time.sleep(POLL_SECONDS)
    if alive(pid):
        os.kill(pid, signal.SIGKILL)
    (agent_folder(work) / "poweroff").unlink(missing_ok=True)
    (state_folder(work) / "qemu.pid").unlink(missing_ok=True)


def main():
    args = sys.argv[1:]
    try:
        if len(args) == 3 and args[0] == "start":
            start(args[1], args[2])
        elif len(args) >= 3 and args[0] == "run":
            code, text = run(args[1], args[2:])
            sys.stdout.write(text)
            return code
        elif len(args) == 2 and args[0] == "stop":
            stop(args[1])
        else:
            sys.exit(__doc__.strip())
    except (MachineError, OSError) as error:
        print(f"machine: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
