#!/bin/sh
# Installs what is needed, builds, and shows the programs at work on the
# bundled stroke scripts in examples/.
set -eu
cd "$(dirname "$0")/.."
# Only what the native build and the demo need (no Windows build, no Wine).
scripts/setup.sh demo
scripts/build.sh native >/dev/null
bin=build/native-install/bin
out=build/demo
mkdir -p "$out"

show() { # title, program, script
    echo "== $1"
    echo "-- strokes in ($3):"
    grep -v '^[[:space:]]*\(#\|$\)' "$3" | sed 's/^/   /'
    echo "-- console:"
    rm -f "$out/$2.transcript" # the library appends to a transcript
    STROVEN_SCRIPT="$3" STROVEN_TRANSCRIPT="$out/$2.transcript" "$bin/$2" | sed 's/^/   /'
    echo "-- what reached the system (sent), what was kept from it (withheld):"
    sed 's/^/   /' "$out/$2.transcript"
    echo
}

show "sasblock: Ctrl+Alt+Delete loses its Delete" sasblock examples/sasblock.txt
show "lockswap: Caps Lock tapped is Esc, held with C is Ctrl+C; Esc is Caps Lock" lockswap examples/lockswap.txt
show "strokemon: every stroke shown as a script line and passed on unchanged" strokemon examples/sasblock.txt

# spiroplot reads the screen size from X: give it a virtual 1920x1080 screen
# on a free display, draw the ten curves, and render what a paint program
# under the pointer would have drawn.
trap 'tests/e2e/fixtures/xvfb_display.sh stop "$out/xvfb"' EXIT
tests/e2e/fixtures/xvfb_display.sh start "$out/xvfb"
display=$(cat "$out/xvfb/display")
echo "== spiroplot: the ten curves, drawn through the impersonated mouse (screen 1920x1080)"
echo "-- console (after a few seconds of calibration):"
rm -f "$out/spiroplot.transcript"
DISPLAY="$display" STROVEN_SCRIPT=examples/spiroplot.txt STROVEN_TRANSCRIPT="$out/spiroplot.transcript" \
    "$bin/spiroplot" | sed 's/^/   /'
echo "-- $(grep -c '^sent mouse' "$out/spiroplot.transcript") mouse strokes reached the system; the first ones:"
grep '^sent mouse' "$out/spiroplot.transcript" | head -6 | sed 's/^/   /'
build/native/bin/plot_transcript 1920x1080 "$out/spiroplot.transcript" "$out/spiroplot-curves.png" 0.5
echo "-- what a paint program would have drawn: $out/spiroplot-curves.png"
