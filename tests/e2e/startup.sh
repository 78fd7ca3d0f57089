#!/usr/bin/env bash
# The real program under X with a window manager: its window appears with its caption, its icon
# name turns into the free-memory figure, and closing it through the window manager ends it
# with exit code 0 after saving its settings.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
start_x
fresh_config

"$QUORVIN" &
APP_PID=$!
win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear"

figure_form() {
    icon=$(xprop -id "$win" _NET_WM_ICON_NAME 2>/dev/null)
    [[ "$icon" =~ \"[0-9]+%\ -\ [0-9]+KB\ Free\" ]]
}
titled() { xprop -id "$win" WM_NAME | grep -q "$1"; }
icon=""
wait_until 10 figure_form
[[ "$icon" =~ \"[0-9]+%\ -\ [0-9]+KB\ Free\" ]] || fail "icon name not the free-memory form: $icon"
legacy=$(xprop -id "$win" WM_ICON_NAME)
[[ "$legacy" =~ KB\ Free ]] || fail "WM_ICON_NAME not set: $legacy"

# Minimised, the title shows the figure too; restored, the caption is back.
xdotool windowminimize "$win"
wait_until 10 titled 'KB Free' || fail "minimised title does not show the figure"
wmctrl -i -a "$win"
wait_until 10 titled 'Velto Quorvin3x 1.0' || fail "caption not back after restore"

wm_close "$win"
wait_exit "$APP_PID" 10
rc=$?
APP_PID=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "PASS: window, icon name, minimise/restore, close with exit code 0"
