"""The plan of a random machine case ([random] in tests/e2e/FORMAT.md): from
a seed, thousands of key strokes on two stand-in keyboards (holds, several
keys down at once, bursts of autorepeat, quick taps, pauses), the program
stalled once for longer than its queue holds, and keyboard 2 unplugged and
plugged back twice (once while keyboard 1 types fast, once typed on at once
while the library grabs it). Besides the plan's lines, what was typed, in
order, with the moments that matter to what reaches the system (Typed).
"""
import random

QUEUE_BOUND = 256  # the strokes the library queues for a program that takes none
PAST_THE_BOUND = 40  # strokes typed in the stall before a held key's repeats go on past the bound
SWITCH_PAUSE_MS = 60  # before typing on the other keyboard: one keyboard at a time reaches the queue
FAST_PACE_MS = 1
MAX_HELD = 3
# Held together on one keyboard they end every capture: never all three.
PANIC_CHORD = ({"KEY_BACKSPACE"}, {"KEY_ESC"}, {"KEY_ENTER", "KEY_KPENTER"})
KEYBOARDS = (1, 2)
REPLUGGED = 2


class Typed:
    """One thing the plan does that the check follows: a key event (kind
    "key": device, key name, value 1 down, 0 up, 2 repeat) or a moment:
    "plug" (keyboard 2 plugged back in), or one that the record marks, once
    all typed before it has gone through: "stall", "resume" (the program has
    caught up), "unplug" (of keyboard 2), "grabbed" (keyboard 2 is surely
    grabbed again by now), "end" (all typed, before the program stops)."""

    def __init__(self, kind, device=0, key="", value=0):
        self.kind, self.device, self.key, self.value = kind, device, key, value


class RandomPlan:
    def __init__(self, seed, program, keys, events, pace):
        self.rng = random.Random(seed)
        self.program, self.keys, self.events, self.pace = program, keys, events, pace
        self.lines, self.typed = [], []
        self.held = {device: [] for device in KEYBOARDS}  # in the order pressed
        self.current = 1

    # What the plan does, line by line.
    def step(self, line, moment=None):
        self.lines.append(line)
        if moment:
            self.typed.append(Typed(moment, REPLUGGED))

    def marked(self, moment):
        """A moment the record marks: the "devices" line, once settled."""
        self.step("devices", moment)

    def key(self, device, key, value, count=1):
        times = f" {{{count}}}" if count > 1 else ""
        self.lines.append(f"key {device} {key} {('up', 'down', 'repeat')[value]}{times}")
        self.typed.extend(Typed("key", device, key, value) for _ in range(count))
        held = self.held[device]
        if value == 1:
            held.append(key)
        elif value == 0:
            held.remove(key)

    def release_all(self, device):
        while self.held[device]:
            self.key(device, self.held[device][-1], 0)

    def may_press(self, device, key):
        down = set(self.held[device]) | {key}
        return key not in self.held[device] and not all(down & keys for keys in PANIC_CHORD)

    # Random typing.
    def type_on(self, device, count, pinned=()):
        """About count events on one keyboard; pinned keys stay down."""
        rng, typed = self.rng, len(self.typed)
        while len(self.typed) - typed < count:
            held = self.held[device]
            free = [key for key in self.keys if self.may_press(device, key)]
            releasable = [key for key in held if key not in pinned]
            roll = rng.random()
            if releasable and (roll < 0.3 or len(held) >= MAX_HELD or not free):
                self.key(device, rng.choice(releasable), 0)
            elif held and roll < 0.5:
                self.key(device, held[-1], 2, rng.randint(1, 15))  # the last key pressed repeats
            elif free and roll < 0.75:
                tapped = rng.choice(free)
                self.key(device, tapped, 1)
                self.key(device, tapped, 0)
            elif free:
                self.key(device, rng.choice(free), 1)
            else:
                self.key(device, held[-1], 2)
            if rng.random() < 0.04:
                self.step(f"pause {rng.randint(5, 80)}")

    def type_randomly(self, count, keyboards=KEYBOARDS):
        """About count events in turns of 10 to 60 on the keyboards, the
        other keyboard's keys left as they are (held across the turn)."""
        typed = len(self.typed)
        while len(self.typed) - typed < count:
            device = self.rng.choice(keyboards)
            self.on(device)
            self.type_on(device, min(self.rng.randint(10, 60), count - (len(self.typed) - typed)))

    def on(self, device):
        """Types on device next, after a pause when it is the other keyboard."""
        if device != self.current:
            self.step(f"pause {SWITCH_PAUSE_MS}")
        self.current = device

    # The parts of the plan.
    def stall(self):
        """The program takes nothing while keyboard 1 types past the bound:
        a key pressed first (its press queued) is held throughout and
        repeats once the queue is full, keys are tapped past the bound, and
        at last it is released."""
        self.on(1)
        self.step(f"stall {self.program}")
        self.marked("stall")
        held = self.rng.choice([key for key in self.keys if self.may_press(1, key)])
        self.key(1, held, 1)
        self.type_on(1, QUEUE_BOUND + PAST_THE_BOUND, pinned=(held,))
        self.key(1, held, 2, self.rng.randint(20, 60))
        self.type_on(1, PAST_THE_BOUND, pinned=(held,))
        self.key(1, held, 0)
        self.step(f"resume {self.program}")
        self.marked("resume")

    def unplug(self):
        self.on(REPLUGGED)
        self.release_all(REPLUGGED)  # a keyboard is let go before it is pulled out
        self.step("settle")
        self.marked("unplug")
        self.step(f"unplug {REPLUGGED}")

    def plug(self):
        self.step(f"keyboard {REPLUGGED}", "plug")

    def replug_while_the_other_types(self):
        """Keyboard 1 types a frame a millisecond from the moment keyboard
        2 goes until its clone is back: a reader of the library held up
        that long loses its events."""
        self.unplug()
        self.step(f"pace {FAST_PACE_MS}")
        self.current = 1
        self.type_on(1, 150)
        self.plug()
        self.type_on(1, 100)
        self.step(f"pace {self.pace}")
        self.step("settle")
        self.marked("grabbed")

    def replug_typed_on_at_once(self):
        self.unplug()
        self.plug()
        self.current = REPLUGGED
        self.type_on(REPLUGGED, 60)
        self.release_all(REPLUGGED)
        self.step("settle")
        self.marked("grabbed")

    def make(self):
        share = max(self.events - QUEUE_BOUND - 400, 400) // 4
        for device in KEYBOARDS:
            self.step(f"keyboard {device}")
        self.step(f"start {self.program} stallable")
        self.type_randomly(share)
        self.stall()
        self.type_randomly(share)
        self.replug_while_the_other_types()
        self.type_randomly(share)
        self.replug_typed_on_at_once()
        self.type_randomly(share)
        for device in KEYBOARDS:
            self.release_all(device)
        self.step("settle")
        self.marked("end")
        self.step(f"stop {self.program}")
        return self


def random_plan(seed, program, keys, events, pace):
    """The plan's lines (key names as in the case) and what was typed; pace
    is the case's pause after each frame."""
    made = RandomPlan(seed, program, keys, events, pace).make()
    return made.lines, made.typed
