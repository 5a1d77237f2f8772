#!/bin/sh
# Installs the Debian packages a tier of the work needs; run as root. Does
# nothing when all of them are there already.
#   scripts/setup.sh demo   the native build, its Debian package and the
#                           demo (scripts/demo.sh)
#   scripts/setup.sh test   all that, and what the Windows build and every
#                           test need (scripts/test.sh, CI); the default
# docs/install-linux.md gives each tier's size.
set -eu
tier=${1:-test}

# The native build (with its unit tests: gtest, python3), its manual pages
# (python3-docutils: rst2man), the Debian packages (debhelper, and
# build-essential, which dpkg-buildpackage requires by name), and Xvfb for
# spiroplot's screen in the demo.
demo_packages="cmake make g++ pkg-config python3 libgtest-dev
    libx11-dev libxrandr-dev libcairo2-dev python3-docutils debhelper build-essential xvfb"
# The Windows build and Wine (the i386 architecture), the desktop tests'
# X tools, the sanitizer build (clang, libclang-rt-14-dev), the layout
# check (clang-format), the test
# machine (qemu-system-x86, busybox-static, kmod: depmod; its kernel is
# fetched by the build), and the package's checks (lintian; debootstrap
# makes the scratch Debian root it is installed into), systemd
# (systemd-analyze scores the lockswap unit's sandbox) and time
# (/usr/bin/time measures a program's peak memory on a long script),
# e2fsprogs (mke2fs -d makes the booted guest's disk from its root); the
# 64-bit library of the developer kit and its tests: the x86_64 mingw-w64,
# wine64 (a 64-bit prefix runs 32-bit and 64-bit programs), llvm
# (llvm-dlltool makes the MSVC import libraries) and lld (lld-link links
# on them).
test_packages="xauth x11-utils xdotool x11-xkb-utils
    g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 nsis
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 llvm lld
    clang libclang-rt-14-dev clang-format qemu-system-x86 busybox-static kmod
    lintian debootstrap systemd time e2fsprogs"

case "$tier" in
demo) packages=$demo_packages ;;
test) packages="$demo_packages $test_packages" ;;
*)
    echo "usage: scripts/setup.sh [demo|test]" >&2
    exit 2
    ;;
esac

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
    *" installed") ;;
    *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0

echo "setup: installing$missing"
# wine32 runs the 32-bit Windows programs: it needs the i386 architecture,
# which only the test tier adds.
case "$missing" in
*:i386*)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    ;;
esac
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
