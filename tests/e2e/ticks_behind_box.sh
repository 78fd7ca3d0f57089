#!/usr/bin/env bash
# A tick's error box does not stop the ticks: while it is open, the window's icon name and the
# figures on the bus follow the memory, and the ticks failing behind it open no second box. A
# timer caption that is not a number makes every tick raise the conversion error; 256 MiB put
# into /dev/shm while the box is open move the available figure even on a quiet machine.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_bus.sh"
need_tools gdbus import
start_x
fresh_config
mkdir -p "$XDG_CONFIG_HOME/velto-quorvin"
printf '[Settings]\nAuto Recover Timer=x\n' >"$XDG_CONFIG_HOME/velto-quorvin/quorvin.ini"
shm=/dev/shm/quorvin-ticks-$$
trap 'rm -f "$shm"; cleanup_x' EXIT

"$QUORVIN" &
APP_PID=$!
win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear"
box=$(wait_other_window 'KB Free$' "$win" 10) || fail "no error box appeared"

icon_name() { xprop -id "$win" _NET_WM_ICON_NAME 2>/dev/null | sed -n 's/.* = "\(.*\)"$/\1/p'; }
# Minimised (with its box), the window's icon name and its title follow every tick.
xdotool windowminimize "$win"
wait_until 10 eval 'xprop -id "$win" WM_NAME | grep -q "KB Free"' || fail "the window did not minimise"
kib_of() { sed -E 's/.* - ([0-9]+)KB Free$/\1/' <<<"$1"; }
# Succeeds once the icon name and the bus's AvailableKiB both show a figure other than $1. Other
# programs on the machine may move it either way meanwhile; the 256 MiB make sure it moves.
moved_from() {
    local now bus
    now=$(kib_of "$(icon_name)")
    bus=$(bus_get AvailableKiB)
    [[ "$now" =~ ^[0-9]+$ && "$bus" =~ ^[0-9]+$ ]] && [ "$now" != "$1" ] && [ "$bus" != "$1" ]
}

before=$(kib_of "$(icon_name)")
[[ "$before" =~ ^[0-9]+$ ]] || fail "no figure in the icon name: $(icon_name)"
head -c 256M /dev/zero >"$shm"
wait_until 10 moved_from "$before" ||
    fail "the figures stood still behind the box: $before KiB before, now '$(icon_name)', bus $(bus_get AvailableKiB)"
gone "$APP_PID" && fail "the program ended"
# Restored, with its box (the window manager minimised the two together).
wmctrl -i -a "$win"
wait_until 10 eval 'xprop -id "$win" WM_NAME | grep -q "Velto Quorvin3x 1.0"' || fail "the window was not restored"

# Seconds of failing ticks have gone by behind the box: still the one box.
sleep 2
boxes=$(xdotool search --onlyvisible --name 'KB Free$' 2>/dev/null | grep -vxc "$win")
[ "$boxes" = 1 ] || fail "$boxes boxes are open, not one"

if [ -n "${QUORVIN_BUILD_DIR:-}" ]; then
    mkdir -p "$QUORVIN_BUILD_DIR/screenshots"
    import -window root "$QUORVIN_BUILD_DIR/screenshots/ticks-behind-box.png"
fi

# Once the box is closed, the next failing tick opens a box again.
box_shown() { xdotool search --onlyvisible --name 'KB Free$' 2>/dev/null | grep -qx "$1"; }
wmctrl -i -c "$box"
wait_until 5 eval '! box_shown "$box"' || fail "the box did not close"
wait_other_window 'KB Free$' "$win" 5 >/dev/null || fail "no box after the first was closed"
echo "PASS: the ticks go on behind a tick's error box, which stays the only one"
