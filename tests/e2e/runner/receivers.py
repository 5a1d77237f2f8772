"""Real receivers for the live cases under Wine that type from outside
Wine: the keys and the pointer come from xdotool on the desktop's X
display, as a user's would, and what an application received (Wine's
notepad, or drawing_canvas) is read back. The sections they check are told
in tests/e2e/FORMAT.md.

Wine makes the Windows Caps Lock and Num Lock states the X server's before
each key, with lock key strokes of its own through the hooks, which race
with a program's re-injection of the user's lock key. So on the receivers'
desktop Caps Lock locks nothing, and the keypad gives digits without Num
Lock (its keys' codes and keysyms otherwise unchanged).
"""
import math
import re
import subprocess
import time

START_POINTER = (100, 100)
END_PROGRAM = "end-program"
SHOW_LIMIT_MS = 60000
TEXT_LIMIT_MS = 15000
POINTER_LIMIT_SECONDS = 15
QUIET_SECONDS = 1.5
DRAWN_TOLERANCE = 3.0
DRAWN_MINIMUM = 20
POINTER_TOLERANCE = 2
# The X keymap's changes, each a key's line and what it becomes.
KEYMAP_CHANGES = [
    (re.compile(r"^(\s*key <CAPS> \{).*\};\s*$", re.M),
     r'\1 type= "ONE_LEVEL", symbols[Group1]= [ Caps_Lock ], actions[Group1]= [ NoAction() ] };'),
    (re.compile(r"^(\s*key\s+<KP(\d)> \{).*\};\s*$", re.M), r"\1 [ KP_\2 ] };"),
]


class ReceiverError(Exception):
    pass


def quiet(command, env, **options):
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, **options)


def xdotool(words, env):
    result = subprocess.run(["xdotool"] + words, env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise ReceiverError(f"xdotool {' '.join(words)} failed: {result.stderr.strip()}")
    return result.stdout


class KeymapWithoutLocks:
    """Takes the lock action off the Caps Lock key in the X keymap, keeping
    its key code and keysym, gives the keypad its digits alone, and puts the
    keymap back afterwards."""

    def __init__(self, env, scratch):
        self.env, self.saved = env, scratch / "keymap.xkb"
        self.changed = scratch / "keymap-without-locks.xkb"

    def __enter__(self):
        self.xkbcomp(["-xkb", self.env["DISPLAY"], str(self.saved)])
        keymap = self.saved.read_text()
        for key, change in KEYMAP_CHANGES:
            keymap, count = key.subn(change, keymap)
            if count == 0:
                raise ReceiverError(f"the X keymap has no key like {key.pattern}")
        self.changed.write_text(keymap)
        self.load(self.changed)
        return self

    def __exit__(self, *exception):
        self.load(self.saved)

    def load(self, keymap):
        self.xkbcomp([str(keymap), self.env["DISPLAY"]])

    def xkbcomp(self, arguments):
        # xkbcomp warns about keysyms the server's map lacks; only failure counts.
        result = subprocess.run(["xkbcomp"] + arguments, env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise ReceiverError(f"xkbcomp {' '.join(arguments)} failed: {result.stderr.strip()}")


def pointer_position(env):
    found = dict(re.findall(r"^(X|Y)=(-?\d+)$", xdotool(["getmouselocation", "--shell"], env), re.M))
    return int(found["X"]), int(found["Y"])


def expected_numbers(lines, what, count):
    words = " ".join(line for line in lines if line.strip() and not line.startswith("#")).split()
    if len(words) != count or not all(re.fullmatch(r"-?\d+", w) for w in words):
        raise ReceiverError(f"[{what}] takes {count} whole numbers, not {' '.join(words)!r}")
    return [int(w) for w in words]


def check_pointer(expected, env, label, failures):
    x, y = expected
    deadline = time.monotonic() + POINTER_LIMIT_SECONDS
    while True:
        at = pointer_position(env)
        if max(abs(at[0] - x), abs(at[1] - y)) <= POINTER_TOLERANCE or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if max(abs(at[0] - x), abs(at[1] - y)) > POINTER_TOLERANCE:
        failures.append(f"{label}: the X pointer is at {at[0]} {at[1]}, expected {x} {y}")


class Receiver:
    """A receiver (its Wine process, writing to `output`) is closed when the
    case leaves it."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        self.process.kill()
        self.process.wait()
        self.output.close()


class Notepad(Receiver):
    def __init__(self, platform, env, scratch):
        self.platform, self.env, self.scratch = platform, env, scratch
        self.output = open(scratch / "notepad.txt", "wb")
        # Wine's own processes may inherit the output and keep it open: a file, never a pipe.
        self.process = subprocess.Popen(["wine", "notepad"], env=env, cwd=scratch,
                                        stdin=subprocess.DEVNULL, stdout=self.output, stderr=self.output)
        if self.probe("show", str(SHOW_LIMIT_MS)) != 0:
            self.close()
            raise ReceiverError("notepad's window did not come up")

    def probe(self, *arguments):
        return quiet(self.platform.command("notepad_probe") + list(arguments), self.env,
                     cwd=self.scratch, timeout=SHOW_LIMIT_MS / 1000 + 60).returncode

    def reset(self):
        self.probe("clear")

    def check(self, sections, run, label, failures):
        """Compares what the receiver got with `sections` (run: "baseline" or "main")."""
        if "text" not in sections:
            raise ReceiverError("a notepad case needs [text]")
        lines = sections["text"]
        expected, seen = self.scratch / f"text-expected-{run}.txt", self.scratch / f"text-{run}.txt"
        expected.write_bytes("\r\n".join(lines).encode())
        seen.unlink(missing_ok=True)
        self.probe("text", self.platform.path(expected), self.platform.path(seen), str(TEXT_LIMIT_MS))
        actual = seen.read_bytes().decode(errors="replace") if seen.exists() else "(notepad not read)"
        if actual != "\r\n".join(lines):
            failures.append(f"{label}: notepad has {actual.splitlines()!r}, expected {lines!r}")


class Canvas(Receiver):
    def __init__(self, platform, env, scratch):
        self.env, self.scratch = env, scratch
        self.record, shown = scratch / "drawn.txt", scratch / "canvas-shown"
        shown.unlink(missing_ok=True)
        self.output = open(scratch / "canvas.txt", "wb")
        self.process = subprocess.Popen(platform.command("drawing_canvas") + [
            platform.path(self.record), platform.path(shown)], env=env, cwd=scratch,
            stdin=subprocess.DEVNULL, stdout=self.output, stderr=self.output)
        deadline = time.monotonic() + SHOW_LIMIT_MS / 1000
        while not shown.exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise ReceiverError("drawing_canvas did not come up")
            time.sleep(0.05)
        self.seen_lines = 0

    def reset(self):
        self.seen_lines = len(self.lines())

    def lines(self):
        return self.record.read_text().splitlines() if self.record.exists() else []

    def drawn_since_reset(self):
        """The record's new lines, once nothing has been added for a while."""
        count, since = -1, time.monotonic()
        while time.monotonic() - since < QUIET_SECONDS:
            time.sleep(0.1)
            now = len(self.lines())
            if now != count:
                count, since = now, time.monotonic()
        return self.lines()[self.seen_lines:]

    def check(self, sections, run, label, failures):
        """Compares what the receiver got with `sections` (run: "baseline" or "main")."""
        if "drawn" not in sections and "pointer" not in sections:
            raise ReceiverError("a canvas case needs [drawn] or [pointer]")
        if "drawn" in sections:
            lines = sections["drawn"]
            problem = drawing_problem(" ".join(lines).split(), self.drawn_since_reset())
            if problem:
                failures.append(f"{label}: {problem}")
        if "pointer" in sections:
            check_pointer(expected_numbers(sections["pointer"], "pointer", 2), self.env, label, failures)


def drawing_problem(expected, drawn):
    """What is wrong with the drawn record, or None."""
    if expected == ["none"]:
        return None if not drawn else f"expected no drawing, got {len(drawn)} events: {drawn[:5]}"
    if len(expected) != 4 or expected[0] != "circle" or not all(w.isdigit() for w in expected[1:]):
        raise ReceiverError(f"[drawn] is 'none' or 'circle CX CY R', not {' '.join(expected)!r}")
    cx, cy, radius = (int(w) for w in expected[1:])
    points = [tuple(int(n) for n in line.split()[1:]) for line in drawn if line.startswith("move ")]
    off = [p for p in points if abs(math.hypot(p[0] - cx, p[1] - cy) - radius) > DRAWN_TOLERANCE]
    if len(points) < DRAWN_MINIMUM or off:
        return (f"{len(points)} points dragged, {len(off)} of them off the circle of radius {radius} "
                f"around {cx} {cy} (first: {off[:5]}); first events: {drawn[:5]}")
    return None


def lock_keys_off(platform, env, scratch):
    """Puts the desktop's Caps Lock and Num Lock off, as the keymap has them:
    an earlier case may have left one on, which Wine would not always put
    right in a window just opened."""
    told = scratch / "lock_keys_off.txt"
    # Wine's own processes may inherit the output and keep it open: a file, never a pipe.
    with open(told, "ab") as output:  # both runs of the case
        status = subprocess.run(platform.command("lock_keys_off"), env=env, cwd=scratch,
                                stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                timeout=60).returncode
    if status != 0:
        raise ReceiverError(f"the lock keys would not go off: {told.read_text(errors='replace').strip()}")


def open_receiver(kind, platform, env, scratch):
    return (Notepad if kind == "notepad" else Canvas)(platform, env, scratch)


def place_pointer(env):
    # Not --sync: that waits for a motion, and there is none when the pointer is there already.
    xdotool(["mousemove", str(START_POINTER[0]), str(START_POINTER[1])], env)
    check_pointer(START_POINTER, env, "putting the pointer at its start", failures := [])
    if failures:
        raise ReceiverError(failures[0])


def act(lines, env, end_program=None):
    """Does what [type] says; its line "end-program" closes the program (as
    taskkill does) through end_program, and means nothing in the baseline."""
    for line in lines:
        if line.strip() == END_PROGRAM:
            if end_program is not None:
                end_program()
        elif line.strip() and not line.lstrip().startswith("#"):
            xdotool(line.split(), env)
