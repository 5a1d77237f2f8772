#!/bin/sh
# Installs every Debian package the builds, the tests and the demo need.
# Run as root; does nothing when all of them are there already.
set -eu

# clang and libclang-rt-14-dev: the sanitizer build and its fuzz target.
# systemd: systemd-analyze, which scores the lockswap unit's sandbox; time:
# /usr/bin/time, which measures a program's peak memory on a long script.
packages="cmake make g++ pkg-config python3 libgtest-dev
    libx11-dev libxrandr-dev libcairo2-dev xvfb xauth x11-utils xdotool x11-xkb-utils
    g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 nsis
    clang libclang-rt-14-dev qemu-system-x86 busybox-static kmod
    systemd time"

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
# qemu-system-x86, busybox-static and kmod (depmod) make and run the test
# machine of the Linux live-capture cases; its kernel is fetched by the build.
# wine32 runs the 32-bit Windows programs: it needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
