#!/bin/sh
# The live-capture tests' own desktop: an Xvfb display (Wine needs one for
# windows) and a Wine prefix of their own, apart from the script tests, so
# their hooks and injected input touch nothing else.
#   live_desktop.sh start PREFIX DISPLAY     live_desktop.sh stop PREFIX DISPLAY
set -eu
prefix=$2
display=$3
number=${display#:}
pidfile="$prefix.xvfb.pid"
export WINEPREFIX="$prefix" WINEDEBUG=-all DISPLAY="$display"
here=$(dirname "$0")

running() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

case "$1" in
start)
    lock_pid=$(tr -d ' ' <"/tmp/.X$number-lock" 2>/dev/null || true)
    if running "$lock_pid"; then
        echo "live_desktop: display $display is already running (process $lock_pid); using it"
    else
        rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
        # Detached from the test runner's pipes, or the runner waits for it.
        Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        echo $! >"$pidfile"
        waited=0
        while [ ! -S "/tmp/.X11-unix/X$number" ]; do
            running "$(cat "$pidfile")" || { echo "live_desktop: Xvfb $display did not start"; exit 1; }
            [ $waited -lt 200 ] || { echo "live_desktop: Xvfb $display did not open"; exit 1; }
            sleep 0.05
            waited=$((waited + 1))
        done
    fi
    # A fresh desktop: nothing left over from a broken run (a program still
    # hooked, or one holding its single-copy mutex).
    wineserver --kill >/dev/null 2>&1 || true
    "$here/wine_prefix.sh" start "$prefix"
    ;;
stop)
    "$here/wine_prefix.sh" stop "$prefix"
    pid=$(cat "$pidfile" 2>/dev/null || true)
    if running "$pid"; then
        kill "$pid"
    fi
    rm -f "$pidfile"
    ;;
esac
