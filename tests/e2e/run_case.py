#!/usr/bin/env python3
"""Runs one end-to-end case: a built program, strokes in, what it printed,
wrote and let reach the system out. Where the case runs is its folder's
(scripts/, wine/, machine/, installer/); the format of a case is told in
FORMAT.md.

    run_case.py --platform native|wine --bin FOLDER --work FOLDER
                [--tools FOLDER] [--wine-prefix PREFIX] [--display-file FILE]
                [--installer EXE --zip ZIP] [--seed N] CASE
"""
import argparse
import pathlib
import signal
import sys

from runner.case_format import MAIN_RUN, Location, ScenarioError, parse_scenario, read_display
from runner.common import Platform
from runner.installer_run import run_installer_case
from runner.machine_run import run_machine_case
from runner.random_run import run_random_case
from runner.script_run import run_script_case
from runner.wine_run import run_wine_case

# The platform the runner's own code knows each kind of case by.
LIVE_PLATFORMS = {"wine": "live", "machine": "machine"}


def run(case, platform_name, args):
    location = Location(case)
    if platform_name not in location.platforms():
        raise ScenarioError(f"{case}: a case of {location.kind}/ runs on {' and '.join(location.platforms())}, "
                            f"not {platform_name}")
    display = read_display(args.display_file) if args.display_file else None
    if location.kind == "installer":
        if not (args.installer and args.zip and display):
            raise ScenarioError(f"{case}: an installer case needs --installer, --zip and --display-file")
        args.display = display
        return run_installer_case(case, args)
    settings, sections, steps, files = parse_scenario(case)
    platform = Platform(LIVE_PLATFORMS.get(location.kind, platform_name), args.bin, args.wine_prefix,
                        args.tools, display)
    if location.kind == "machine" and "random" in sections.get(MAIN_RUN, {}):
        return run_random_case(location, settings, sections, platform, args.work, args.seed)
    if location.kind == "machine":
        return run_machine_case(location, settings, sections, steps, files, platform, args.work)
    if location.kind == "wine":
        return run_wine_case(location, settings, sections, files, platform, args.work)
    return run_script_case(location, settings, sections, steps, files, platform, args.work)


def main():
    # The programs start as from a terminal, where Ctrl+C reaches them: not
    # with SIGINT ignored, as a shell leaves it for tests run in the
    # background (a handler of Python's own is reset to the default on exec).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--platform", choices=["native", "wine"], required=True,
                        help="what the programs in --bin are built for")
    parser.add_argument("--bin", required=True, help="folder of the installed programs")
    parser.add_argument("--work", required=True, help="folder for scratch files")
    parser.add_argument("--wine-prefix", default="")
    parser.add_argument("--tools", default="", help="wine/ and machine/ cases: folder of the test tools")
    parser.add_argument("--display-file", type=pathlib.Path,
                        help="a file that names the tests' X display (\":N\")")
    parser.add_argument("--installer", help="installer/ cases: the Windows installer")
    parser.add_argument("--zip", help="installer/ cases: the Windows ZIP")
    parser.add_argument("--seed", help="random machine cases: play this seed, not the case's")
    parser.add_argument("case", type=pathlib.Path)
    args = parser.parse_args()
    try:
        return run(args.case, args.platform, args)
    except ScenarioError as error:
        print("bad scenario:", error)
        return 2


if __name__ == "__main__":
    sys.exit(main())
