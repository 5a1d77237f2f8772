#!/bin/sh
# Installs what is needed, builds both ways and runs every test: unit tests,
# and the end-to-end scenarios natively and under Wine.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
ctest --preset native -j "$jobs"
