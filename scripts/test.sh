#!/bin/sh
# Installs what is needed, builds both ways and runs every test: unit tests,
# the end-to-end scenarios natively and under Wine, the interface checks and
# the benchmark; then the unit tests and the native scenarios again under
# AddressSanitizer and UndefinedBehaviorSanitizer, with a short fuzzing run
# of the script parser (build/sanitize).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh test
scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake --preset sanitize -DSTROVEN_WERROR=$werror >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset native -j "$jobs"
ctest --preset sanitize -j "$jobs"
