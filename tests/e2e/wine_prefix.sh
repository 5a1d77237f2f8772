#!/bin/sh
# Makes the tests' own Wine prefix ready and keeps its wineserver running
# while the tests run (start), or stops it (stop).
set -eu
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all
case "$1" in
start)
    mkdir -p "$prefix"
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
    # Detached from the test runner's pipes, or the runner waits for it.
    wineserver --persistent=300 </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver --kill >/dev/null 2>&1 || true
    ;;
esac
