#!/usr/bin/python3
"""What the guest's system receives from its keyboards: every key event
read from every event node that is not grabbed, the way a program of the
desktop would see it, one line each as it comes:
    <node> <phys> <KEY_NAME> <down|up|repeat>
(lockswap's clones carry "stroven-<pid>/" in their phys), after a first line
"reading N nodes" once the nodes there at the start are open. Nodes that
appear later are read too. Runs until killed; each line is flushed at once."""
import glob
import os
import select
import struct
import sys

EVENT = struct.Struct("llHHi")
EV_KEY = 1
NAMES = {1: "KEY_ESC", 14: "KEY_BACKSPACE", 28: "KEY_ENTER", 29: "KEY_LEFTCTRL", 30: "KEY_A",
         46: "KEY_C", 58: "KEY_CAPSLOCK"}
VALUES = {0: "up", 1: "down", 2: "repeat"}


def phys(node):
    try:
        with open(f"/sys/class/input/{os.path.basename(node)}/device/phys") as file:
            return file.read().strip() or "-"
    except OSError:
        return "-"


def main():
    opened, poller, told = {}, select.poll(), False
    while True:
        for node in glob.glob("/dev/input/event*"):
            if node not in opened.values():
                try:
                    fd = os.open(node, os.O_RDONLY | os.O_NONBLOCK)
                except OSError:
                    continue
                opened[fd] = node
                poller.register(fd, select.POLLIN)
        if not told:  # the nodes there at the start are open: keys may come
            sys.stdout.write(f"reading {len(opened)} nodes\n")
            sys.stdout.flush()
            told = True
        for fd, _ in poller.poll(200):
            try:
                data = os.read(fd, EVENT.size * 64)
            except OSError:
                poller.unregister(fd)
                os.close(fd)
                del opened[fd]
                continue
            for start in range(0, len(data) - EVENT.size + 1, EVENT.size):
                _, _, kind, code, value = EVENT.unpack_from(data, start)
                if kind == EV_KEY:
                    sys.stdout.write(f"{opened[fd]} {phys(opened[fd])} {NAMES.get(code, code)} "
                                     f"{VALUES.get(value, value)}\n")
                    sys.stdout.flush()


if __name__ == "__main__":
    main()
