#!/usr/bin/python3
"""Takes lockswap's machine-wide single-copy marker (its abstract socket's
name) and holds it until killed, as any user of the machine may: a squatter
that answers a connect, so the system tells its user. For the cases of the
booted guest only."""
import socket
import time

NAME = "\0Global\\{407631B6-78D3-4EFC-A868-40BBB7204CF1}"
held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
held.bind(NAME)
held.listen(16)
print("holding lockswap's marker", flush=True)
while True:
    time.sleep(3600)
