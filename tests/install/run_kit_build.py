#!/usr/bin/env python3
"""Builds a program of one's own on the Windows developer kit, from the kit's
ZIP alone unpacked into a clean folder: the pass-through of
outside_program/, for x86 and x64, once with pkg-config and once with
find_package(stroven) (MinGW), and once as MSVC's linker links it
(msvc_program/, clang and lld-link on stroven.lib). Each runs under Wine (the 64-bit ones under Wine64, in the same
64-bit prefix) on a stroke script; its transcript must be the expected one.
The folder WORK/x64/find_package then holds a 64-bit pass-through with its
stroven.dll, for the live cases under Wine64.

    run_kit_build.py ZIP WORK WINEPREFIX
"""
import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

HERE = pathlib.Path(__file__).absolute().parent
TOP = "stroven-sdk-win"
ARCHITECTURES = {
    # kit folder: (MinGW triple, objdump's name of the format, clang's MSVC target)
    "x86": ("i686-w64-mingw32", "pei-i386", "i686-pc-windows-msvc"),
    "x64": ("x86_64-w64-mingw32", "pei-x86-64", "x86_64-pc-windows-msvc"),
}
ARCH_FILES = ["bin/stroven.dll", "lib/libstroven.dll.a", "lib/stroven.lib", "lib/stroven.def",
              "lib/pkgconfig/stroven.pc", "lib/cmake/stroven/stroven-targets.cmake",
              "lib/cmake/stroven/stroven-targets-release.cmake"]
KIT_FILES = {"README.txt", "include/stroven.h", "lib/cmake/stroven/stroven-config.cmake",
             "lib/cmake/stroven/stroven-config-version.cmake"} | {
    f"{arch}/{name}" for arch in ARCHITECTURES for name in ARCH_FILES}
OPERATIONS = ["stroven_create_context", "stroven_destroy_context", "stroven_set_filter", "stroven_wait",
              "stroven_send", "stroven_receive", "stroven_is_keyboard", "stroven_is_mouse"]


def run(command, env=None, cwd=None):
    result = subprocess.run([str(word) for word in command], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, command))}\n{result.stdout}")
    return result.stdout


def unpack(zip_path, folder):
    """The kit's files, checked against the list it should hold."""
    with zipfile.ZipFile(zip_path) as kit:
        kit.extractall(folder)
    root = folder / TOP
    found = {str(path.relative_to(root)) for path in root.rglob("*") if path.is_file()}
    found.discard("LICENSE")  # carried once the project has one
    if found != KIT_FILES:
        sys.exit(f"the kit holds {sorted(found - KIT_FILES)} beyond its files, "
                 f"and lacks {sorted(KIT_FILES - found)}")
    return root


def check_import_library(kit, arch):
    """stroven.lib names each operation as MSVC's compiler calls it: cdecl
    on x86 (a leading underscore), plain on x64."""
    symbols = run(["llvm-nm", kit / arch / "lib" / "stroven.lib"]).split()
    prefix = "_" if arch == "x86" else ""
    missing = [name for name in OPERATIONS
               if prefix + name not in symbols or "__imp_" + prefix + name not in symbols]
    if missing:
        sys.exit(f"{arch}/lib/stroven.lib lacks {missing}:\n{' '.join(symbols)}")


def check_program(program, arch, wine_env, exit_code=0, stdout="outside_pass: 7 strokes passed on"):
    """Runs the program under Wine on the stroke script; checks its format,
    that it imports stroven.dll, its output and its transcript."""
    _, pe_format, _ = ARCHITECTURES[arch]
    header = run(["objdump", "-p", program])
    if f"file format {pe_format}" not in header or "DLL Name: stroven.dll" not in header:
        sys.exit(f"{program}: not a {pe_format} program importing stroven.dll:\n{header[:400]}")
    transcript = program.parent / "pass_through.transcript"
    transcript.unlink(missing_ok=True)
    env = dict(wine_env, STROVEN_SCRIPT="Z:" + str(HERE / "pass_through.txt"),
               STROVEN_TRANSCRIPT="Z:" + str(transcript))
    # Output goes to files, not pipes: Wine's helper processes may inherit
    # and keep them open long after the program has ended.
    out_file, err_file = program.with_suffix(".stdout"), program.with_suffix(".stderr")
    with open(out_file, "wb") as out, open(err_file, "wb") as err:
        returncode = subprocess.run(["wine", program], env=env, cwd=program.parent, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=120).returncode
    printed = out_file.read_text(errors="replace")
    if returncode != exit_code or printed.strip() != stdout:
        sys.exit(f"{program}: exit code {returncode} (not {exit_code}), printed {printed!r}"
                 f" {err_file.read_text(errors='replace')!r}")
    expected = (HERE / "pass_through.transcript").read_text()
    got = transcript.read_text() if transcript.exists() else "(none)\n"
    if got != expected:
        sys.exit(f"{program}: transcript\n{got}expected\n{expected}")


def build_with_pkg_config(kit, arch, source, folder):
    triple = ARCHITECTURES[arch][0]
    # Only the kit's .pc file: none of the build machine's own.
    env = dict(os.environ, PKG_CONFIG_LIBDIR=str(kit / arch / "lib" / "pkgconfig"), PKG_CONFIG_PATH="")
    flags = run(["pkg-config", "--cflags", "--libs", "stroven"], env=env).split()
    bindir = pathlib.Path(run(["pkg-config", "--variable=bindir", "stroven"], env=env).strip())
    folder.mkdir(parents=True)
    program = folder / "outside_pass.exe"
    run([f"{triple}-gcc", "-std=c99", "-Wall", "-Wextra", "-Werror", source / "main.c", *flags, "-o", program])
    shutil.copy(bindir / "stroven.dll", folder)
    return program


def build_with_find_package(kit, arch, source, folder):
    """A cross-build of one's own (no toolchain file of the project's):
    find_package picks the kit's architecture by the compiler's pointer size."""
    triple = ARCHITECTURES[arch][0]
    run(["cmake", "-S", source, "-B", folder, "-DCMAKE_SYSTEM_NAME=Windows",
         f"-DCMAKE_C_COMPILER={triple}-gcc", f"-DCMAKE_PREFIX_PATH={kit}",
         "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror"])
    run(["cmake", "--build", folder])
    return folder / "outside_pass.exe"


def build_as_msvc_links(kit, arch, folder):
    """Compiled for the MSVC target by clang and linked by lld-link, as
    link.exe links: on stroven.lib, and on kernel32 for ExitProcess."""
    msvc_target = ARCHITECTURES[arch][2]
    folder.mkdir(parents=True)
    objects = folder / "main.obj"
    run(["clang", f"--target={msvc_target}", "-ffreestanding", "-fno-builtin", "-O1", "-Wall", "-Wextra",
         "-Werror", f"-I{kit / 'include'}", "-c", HERE / "msvc_program" / "main.c", "-o", objects])
    # kernel32's import library in MSVC's format too (stdcall on x86: the
    # symbol _ExitProcess@4, the DLL's name without the @4: -k).
    kernel32_def, kernel32 = folder / "kernel32.def", folder / "kernel32.lib"
    kernel32_def.write_text("LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess" + ("@4" if arch == "x86" else "") + "\n")
    run(["llvm-dlltool", "-m", "i386" if arch == "x86" else "i386:x86-64", "-k", "-d", kernel32_def, "-l", kernel32])
    program = folder / "msvc_pass.exe"
    run(["lld-link", "/nologo", "/nodefaultlib", "/entry:start", "/subsystem:console", f"/out:{program}",
         objects, kit / arch / "lib" / "stroven.lib", kernel32])
    shutil.copy(kit / arch / "bin" / "stroven.dll", folder)
    return program


def main():
    zip_path, work = (pathlib.Path(arg).absolute() for arg in sys.argv[1:3])
    wine_env = {k: v for k, v in os.environ.items() if not k.startswith("STROVEN_")}
    wine_env.update(WINEPREFIX=str(pathlib.Path(sys.argv[3]).absolute()), WINEDEBUG="-all")
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    kit = unpack(zip_path, work / "unpacked")
    # The program's source, away from the project's tree.
    source = work / "source"
    shutil.copytree(HERE / "outside_program", source)
    for arch in ARCHITECTURES:
        check_program(build_with_pkg_config(kit, arch, source, work / arch / "pkg-config"), arch, wine_env)
        check_program(build_with_find_package(kit, arch, source, work / arch / "find_package"), arch, wine_env)
        check_import_library(kit, arch)
        check_program(build_as_msvc_links(kit, arch, work / arch / "msvc"), arch, wine_env,
                      exit_code=7, stdout="")
    print("kit builds: pkg-config, find_package and lld-link on stroven.lib, for x86 and x64:"
          " each passes the script through")


if __name__ == "__main__":
    main()
