#!/usr/bin/env python3
"""Builds a program of one's own from outside the project (outside_program/:
a pass-through in C) on an installed library, once with pkg-config and
once with find_package(stroven), then runs each on a stroke script and
compares its transcript with the expected one; each records the library
as libstroven.so.1.

    run_outside_build.py install BUILD WORK
        on the native build installed into a scratch prefix, which must be
        the product alone: the four programs in bin/, no test tools
    run_outside_build.py packages DEBS WORK
        on the Debian packages libstroven1 and libstroven-dev of DEBS,
        unpacked into a scratch root (the prefix is its usr/)
"""
import os
import pathlib
import shutil
import subprocess
import sys

import install_manifest

HERE = pathlib.Path(__file__).absolute().parent
PROGRAMS = {"lockswap", "sasblock", "spiroplot", "strokemon"}


def run(command, env=None, cwd=None):
    result = subprocess.run([str(word) for word in command], env=env, cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, command))}\n{result.stdout}")
    return result.stdout


def check_product_only(prefix):
    programs = {path.name for path in (prefix / "bin").iterdir()}
    if programs != PROGRAMS:
        sys.exit(f"bin/ holds {sorted(programs)}, not the four programs")
    if (prefix / "tests").exists():
        sys.exit("the install has a tests/ folder")


def check_pass_through(program, work, env):
    transcript = work / (program.name + ".transcript")
    transcript.unlink(missing_ok=True)
    env = dict(env, STROVEN_SCRIPT=str(HERE / "pass_through.txt"), STROVEN_TRANSCRIPT=str(transcript))
    output = run([program], env=env)
    if output.strip() != "outside_pass: 7 strokes passed on":
        sys.exit(f"{program}: printed {output!r}")
    expected = (HERE / "pass_through.transcript").read_text()
    if transcript.read_text() != expected:
        sys.exit(f"{program}: transcript\n{transcript.read_text()}expected\n{expected}")
    needed = [line.split()[1] for line in run(["objdump", "-p", program]).splitlines()
              if line.strip().startswith("NEEDED")]
    if "libstroven.so.1" not in needed:
        sys.exit(f"{program}: needs {needed}, not libstroven.so.1")


def build_outside(prefix, work):
    source = HERE / "outside_program"
    pc_files = list(prefix.rglob("pkgconfig/stroven.pc"))
    if len(pc_files) != 1:
        sys.exit(f"no single stroven.pc under {prefix}: {pc_files}")
    env = dict(os.environ, PKG_CONFIG_PATH=str(pc_files[0].parent))
    flags = run(["pkg-config", "--cflags", "--libs", "stroven"], env=env).split()
    libdir = run(["pkg-config", "--variable=libdir", "stroven"], env=env).strip()
    by_pkg_config = work / "pkg-config" / "outside_pass"
    by_pkg_config.parent.mkdir()
    run(["cc", "-std=c99", "-Wall", "-Wextra", "-Werror", source / "main.c", *flags, "-o", by_pkg_config])
    # pkg-config gives no run-time path: the library is found as a user of
    # a staging prefix finds it.
    check_pass_through(by_pkg_config, work, dict(os.environ, LD_LIBRARY_PATH=libdir))

    cmake_build = work / "find_package"
    run(["cmake", "-S", source, "-B", cmake_build, f"-DCMAKE_PREFIX_PATH={prefix}",
         "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror"])
    run(["cmake", "--build", cmake_build])
    # The imported target's location gives the program its run-time path.
    check_pass_through(cmake_build / "outside_pass", work, dict(os.environ))


def on_install(build, work):
    prefix = work / "prefix"
    with install_manifest.kept(build):
        run(["cmake", "--install", build, "--prefix", prefix])
    check_product_only(prefix)
    build_outside(prefix, work)
    print("outside builds on the install: pkg-config and find_package, both pass the script through")


def on_packages(debs, work):
    root = work / "root"
    for name in ("libstroven1", "libstroven-dev"):
        found = sorted(debs.glob(f"{name}_*.deb"))
        if len(found) != 1:
            sys.exit(f"expected one {name} package in {debs}, found {found}")
        run(["dpkg-deb", "-x", found[0], root])
    build_outside(root / "usr", work)
    print("outside builds on libstroven-dev: pkg-config and find_package, both pass the script through")


def main():
    mode, tree, work = sys.argv[1], *(pathlib.Path(arg).absolute() for arg in sys.argv[2:4])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    {"install": on_install, "packages": on_packages}[mode](tree, work)


if __name__ == "__main__":
    main()
