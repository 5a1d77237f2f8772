#!/bin/sh
# Starts a virtual X display for the tests (start DISPLAY STATE_FOLDER
# [WIDTHxHEIGHT], 1920x1080 when left out) and stops it again (stop DISPLAY
# STATE_FOLDER). -noreset: by default the
# server resets when its last client leaves, and a program that connects
# right then finds no display.
set -eu
display=$2
state=$3
size=${4:-1920x1080}
pid_file="$state/xvfb${display#:}.pid"
number=${display#:}
case "$1" in
start)
    mkdir -p "$state"
    if xdpyinfo -display "$display" >/dev/null 2>&1; then
        exit 0 # still running from an earlier run: use it, and leave it be
    fi
    # Detached from the test runner's pipes, or the runner waits for it.
    Xvfb "$display" -noreset -nolisten tcp -screen 0 "${size}x24" </dev/null >"$state/xvfb$number.log" 2>&1 &
    echo $! >"$pid_file"
    tries=0
    until xdpyinfo -display "$display" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -ge 100 ] || ! kill -0 "$(cat "$pid_file")" 2>/dev/null; then
            echo "Xvfb did not start on $display:" >&2
            cat "$state/xvfb$number.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    ;;
stop)
    if [ -f "$pid_file" ]; then
        kill "$(cat "$pid_file")" 2>/dev/null || true
        rm -f "$pid_file"
    fi
    ;;
esac
