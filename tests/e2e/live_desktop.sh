#!/bin/sh
# The live-capture tests' own desktop: an Xvfb display on a free number (Wine
# needs one for windows) and a Wine prefix of their own, apart from the script
# tests, so their hooks and injected input touch nothing else. The display
# is written to PREFIX.xvfb/display.
#   live_desktop.sh start PREFIX     live_desktop.sh stop PREFIX
set -eu
prefix=$2
state="$prefix.xvfb"
here=$(dirname "$0")

case "$1" in
start)
    "$here/xvfb_display.sh" start "$state" 1024x768
    "$here/wine_prefix.sh" start "$prefix" "$state/display"
    ;;
stop)
    "$here/wine_prefix.sh" stop "$prefix"
    "$here/xvfb_display.sh" stop "$state"
    ;;
esac
