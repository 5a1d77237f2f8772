#!/bin/sh
# A virtual X display for the tests, on whatever display number is free:
#   xvfb_display.sh start STATE_FOLDER [WIDTHxHEIGHT]   (1920x1080 when left out)
#   xvfb_display.sh stop STATE_FOLDER
# Xvfb picks the number itself (-displayfd) and tells it once it accepts
# connections; start writes it, as ":N", to STATE_FOLDER/display, where the
# tests read it. A server of an earlier run in the same folder is stopped
# first: each start gets a fresh display of the size asked for, never a
# foreign one. -noreset: by default the server resets when its last client
# leaves, and a program that connects right then finds no display.
set -eu
state=$2
size=${3:-1920x1080}
pid_file="$state/xvfb.pid"

stop_server() {
    if [ -f "$pid_file" ]; then
        kill "$(cat "$pid_file")" 2>/dev/null || true
        rm -f "$pid_file"
    fi
    rm -f "$state/display" "$state/display.number"
}

case "$1" in
start)
    mkdir -p "$state"
    stop_server
    # Detached from the test runner's pipes, or the runner waits for it.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" \
        3>"$state/display.number" </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$pid_file"
    tries=0
    until [ -s "$state/display.number" ]; do
        tries=$((tries + 1))
        if [ $tries -ge 200 ] || ! kill -0 "$(cat "$pid_file")" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$state/xvfb.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo ":$(head -n 1 "$state/display.number")" >"$state/display"
    ;;
stop)
    stop_server
    ;;
esac
