"""Reading a case file: its settings, its sections by run, its steps and
the files it checks, and where it runs, which its folder says. The format
is told in tests/e2e/FORMAT.md."""
import pathlib
import re

SECTION = re.compile(r"^\[(script|transcript|stdout|stderr|exit|inject|reaches|arguments|script-file"
                     r"|type|text|pointer|drawn|random)(?:\s+([\w-]+))?\]\s*$")
FILE_SECTION = re.compile(r"^\[file\s+([\w.-]+)\]\s*$")
SETTINGS = {"program", "script-from", "transcript-file", "display", "end", "settle",
            "logpixels", "transcript-to", "fifo", "stdout", "memory-limit", "receiver", "pace",
            "library-mark", "seed", "behind"}
STEP = re.compile(r"^(start|kill|interrupt|create)\s+(\S+)(?:\s+(when|after)\s+(\S+)(?:\s+has\s+(.+?))?)?\s*$")
MAIN_RUN = "main"
# A receiver case's run without the program; its sections expect only other results.
BASELINE = "baseline"
# A live case's second program, which its setting "behind" names.
BEHIND = "behind"
RECEIVERS = ("notepad", "canvas")
# The folders of the cases, each named for where its cases run; the
# installer's cases are the files of installer/ itself.
KINDS = ("scripts", "wine", "machine")
INSTALLER = "installer"
# Beneath scripts/<program>/: the cases that run natively only, and those
# that run under Wine only (where the platforms' programs differ).
NATIVE_ONLY = "native"
WINDOWS_ONLY = "windows"


class ScenarioError(Exception):
    pass


class Step:
    def __init__(self, line, action, target, condition, argument, text):
        self.line, self.action, self.target = line, action, target
        self.condition, self.argument, self.text = condition, argument, text


class Location:
    """Where a case runs, from its folder: kind (scripts, wine, machine),
    the program's folder, and whether a script case stays native or under
    Wine."""

    def __init__(self, path):
        self.path, folder = path, path.absolute().parent
        beneath_program = folder.parent.parent.name == "scripts"
        self.native_only = folder.name == NATIVE_ONLY and beneath_program
        self.windows_only = folder.name == WINDOWS_ONLY and beneath_program
        if self.native_only or self.windows_only:
            folder = folder.parent
        self.kind, self.folder, self.name = folder.parent.name, folder.name, path.stem
        if folder.name == INSTALLER:
            self.kind = INSTALLER
        elif self.kind not in KINDS:
            raise ScenarioError(f"{path}: not in a folder of cases ({', '.join(KINDS + (INSTALLER,))})")

    def platforms(self):
        """The platforms (--platform) the case runs on."""
        if self.kind == "scripts":
            if self.windows_only:
                return ("wine",)
            return ("native",) if self.native_only else ("native", "wine")
        return ("native",) if self.kind == "machine" else ("wine",)


def parse_scenario(path):
    """Settings, sections by run name (then by section name), steps, and the
    files to check by name."""
    location = Location(path)
    settings, sections, steps, files, current = {}, {}, [], {}, None
    for number, line in enumerate(path.read_text().split("\n"), 1):
        header, file_header = SECTION.match(line), FILE_SECTION.match(line)
        if file_header:
            if file_header.group(1) in files:
                raise ScenarioError(f"{path}:{number}: [file {file_header.group(1)}] given twice")
            current = files.setdefault(file_header.group(1), [])
        elif header:
            name, run = header.group(1), header.group(2) or MAIN_RUN
            current = sections.setdefault(run, {})
            if name in current:
                raise ScenarioError(f"{path}:{number}: [{name}] given twice for run {run}")
            current[name] = []
            current = current[name]
        elif current is not None:
            current.append(line)
        elif line.strip() and not line.lstrip().startswith("#"):
            step = STEP.match(line.strip())
            if step:
                steps.append(Step(number, *step.groups()))
                continue
            words = line.split(None, 1)
            if words[0] not in SETTINGS or len(words) != 2:
                raise ScenarioError(f"{path}:{number}: unknown setting '{line.strip()}'")
            settings[words[0]] = words[1].strip()
    for lines in [*files.values()] + [lines for run in sections.values() for lines in run.values()]:
        while lines and not lines[-1].strip():  # trailing blank lines belong to no section
            lines.pop()
    check_settings(path, settings, sections)
    if "receiver" in settings:
        sections.setdefault(BASELINE, {})
        for name in sections[BASELINE]:
            if name not in ("text", "pointer", "drawn"):
                raise ScenarioError(f"{path}: [{name} baseline] means nothing")
        check_steps(path, steps, {k: v for k, v in sections.items() if k != BASELINE})
    elif location.kind != "machine":  # a machine case's runs are started by its [inject]
        # A live case's setting "behind" starts the run of that name.
        check_steps(path, steps, {k: v for k, v in sections.items() if k != BEHIND or "behind" not in settings})
    return settings, sections, steps, files


def check_settings(path, settings, sections):
    if "program" not in settings:
        raise ScenarioError(f"{path}: no 'program' setting")
    if "transcript-file" in settings:
        main_run = sections.setdefault(MAIN_RUN, {})
        if "transcript" in main_run:
            raise ScenarioError(f"{path}: both a transcript-file and a [transcript] section")
        expected = path.parent / settings["transcript-file"]
        if not expected.is_file():
            raise ScenarioError(f"{path}: no transcript file {expected}")
        main_run["transcript"] = expected.read_text().splitlines()
    if settings.get("display", "none") != "none":
        raise ScenarioError(f"{path}: 'display' takes only 'none'")
    if settings.get("script-from", "stdin") not in ("stdin", "endless", "held-open", "none"):
        raise ScenarioError(f"{path}: 'script-from' takes stdin, endless, held-open or none")
    if settings.get("stdout", "closed") != "closed":
        raise ScenarioError(f"{path}: 'stdout' takes only 'closed'")
    for run, run_sections in sections.items():
        if "script" in run_sections and "script-file" in run_sections:
            raise ScenarioError(f"{path}: run {run} has both [script] and [script-file]")
    if settings.get("receiver", RECEIVERS[0]) not in RECEIVERS:
        raise ScenarioError(f"{path}: 'receiver' is one of {', '.join(RECEIVERS)}")


def check_steps(path, steps, sections):
    runs = {MAIN_RUN}
    for step in steps:
        where = f"{path}:{step.line}"
        if step.text is not None and step.condition != "when":
            raise ScenarioError(f"{where}: 'has TEXT' follows only 'when PATH'")
        if step.condition == "after" and step.argument not in runs:
            raise ScenarioError(f"{where}: no run '{step.argument}' started before")
        if step.action == "start":
            if step.target in runs:
                raise ScenarioError(f"{where}: run '{step.target}' started twice")
            runs.add(step.target)
        elif step.action in ("kill", "interrupt"):
            if step.target not in runs:
                raise ScenarioError(f"{where}: no run '{step.target}' started before")
            if step.action == "kill" and "exit" in sections.get(step.target, {}):
                raise ScenarioError(f"{where}: a killed run has no [exit] to check")
    for run in sections:
        if run not in runs:
            raise ScenarioError(f"{path}: sections for run '{run}', which no step starts")


def read_display(display_file):
    """The tests' X display (":N"), from the file that names it."""
    display_file = pathlib.Path(display_file)
    if not display_file.is_file():
        raise ScenarioError(f"no X display: {display_file} is missing")
    return display_file.read_text().strip()
