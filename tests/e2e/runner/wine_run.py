"""A live case under Wine (tests/e2e/wine/): the Windows program on the live
capture of the tests' own desktop, with stroke_driver standing in for the
devices and recording what reaches the system, or, for a case with a
receiver, typing from outside Wine into a real application (receivers.py).
The format is told in tests/e2e/FORMAT.md."""
import contextlib
import signal
import subprocess
import threading

from . import receivers
from .case_format import BASELINE, BEHIND, MAIN_RUN, ScenarioError
from .common import (LIVE_END_SECONDS, LIVE_START_SECONDS, TIMEOUT_SECONDS, WINE64_LOADER, check_files,
                     command_line, is_64bit_program, reaches_problem, report, scratch_folder, wait_for_file)
from .script_run import Run

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def taskkill_loader(process):
    """The Wine loader to run taskkill with: under Wine's WoW64 the 32-bit
    taskkill does not see 64-bit processes, so a 64-bit program (the kit's)
    is closed by the 64-bit one."""
    if len(process.args) > 1 and is_64bit_program(process.args[1]):
        return WINE64_LOADER
    return "wine"


def close_program(program, env, process):
    """Closes the program's windows, as taskkill does, and waits for its end."""
    subprocess.run([taskkill_loader(process), "taskkill", "/im", program + ".exe"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=LIVE_END_SECONDS)
    try:
        process.wait(timeout=LIVE_END_SECONDS)
        return True
    except subprocess.TimeoutExpired:
        return False


def end_setting(scenario, settings, allowed=("itself", "close", "interrupt")):
    end = settings.get("end", "close")
    if end not in allowed:
        raise ScenarioError(f"{scenario}: 'end' is {', '.join(allowed[:-1])} or {allowed[-1]}, not '{end}'")
    return end


def await_end(program, end, process, failures):
    """Waits for a program that ends by itself or on SIGINT; false when it did not."""
    if end not in ("itself", "interrupt"):
        return True
    if end == "interrupt":
        process.send_signal(signal.SIGINT)
    try:
        process.wait(timeout=LIVE_END_SECONDS)
        return True
    except subprocess.TimeoutExpired:
        failures.append(f"{program} did not end " + ("by itself" if end == "itself" else "on SIGINT"))
        return False


def finish_program(program, env, process, failures, ended=True):
    """Closes a live run that still runs; false when it had to be killed
    (or `ended` says it did not end as it should)."""
    if process.poll() is None and not close_program(program, env, process):
        failures.append(f"{program} did not end when closed")
        ended = False
    if not ended:
        process.kill()
        # A program killed with its hooks in place leaves the desktop's
        # other hooks dead: start the next case on a fresh wineserver.
        subprocess.run(["wineserver", "--kill"], env=env)
    return ended


def check_live_run(sections, process, ended, platform, scratch, failures):
    """Checks a live case's program as a main run; its exit code only when
    it ended as it should (not killed)."""
    program_run = Run(MAIN_RUN, sections, scratch)
    program_run.process, program_run.killed = process, not ended
    program_run.check(platform, scratch, failures)


def start_driver(platform, env, scratch, inject, settle, out, ended=None):
    """Starts stroke_driver on the plan `inject` and waits until it has
    hooked the input; returns it and the files it records to and waits for
    (record, ready), or None when it could not hook (its output then tells).
    The plan's await-end waits for the file `ended`."""
    plan, record = scratch / "inject.txt", scratch / "reaches.txt"
    hooked, ready = scratch / "hooked", scratch / "ready"
    plan.write_text("\n".join(inject) + "\n")
    command = platform.command("stroke_driver") + [
        platform.path(plan), platform.path(record), platform.path(hooked), platform.path(ready),
        settle] + ([platform.path(ended)] if ended is not None else [])
    driver = subprocess.Popen(command, env=env, cwd=scratch, stdin=subprocess.DEVNULL,
                              stdout=out, stderr=out)
    if not wait_for_file(hooked, driver, LIVE_START_SECONDS):
        driver.kill()
        return None
    return driver, record, ready


def run_wine_case(location, settings, sections, files, platform, work_root):
    """A live case, with the prefix's LogPixels raised for it where it asks."""
    scenario = location.path

    def run_case():
        if "receiver" in settings:
            return run_with_receiver(location, settings, sections, platform, work_root)
        return run_driven_case(location, settings, sections, files, platform, work_root)

    dpi = settings.get("logpixels")
    if dpi is None:
        return run_case()
    if not dpi.isdigit() or not 96 <= int(dpi) <= 480:
        raise ScenarioError(f"{scenario}: 'logpixels' is a DPI from 96 to 480, not '{dpi}'")

    def reg(*arguments):
        # Each new Wine process reads the value as it starts.
        subprocess.run(["wine", "reg"] + list(arguments) + ["/f"], env=platform.environment(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=LIVE_END_SECONDS, check=True)

    reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi)
    try:
        return run_case()
    finally:
        reg("delete", DESKTOP_KEY, "/v", "LogPixels")


def note_end(process, ended):
    """Creates the file `ended` once the process has ended, for the plan's
    await-end: the keys after it reach a system the program has left."""
    def watch():
        process.wait()
        ended.touch()
    threading.Thread(target=watch, daemon=True).start()


def start_behind(program, platform, env, scratch, failures):
    """Starts the program of the setting `behind` (its run named so), before
    the case's own, so that it sees what passes the other: returns its run,
    once it is ready, or None."""
    behind = Run(BEHIND, {}, scratch)
    ready = scratch / "ready-behind"
    with open(behind.files["stdout"], "wb") as out, open(behind.files["stderr"], "wb") as err:
        behind.process = subprocess.Popen(platform.command(program), env=dict(env, STROVEN_READY=platform.path(ready)),
                                          cwd=scratch, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    if not wait_for_file(ready, behind.process, LIVE_START_SECONDS):
        failures.append(f"{program}, the program behind, never got ready")
        finish_program(program, env, behind.process, failures, False)
        return None
    return behind


def run_driven_case(location, settings, all_sections, files, platform, work_root):
    """A live case whose devices stroke_driver stands in for."""
    sections = all_sections.get(MAIN_RUN, {})
    if "reaches" not in sections:
        raise ScenarioError(f"{location.path}: a live scenario needs [reaches]")
    end = end_setting(location.path, settings)
    scratch = scratch_folder(location, platform, work_root)
    env = platform.environment()
    program = settings["program"]
    failures = []

    def output(name):
        return open(scratch / name, "wb")

    with output("driver.txt") as driver_out, output("stdout.txt") as out, output("stderr.txt") as err:
        # The driver hooks first, so its hooks see what passes the program's.
        ended_file = scratch / "ended"
        started = start_driver(platform, env, scratch, sections.get("inject", []),
                               settings.get("settle", "1000"), driver_out, ended_file)
        if started is None:
            print("FAIL: stroke_driver did not hook the input:",
                  (scratch / "driver.txt").read_bytes().decode(errors="replace"))
            return 1
        driver, record, ready = started
        behind = None
        if BEHIND in settings:
            behind = start_behind(settings[BEHIND], platform, env, scratch, failures)
            if behind is None:
                driver.kill()
                return report(failures)
            behind.sections = all_sections.get(BEHIND, {})
        env["STROVEN_READY"] = platform.path(ready)
        process = subprocess.Popen(command_line(program, platform, sections, scratch), env=env,
                                   cwd=scratch, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        note_end(process, ended_file)
        try:
            driver_result = driver.wait(timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            driver.kill()
            driver_result = "none: killed"
        if driver_result != 0:
            failures.append(f"stroke_driver ended with {driver_result}: " +
                            (scratch / "driver.txt").read_bytes().decode(errors="replace"))
        ended = finish_program(program, env, process, failures,
                               await_end(program, end, process, failures))
        if behind is not None:  # it ends as the case's own program does
            behind.killed = not finish_program(settings[BEHIND], env, behind.process, failures,
                                               await_end(settings[BEHIND], end, behind.process, failures))

    problem = reaches_problem(record.read_text() if record.exists() else "", sections["reaches"])
    if problem:
        failures.append(problem)
    check_live_run(sections, process, ended, platform, scratch, failures)
    if behind is not None:
        behind.check(platform, scratch, failures)
    check_files(files, scratch, failures)
    return report(failures)


def run_with_receiver(location, settings, sections, platform, work_root):
    """A live case that types from outside Wine into a real receiver: first
    without the program, then with it (see receivers.py)."""
    main_sections, baseline = sections.get(MAIN_RUN, {}), sections[BASELINE]
    if "type" not in main_sections:
        raise ScenarioError(f"{location.path}: a receiver case needs [type]")
    end = end_setting(location.path, settings, ("itself", "close"))
    scratch = scratch_folder(location, platform, work_root)
    env, program, failures = platform.environment(), settings["program"], []
    ready = scratch / "ready"
    process, ended = None, False
    try:
        with contextlib.ExitStack() as desktop:
            desktop.enter_context(receivers.KeymapWithoutLocks(env, scratch))
            receivers.lock_keys_off(platform, env, scratch)
            receiver = desktop.enter_context(receivers.open_receiver(settings["receiver"], platform, env, scratch))
            receivers.place_pointer(env)
            receivers.act(main_sections["type"], env)
            receiver.check({**main_sections, **baseline}, BASELINE, f"without {program} (baseline)",
                           failures)
            receiver.reset()
            receivers.lock_keys_off(platform, env, scratch)  # as the baseline left them
            receivers.place_pointer(env)  # before the program's hooks note where it is
            with open(scratch / "stdout.txt", "wb") as out, open(scratch / "stderr.txt", "wb") as err:
                process = subprocess.Popen(platform.command(program), env=dict(env, STROVEN_READY=platform.path(ready)),
                                           cwd=scratch, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            if not wait_for_file(ready, process, LIVE_START_SECONDS):
                failures.append(f"{program} never got ready")
            else:
                def end_program():
                    if not close_program(program, env, process):
                        failures.append(f"{program} did not end when closed")
                receivers.act(main_sections["type"], env, end_program)
                ended = await_end(program, end, process, failures)
                receiver.check(main_sections, MAIN_RUN, f"with {program}", failures)
            ended = finish_program(program, env, process, failures, ended)
    except receivers.ReceiverError as error:
        failures.append(str(error))
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            subprocess.run(["wineserver", "--kill"], env=env)
    if process is not None and process.poll() is not None:
        check_live_run(main_sections, process, ended, platform, scratch, failures)
    return report(failures)
