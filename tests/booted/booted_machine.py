"""A booted Debian guest under QEMU: systemd as PID 1 on an ext4 disk, a
virtio keyboard, the agent on a virtio serial port for commands, and QMP
for typing real keys and plugging devices in and out. The console goes to
FOLDER/console.log. KVM as the test machine chooses it, else QEMU
emulates the processor (TCG); STROVEN_BOOTED_ACCEL=tcg asks for TCG."""
import base64
import json
import os
import pathlib
import socket
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).absolute().parent.parent / "machine"))
import machine  # noqa: E402

MEMORY_MB = 1024
CPUS = 2
KERNEL_ARGUMENTS = ("console=ttyS0 root=/dev/vda rw panic=-1 "
                    # no PS/2 devices: the virtio keyboards are the guest's only keyboards
                    "i8042.nokbd i8042.noaux")
BOOT_LIMIT_SECONDS = 180
FIRST_KEYBOARD = "kbd0"


class MachineError(Exception):
    pass


def accelerator():
    """The test machine's choice (KVM only beside the hardware's own
    module: a nested KVM of another kind fails on Debian's kernel), unless
    STROVEN_BOOTED_ACCEL=tcg asks for emulation."""
    if os.environ.get("STROVEN_BOOTED_ACCEL") == "tcg":
        return ["-accel", "tcg", "-cpu", "max"]
    return machine.accelerator()


class Channel:
    """One line of JSON each way over a Unix socket."""

    def __init__(self, path, limit=BOOT_LIMIT_SECONDS):
        deadline = time.monotonic() + limit
        while True:
            try:
                self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.socket.connect(str(path))
                break
            except OSError:
                self.socket.close()
                if time.monotonic() > deadline:
                    raise MachineError(f"no QEMU socket at {path}")
                time.sleep(0.05)
        self.pending = b""

    def send(self, message, limit=30):
        self.socket.settimeout(limit)
        try:
            self.socket.sendall(json.dumps(message).encode() + b"\n")
        except socket.timeout:
            raise MachineError("QEMU took no more input on its socket")

    def receive(self, limit):
        self.socket.settimeout(limit)
        while b"\n" not in self.pending:
            try:
                chunk = self.socket.recv(65536)
            except socket.timeout:
                return None
            if not chunk:
                raise MachineError("QEMU closed its socket")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line)


class Machine:
    def __init__(self, folder, kernel, initramfs, disk):
        self.folder = pathlib.Path(folder)
        cpu = accelerator()
        self.accel = cpu[1]
        self.agent_path, self.qmp_path = self.folder / "agent.sock", self.folder / "qmp.sock"
        for path in (self.agent_path, self.qmp_path):
            path.unlink(missing_ok=True)
        command = ["qemu-system-x86_64", "-nodefaults", "-no-user-config", "-machine", "pc",
                   "-smp", str(CPUS), "-m", str(MEMORY_MB), "-display", "none",
                   "-serial", f"file:{self.folder / 'console.log'}",
                   "-kernel", str(kernel), "-initrd", str(initramfs), "-append", KERNEL_ARGUMENTS,
                   "-drive", f"file={disk},format=raw,if=virtio,cache=unsafe",
                   "-device", "virtio-serial-pci",
                   "-chardev", f"socket,id=agent,path={self.agent_path},server=on,wait=off",
                   "-device", "virtserialport,chardev=agent,name=stroven.agent",
                   "-qmp", f"unix:{self.qmp_path},server=on,wait=off",
                   "-device", f"virtio-keyboard-pci,id={FIRST_KEYBOARD}"] + cpu
        self.log = open(self.folder / "qemu.log", "wb")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        start_new_session=True)
        self.qmp = Channel(self.qmp_path)
        self.qmp.receive(10)  # the greeting
        self.command("qmp_capabilities")
        self.agent = Channel(self.agent_path)
        self.next_id = 0

    # QMP
    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.qmp.send(message)
        while True:
            answer = self.qmp.receive(30)
            if answer is None:
                raise MachineError(f"QMP {name}: no answer")
            if "return" in answer:
                return answer["return"]
            if "error" in answer:
                raise MachineError(f"QMP {name}: {answer['error'].get('desc')}")

    def keys(self, names, down):
        events = [{"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": name}}}
                  for name in names]
        self.command("input-send-event", events=events)

    # The agent
    def wait_until_serving(self, limit=BOOT_LIMIT_SECONDS):
        """Asks again and again until the guest's agent answers; seconds taken."""
        started = time.monotonic()
        while time.monotonic() - started < limit:
            if self.process.poll() is not None:
                raise MachineError(f"QEMU ended:\n{self.console_tail()}")
            self.next_id += 1
            self.agent.send({"id": self.next_id, "run": "true"})
            answer = self.agent.receive(1.0)
            while answer is not None and answer.get("id") != self.next_id:
                answer = self.agent.receive(0.2)
            if answer is not None:
                return time.monotonic() - started
        raise MachineError(f"the guest's agent did not answer within {limit} s:\n{self.console_tail()}")

    def request(self, message, limit):
        self.next_id += 1
        message["id"] = self.next_id
        self.agent.send(message)
        deadline = time.monotonic() + limit + 15
        while time.monotonic() < deadline:
            answer = self.agent.receive(max(0.1, deadline - time.monotonic()))
            if answer is not None and answer.get("id") == self.next_id:
                return answer["code"], answer["output"]
            if self.process.poll() is not None:
                raise MachineError(f"QEMU ended:\n{self.console_tail()}")
        raise MachineError(f"no answer from the guest within {limit} s to {message.get('run', 'a file')}")

    def run(self, command, limit=60):
        return self.request({"run": command, "limit": limit}, limit)

    def put(self, path, data, mode=0o644):
        return self.request({"put": path, "data": base64.b64encode(data).decode(), "mode": mode}, 60)

    def console_tail(self, lines=40):
        try:
            text = (self.folder / "console.log").read_text(errors="replace")
        except OSError:
            return "(no console)"
        return "\n".join(text.splitlines()[-lines:])

    def stop(self):
        if self.process.poll() is None:
            try:
                self.command("quit")
            except (MachineError, OSError):
                pass
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
