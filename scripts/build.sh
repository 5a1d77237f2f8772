#!/bin/sh
# Builds and installs the programs, and packs them.
#   scripts/build.sh native   the Linux build only (the demo's): build/native,
#                             installed into build/native-install, and the
#                             Debian packages (debian/, dpkg-buildpackage)
#                             in build/debian: libstroven1, libstroven-dev,
#                             stroven-tools and the .changes
#   scripts/build.sh          both ways (the default): that, and before it the
#                             32-bit Windows programs with stroven.dll in
#                             build/windows, installed into
#                             build/windows-install, packed into
#                             build/windows/stroven-tools-win32.zip and the
#                             per-user installer
#                             build/windows/stroven-tools-win32-setup.exe (NSIS);
#                             and the 64-bit stroven.dll in build/windows64,
#                             with the 32-bit one in the developer kit
#                             build/windows/stroven-sdk-win.zip
set -eu
cd "$(dirname "$0")/.."
builds=${1:-all}
case "$builds" in
native | all) ;;
*)
    echo "usage: scripts/build.sh [native|all]" >&2
    exit 2
    ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
# In CI every warning is an error.
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
# A native-only build has no Windows programs to test under Wine.
native_options="-DE2E_WINDOWS_BIN= -DE2E_WINDOWS64_BIN= -DE2E_WINDOWS_TOOLS= -DE2E_WINDOWS_PACKAGES="

if [ "$builds" = all ]; then
    cmake --preset windows -DSTROVEN_WERROR=$werror >/dev/null
    cmake --build --preset windows -j "$jobs"
    cmake --install build/windows --prefix build/windows-install >/dev/null
    (cd build/windows && cpack >/dev/null)
    cmake --preset windows64 -DSTROVEN_WERROR=$werror >/dev/null
    cmake --build --preset windows64 -j "$jobs"
    (cd build/windows && cpack --config CPackSDKConfig.cmake >/dev/null)
    # The whole tier is there (scripts/setup.sh test): the Wine and the test
    # machine's cases too, even where a native-only build came first (the
    # preset gives the Windows folders again, but not the tools' folder).
    native_options="-DE2E_VM=ON -DE2E_WINDOWS_TOOLS=$PWD/build/windows/bin"
fi

cmake --preset native -DSTROVEN_WERROR=$werror $native_options >/dev/null
cmake --build --preset native -j "$jobs"
cmake --install build/native --prefix build/native-install >/dev/null

# The Debian packages, by debhelper (debian/), in build/debian.
packaging/debian_packages.sh build/debian "$jobs"
