"""What must reach the system in a random machine case, from what was typed
(random_plan.py), what the program sends for the strokes it received (its
script run's transcript) and the documented rules of the live capture: the
bounded queue (queue_fate), a keyboard's clone that sends a press of a key
it holds down as a repeat, the kernel that passes a repeat always, a press
only of a key up and a release only of a key down, and a clone's removal
that releases what it holds (which the recorder may miss: optional lines).
"""
import re

from .random_plan import QUEUE_BOUND, REPLUGGED

# The kernel's key codes 1 to 83 are the set-1 scan codes themselves; these
# keys carry the E0 prefix.
E0_KEYS = {"KEY_KPENTER": 0x1C, "KEY_RIGHTCTRL": 0x1D, "KEY_RIGHTALT": 0x38, "KEY_HOME": 0x47,
           "KEY_UP": 0x48, "KEY_PAGEUP": 0x49, "KEY_LEFT": 0x4B, "KEY_RIGHT": 0x4D, "KEY_END": 0x4F,
           "KEY_DOWN": 0x50, "KEY_PAGEDOWN": 0x51, "KEY_INSERT": 0x52, "KEY_DELETE": 0x53}
PLAIN_CODES = range(1, 84)
# A stroke of a mouse that no filter diverts, put into the script at each
# moment the check cuts the transcript at: the transcript shows it "direct".
MARK_STROKE = "mouse 20 rel 0 0"
MARK_LINE = "direct " + MARK_STROKE
SENT_KEY = re.compile(r"^key (\d+) (0x[0-9A-Fa-f]+) (down|up)((?: e0)?)(?: extra=\S+)?$")


def scan_code(key, by_name):
    """(scan code, E0) of a key name; None for keys the random cases leave out."""
    if key in E0_KEYS:
        return E0_KEYS[key], True
    code = by_name.get(key)
    return (code, False) if code in PLAIN_CODES else None


def key_of_scan(scan, e0, by_name):
    if e0:
        return next((by_name[key] for key, code in E0_KEYS.items() if code == scan), None)
    return scan if scan in PLAIN_CODES else None


def queue_fate(queue, key, value):
    """What the library does with a stroke that arrives while the program
    takes none, from an empty queue on: "queue", "pass" (to the system at
    once) or "drop" (to no one). Below the bound every stroke is queued. At
    the bound the release of a key whose press is queued with no release of
    it queued after joins the queue; a press or repeat of a key with a press
    queued is dropped, as none may overtake that press; any other stroke
    passes."""
    if queue.count < QUEUE_BOUND:
        return "queue"
    if value == 0:
        return "queue" if key in queue.awaiting else "pass"
    return "drop" if key in queue.pressed else "pass"


class Queue:
    """The queue from the stall on, which the program does not take from."""

    def __init__(self):
        self.count = 0
        self.awaiting = set()  # the keys whose queued press no queued release follows
        self.pressed = set()  # the keys with a press (or repeat) queued

    def add(self, key, value):
        self.count += 1
        (self.awaiting.discard if value == 0 else self.awaiting.add)(key)
        if value != 0:
            self.pressed.add(key)


MARKED_MOMENTS = ("stall", "resume", "unplug", "grabbed", "end")


def program_input(typed, direct_counts, by_name):
    """The program's script (lines, with a mark at each marked moment), and
    the timeline of what reaches a clone besides the program's sends:
    ("sends", N) for the transcript's part N, ("raw", DEVICE, CODE, VALUE)
    for a stroke passed at once, ("removed", DEVICE), and ("moment", NAME)
    at each marked moment. direct_counts: for each plugging in of keyboard
    2, how many of its events reached the system before its grab."""
    script, timeline, queue, part = [], [("sends", 0)], None, 0
    plugs, direct_left = 0, 0
    for item in typed:
        if item.kind in MARKED_MOMENTS:
            script.append(MARK_STROKE)
            part += 1
            queue = Queue() if item.kind == "stall" else None if item.kind == "resume" else queue
            timeline.append(("moment", item.kind))
            if item.kind == "unplug":
                timeline.append(("removed", REPLUGGED))
            timeline.append(("sends", part))
        elif item.kind == "plug":
            direct_left = direct_counts[plugs]
            plugs += 1
        elif item.kind == "key":
            if item.device == REPLUGGED and direct_left > 0:
                direct_left -= 1  # it reached the system before the grab
                continue
            scan, e0 = scan_code(item.key, by_name)
            fate = queue_fate(queue, (item.device, item.key), item.value) if queue else "queue"
            if fate == "drop":
                continue
            if fate == "pass":
                timeline.insert(len(timeline) - 1, ("raw", item.device, by_name[item.key], item.value))
                continue
            if queue:
                queue.add((item.device, item.key), item.value)
            script.append(f"key {item.device} 0x{scan:02X} {'up' if item.value == 0 else 'down'}" +
                          (" e0" if e0 else ""))
    return script, timeline


def transcript_parts(transcript, by_name):
    """The program's sends, [(DEVICE, CODE, pressed)] for each part between marks."""
    parts = [[]]
    for line in transcript.splitlines():
        if line == MARK_LINE:
            parts.append([])
        elif line.startswith("sent "):
            for stroke in line[len("sent "):].split(" ; "):
                sent = SENT_KEY.match(stroke.strip())
                if not sent:
                    raise ValueError(f"a send the check cannot follow: {stroke}")
                code = key_of_scan(int(sent.group(2), 16), bool(sent.group(4)), by_name)
                parts[-1].append((int(sent.group(1)), code, sent.group(3) == "down"))
    return parts


class Clone:
    """A keyboard's clone: the keys the library counts down on it, and the
    ones the kernel does."""

    def __init__(self):
        self.library, self.kernel = set(), set()

    def write(self, code, value):
        """What the system sees of an event written to the clone, or None."""
        (self.library.add if value else self.library.discard)(code)
        if value == 2:
            return "repeat"
        if (value == 1) == (code in self.kernel):
            return None
        (self.kernel.add if value else self.kernel.discard)(code)
        return "down" if value else "up"


def expected_streams(timeline, parts, program):
    """For each source (as the record names it), [(line, optional, segment)],
    where segment counts the marked moments before the line; and the keys
    each clone holds down at the end."""
    streams, clones, ends, segment = {}, {}, {}, 0

    def note(device, code, seen, optional=False):
        if seen:
            streams.setdefault(f"{program} {device}", []).append((f"key {code} {seen}", optional, segment))

    def remove(device):
        clone = clones.pop(device, Clone())
        for code in sorted(clone.kernel):
            note(device, code, "up", optional=True)

    for entry in timeline:
        if entry[0] == "sends":
            for device, code, pressed in parts[entry[1]] if entry[1] < len(parts) else []:
                clone = clones.setdefault(device, Clone())
                value = 0 if not pressed else 2 if code in clone.library else 1
                note(device, code, clone.write(code, value))
        elif entry[0] == "raw":
            device, code, value = entry[1:]
            note(device, code, clones.setdefault(device, Clone()).write(code, value))
        elif entry[0] == "removed":
            remove(entry[1])
        else:
            segment += 1
            if entry[1] == "end":
                ends = {device: set(clone.kernel) for device, clone in clones.items()}
    for device in list(clones):  # the program's end removes its clones
        remove(device)
    return streams, ends
