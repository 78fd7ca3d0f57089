#!/usr/bin/env bash
# The standard error box belongs to the main window: it opens above it, also while the window
# stays on top of everything else. A stored "Always on Top" and a timer caption that is not a
# number make the first tick raise the conversion error.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
start_x
fresh_config
mkdir -p "$XDG_CONFIG_HOME/velto-quorvin"
printf '[Settings]\nAlways on Top=1\nAuto Recover Timer=x\n' \
    >"$XDG_CONFIG_HOME/velto-quorvin/quorvin.ini"

"$QUORVIN" &
APP_PID=$!
win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear"
box=$(wait_other_window 'KB Free$' "$win" 10) || fail "no error box appeared"
xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "main window not on top"
xprop -id "$box" WM_TRANSIENT_FOR | grep -q "# $(printf '0x%x' "$win")\$" ||
    fail "the box is not owned by the main window: $(xprop -id "$box" WM_TRANSIENT_FOR)"

# The window manager restacks the new box a moment after mapping it: wait for its final place.
above=""
for _ in $(seq 50); do
    w=$(stacking_index "$win")
    b=$(stacking_index "$box")
    [ -n "$w" ] && [ -n "$b" ] && [ "$b" -gt "$w" ] && above=yes && break
    sleep 0.1
done
[ -n "$above" ] || fail "the box is below the main window (stacking: $(stacking | tr '\n' ' '))"
echo "PASS: the error box opens above the on-top main window"
