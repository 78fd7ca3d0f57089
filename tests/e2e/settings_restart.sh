#!/usr/bin/env bash
# The real program keeps its settings over a restart: amounts stored in the settings file come
# back and are edited by the spin buttons, the window returns to exactly the place it was moved
# to (its outer top-left corner, frame included), and a run that changes nothing leaves the file
# as it was.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
start_x 1024x768x24
fresh_config

# Outer top-left corner of a client window: its absolute place less its place inside the frame.
outer_corner() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {ax = $NF} /Absolute upper-left Y/ {ay = $NF}
        /Relative upper-left X/ {rx = $NF} /Relative upper-left Y/ {ry = $NF}
        END {print ax - rx, ay - ry}'
}

entry() { sed -n "s/^$1 *= *//p" "$ini" | tr -d '\r'; }
at_corner() { [ "$(outer_corner "$1")" = "$2" ]; }

find_settings_file

cat >"$ini" <<'INI'
[Settings]
Target_Free_RAM1=5
Target_Free_RAM2=3
Auto Recover Level1=2
Auto Recover Level2=0
Auto Recover Timer=7
Run at windows Startup=0
Always on Top=0
Start Minimized=0
Top=100
Left=150
INI

start_app
[ "$(outer_corner "$win")" = "150 100" ] || fail "stored place not applied: $(outer_corner "$win")"
# The target's up half and the timer's down half (client coordinates of the spin buttons).
xdotool mousemove --window "$win" 167 27 click 1
xdotool mousemove --window "$win" 167 99 click 1
wmctrl -i -r "$win" -e 0,300,200,-1,-1
wait_until 3 at_corner "$win" "300 200"
moved=$(outer_corner "$win")
[ "$moved" = "300 200" ] || fail "window did not move: $moved"
close_app "run with clicks"

[ "$(entry Target_Free_RAM1)" = 5 ] || fail "Target_Free_RAM1 = $(entry Target_Free_RAM1)"
[ "$(entry Target_Free_RAM2)" = 4 ] || fail "Target_Free_RAM2 = $(entry Target_Free_RAM2)"
[ "$(entry 'Auto Recover Level1')" = 2 ] || fail "Auto Recover Level1 changed"
[ "$(entry 'Auto Recover Timer')" = 6 ] || fail "Auto Recover Timer = $(entry 'Auto Recover Timer')"
[ "$(entry Top)" = 200 ] && [ "$(entry Left)" = 300 ] ||
    fail "stored place $(entry Left) $(entry Top), moved to $moved"
cp "$ini" "$TMP_HOME/after-first.ini"

# Restarted and closed without a change: same place to the pixel, same file.
start_app
again=$(outer_corner "$win")
[ "$again" = "$moved" ] || fail "restart moved the window from $moved to $again"
close_app "unchanged run"
cmp -s "$ini" "$TMP_HOME/after-first.ini" || {
    diff "$TMP_HOME/after-first.ini" "$ini" >&2
    fail "a run without changes changed the settings file"
}

# "Always on Top" stored on: applied while the settings load, before the window is first shown,
# without moving it.
sed -i 's/^Always on Top *=.*/Always on Top=1/' "$ini"
start_app
on_top=$(outer_corner "$win")
above=$(xprop -id "$win" _NET_WM_STATE)
[ "$on_top" = "$moved" ] || fail "stay-on-top start moved the window from $moved to $on_top"
[[ "$above" == *_NET_WM_STATE_ABOVE* ]] || fail "not above other windows: $above"
# Unticked by the user: the window is made anew (a new id), in the same place.
old_win=$win
# Sets win when a window with the caption other than the old one is shown and framed.
new_window() {
    win=$(find_window "Velto Quorvin3x 1.0") && [ "$win" != "$old_win" ] && framed "$win"
}
xdotool mousemove --window "$win" 30 152 click 1
wait_until 10 new_window || fail "unticking Always on Top did not make the window anew"
wait_until 3 at_corner "$win" "$moved" || fail "unticking moved the window to $(outer_corner "$win")"
[[ "$(xprop -id "$win" _NET_WM_STATE)" != *ABOVE* ]] || fail "still above other windows"
# Raising the level saves and reloads the settings, placing the shown window again: in place.
# Each raise saves the level as it stood before it, so the second one's save shows in the file
# (0.1) and its reload follows at once. A move would come within moments, so the place is
# checked over a short while after it.
saved_raise() { [ "$(entry 'Auto Recover Level2')" = 1 ]; }
xdotool mousemove --window "$win" 167 59 click 1 click 1
wait_until 5 saved_raise || fail "the second raise saved $(entry 'Auto Recover Level2'), not 1"
for _ in 1 2 3; do
    sleep 0.1
    at_corner "$win" "$moved" || fail "raising the level moved the window to $(outer_corner "$win")"
done
close_app "stay-on-top run"
[ "$(entry 'Auto Recover Level2')" = 2 ] || fail "level not raised twice: $(entry 'Auto Recover Level2')"
[ "$(entry 'Always on Top')" = 0 ] && [ "$(entry Top)" = 200 ] && [ "$(entry Left)" = 300 ] ||
    fail "stay-on-top run stored $(entry 'Always on Top') at $(entry Left) $(entry Top)"
echo "PASS: amounts and place kept over restarts; unchanged run leaves the file as it was"
