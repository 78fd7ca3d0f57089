#!/usr/bin/env bash
# The real program read over AT-SPI, as a screen reader reads it: the accessibility bus on the
# test's own session bus, and the program with accessibility switched on.
QUORVIN=$1
here=$(dirname "$0")
. "$here/lib_x.sh"
. "$here/lib_settings.sh"
start_x
fresh_config

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
A11Y_PID=$!
trap 'kill "$A11Y_PID" 2>/dev/null; cleanup_x' EXIT

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_app
out=$(/usr/bin/python3 "$here/screen_reader_tree.py") || fail "$out"
close_app "read over AT-SPI"
echo "PASS: a screen reader meets the frame, each amount row once as a spin button with its value, no hidden button"
