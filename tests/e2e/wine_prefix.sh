#!/bin/sh
# Makes the tests' own Wine prefix ready and keeps its wineserver running
# while the tests run (start), or stops it (stop).
#   wine_prefix.sh start PREFIX [DISPLAY_FILE]    wine_prefix.sh stop PREFIX
# DISPLAY_FILE holds the X display (":N") the prefix boots on.
set -eu
prefix=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all
if [ -n "${3:-}" ]; then
    DISPLAY=$(cat "$3")
    export DISPLAY
fi
case "$1" in
start)
    mkdir -p "$prefix"
    # A server left from an earlier run would keep "wineserver --wait"
    # waiting out its persistence; a fresh one also starts with nothing
    # left over (a program still hooked, or one holding its single-copy mutex).
    wineserver --kill >/dev/null 2>&1 || true
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
    # Detached from the test runner's pipes, or the runner waits for it.
    wineserver --persistent=300 </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver --kill >/dev/null 2>&1 || true
    ;;
esac
