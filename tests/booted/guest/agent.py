#!/usr/bin/python3
"""The booted guest's agent (a service of its own in the guest): serves the
host's requests on the virtio serial port stroven.agent, one JSON object a
line, one at a time. {"id", "run", "limit"} runs a shell command (bash -c,
as root, output and errors together) and answers {"id", "code", "output"};
{"id", "put", "data", "mode"} writes a file (data in base64) and answers
{"id", "code": 0}. A command's output goes through a file, so that what it
leaves running in the background holds nothing up."""
import base64
import json
import os
import subprocess
import tempfile
import time

PORT = "/dev/virtio-ports/stroven.agent"


def serve(request):
    if "put" in request:
        path = request["put"]
        os.makedirs(os.path.dirname(path) or "/", exist_ok=True)
        with open(path, "wb") as file:
            file.write(base64.b64decode(request["data"]))
        os.chmod(path, request.get("mode", 0o644))
        return {"code": 0, "output": ""}
    with tempfile.TemporaryFile() as output:
        try:
            code = subprocess.run(["/bin/bash", "-c", request["run"]], stdin=subprocess.DEVNULL,
                                  stdout=output, stderr=subprocess.STDOUT, timeout=request.get("limit", 60),
                                  start_new_session=True).returncode
        except subprocess.TimeoutExpired:
            code = 124
        output.seek(0)
        return {"code": code, "output": output.read().decode(errors="replace")}


def main():
    while not os.path.exists(PORT):
        time.sleep(0.1)
    port = open(PORT, "r+b", buffering=0)
    print(f"stroven-agent: serving on {PORT}", flush=True)
    pending = b""
    while True:
        chunk = port.read(65536)
        if not chunk:
            time.sleep(0.05)
            continue
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            try:
                request = json.loads(line)
            except ValueError:
                continue
            answer = serve(request)
            answer["id"] = request.get("id")
            port.write(json.dumps(answer).encode() + b"\n")


if __name__ == "__main__":
    main()
