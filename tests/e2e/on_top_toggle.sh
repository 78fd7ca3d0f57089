#!/usr/bin/env bash
# Ticking "Always on Top" makes a new native window. The new window is the old one's equal: it
# carries the application title as its icon name at once (before a later tick writes a new
# figure), it advertises the same size hints, and a move from outside lands where it did before.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
start_x
fresh_config

# The client area's top-left on the screen, "x y".
client_pos() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             END { print x, y }'
}
# Asks for the window at $2,$3 from outside, as a pager or session restore does; waits until
# it has moved and prints its new client top-left.
move_from_outside() {
    local before now
    before=$(client_pos "$1")
    xdotool windowmove "$1" "$2" "$3"
    for _ in $(seq 50); do
        now=$(client_pos "$1")
        [ "$now" != "$before" ] && break
        sleep 0.1
    done
    echo "$now"
}
hints() { xprop -id "$1" WM_NORMAL_HINTS | grep -v 'location'; }
icon_name_ok() {
    [[ "$(xprop -id "$1" _NET_WM_ICON_NAME)" =~ \"[0-9]+%\ -\ [0-9]+KB\ Free\" ]] &&
        [[ "$(xprop -id "$1" WM_ICON_NAME)" =~ \"[0-9]+%\ -\ [0-9]+KB\ Free\" ]]
}

start_app
old=$win
hints_before=$(hints "$old")
first=$(move_from_outside "$old" 150 150)

# Right after a tick has written the title, so the next one is most of a second away.
for _ in $(seq 30); do icon_name_ok "$old" && break; sleep 0.1; done
icon_name_ok "$old" || fail "no icon name before the toggle"
name=$(xprop -id "$old" _NET_WM_ICON_NAME)
for _ in $(seq 30); do [ "$(xprop -id "$old" _NET_WM_ICON_NAME)" != "$name" ] && break; sleep 0.05; done

xdotool mousemove --window "$old" 24 152 click 1
new=$(wait_other_window '^Velto Quorvin3x 1.0$' "$old") || fail "no new window after ticking Always on Top"
icon_name_ok "$new" || fail "the new window has no icon name: $(xprop -id "$new" _NET_WM_ICON_NAME WM_ICON_NAME)"
xprop -id "$new" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the new window is not on top"

hints_after=$(hints "$new")
[ "$hints_after" = "$hints_before" ] ||
    fail "size hints changed: before [$hints_before] after [$hints_after]"
[ "$(client_pos "$new")" = "$first" ] || fail "the toggle moved the window: $first -> $(client_pos "$new")"
second=$(move_from_outside "$new" 200 200)
read -r x1 y1 <<<"$first"
read -r x2 y2 <<<"$second"
[ $((x2 - x1)) -eq 50 ] && [ $((y2 - y1)) -eq 50 ] ||
    fail "a move from outside lands differently after the toggle: 150,150 gave $first, 200,200 gave $second"
echo "PASS: after Always on Top the new window has the icon name, the same size hints and moves alike"
