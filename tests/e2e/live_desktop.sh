#!/bin/sh
# The live-capture tests' own desktop: an Xvfb display (Wine needs one for
# windows) and a Wine prefix of their own, apart from the script tests, so
# their hooks and injected input touch nothing else.
#   live_desktop.sh start PREFIX DISPLAY     live_desktop.sh stop PREFIX DISPLAY
set -eu
prefix=$2
display=$3
state="$prefix.xvfb"
export DISPLAY="$display"
here=$(dirname "$0")

case "$1" in
start)
    "$here/xvfb_display.sh" start "$display" "$state" 1024x768
    "$here/wine_prefix.sh" start "$prefix"
    ;;
stop)
    "$here/wine_prefix.sh" stop "$prefix"
    "$here/xvfb_display.sh" stop "$display" "$state"
    ;;
esac
