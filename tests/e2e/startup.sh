#!/usr/bin/env bash
# The real program under X with a window manager: its window appears with its caption, its icon
# name turns into the free-memory figure, and closing it through the window manager ends it
# with exit code 0 after saving its settings. While the figure moves, the icon name follows it at
# every tick, the window shown or minimised.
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

# Files of changing sizes in /dev/shm move the figure every tick even on a quiet machine.
shm=/dev/shm/quorvin-startup-$$
trap 'rm -f "$shm"; cleanup_x' EXIT
(for i in $(seq 40); do head -c $(((i % 5 + 1) * 8))M /dev/zero >"$shm"; sleep 0.5; done) &
churn=$!
# The icon names the window had over some seconds: the one it had, then each rewrite.
icon_names() { timeout "$1" xprop -spy -id "$win" _NET_WM_ICON_NAME 2>/dev/null | wc -l; }
shown=$(icon_names 5)
[ "$shown" -ge 4 ] || fail "the shown window's icon name was written $((shown - 1)) times in 5 s"

# Minimised, the title shows the figure too; restored, the caption is back.
xdotool windowminimize "$win"
wait_until 10 titled 'KB Free' || fail "minimised title does not show the figure"
minimised=$(icon_names 5)
[ "$minimised" -ge 4 ] || fail "the minimised window's icon name was written $((minimised - 1)) times in 5 s"
kill "$churn" 2>/dev/null
wait "$churn" 2>/dev/null
rm -f "$shm"
wmctrl -i -a "$win"
wait_until 10 titled 'Velto Quorvin3x 1.0' || fail "caption not back after restore"

wm_close "$win"
wait_exit "$APP_PID" 10
rc=$?
APP_PID=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "PASS: window, icon name, minimise/restore, close with exit code 0"
