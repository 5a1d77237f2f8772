#!/bin/sh
# Installs what is needed, builds, and shows the programs at work on the
# bundled stroke scripts in examples/.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
bin=build/native-install/bin
out=build/demo
mkdir -p "$out"

show() { # title, program, script
    echo "== $1"
    echo "-- strokes in ($3):"
    grep -v '^[[:space:]]*\(#\|$\)' "$3" | sed 's/^/   /'
    echo "-- console:"
    STROVEN_SCRIPT="$3" STROVEN_TRANSCRIPT="$out/$2.transcript" "$bin/$2" | sed 's/^/   /'
    echo "-- what reached the system (sent), what was kept from it (withheld):"
    sed 's/^/   /' "$out/$2.transcript"
    echo
}

show "sasblock: Ctrl+Alt+Delete loses its Delete" sasblock examples/sasblock.txt
show "lockswap: Caps Lock tapped is Esc, held with C is Ctrl+C; Esc is Caps Lock" lockswap examples/lockswap.txt
