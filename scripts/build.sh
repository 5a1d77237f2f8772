#!/bin/sh
# Builds and installs both ways: build/native-install (Linux programs and the
# stand-in library) and build/windows-install (the 32-bit Windows programs
# with stroven.dll), and packs the Windows programs into
# build/windows/stroven-tools-win32.zip and the per-user installer
# build/windows/stroven-tools-win32-setup.exe (NSIS).
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# In CI every warning is an error.
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi

cmake --preset windows -DSTROVEN_WERROR=$werror >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --install build/windows --prefix build/windows-install >/dev/null
(cd build/windows && cpack >/dev/null)

cmake --preset native -DSTROVEN_WERROR=$werror >/dev/null
cmake --build --preset native -j "$jobs"
cmake --install build/native --prefix build/native-install >/dev/null
