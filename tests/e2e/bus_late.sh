#!/usr/bin/env bash
# A session bus that answers only after the start's check has given up (a bus slow at login):
# the window starts on its own, is on the bus once the bus answers (a later start then hands over
# to it instead of opening a second window), and the programs it starts (the help's browser)
# get the session's bus address, not what the program made of it for itself.
QUORVIN=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
. "$here/lib_x.sh"
. "$here/lib_settings.sh"
. "$here/lib_bus.sh"
start_x
fresh_config
store_settings '[Settings]\n'
real_socket=${DBUS_SESSION_BUS_ADDRESS#unix:path=}
real_socket=${real_socket%%,*}

# The help's browser: an opener that writes down the environment it was given.
mkdir -p "$TMP_HOME/bin" "$TMP_HOME/cwd"
cat >"$TMP_HOME/bin/xdg-open" <<SH
#!/bin/sh
env >"$TMP_HOME/opened"
echo "url=\$1" >>"$TMP_HOME/opened"
SH
chmod +x "$TMP_HOME/bin/xdg-open"
export PATH=$TMP_HOME/bin:$PATH
cat >"$TMP_HOME/cwd/qv3x.hlp" <<'HTML'
<html><head><title>Help with a link</title></head><body><p><a href="https://example.invalid/quorvin">a link</a></p></body></html>
HTML

/usr/bin/python3 "$here/bus_peer.py" slow-bus "$TMP_HOME/slow-bus" "$real_socket" 6 >"$TMP_HOME/slow.log" 2>&1 &
PEER_PID=$!
trap 'kill $PEER_PID 2>/dev/null; cleanup_x' EXIT
wait_until 10 grep -q listening "$TMP_HOME/slow.log" || fail "the slow bus did not start"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$TMP_HOME/slow-bus
cd "$TMP_HOME/cwd"
start_app

# Once the bus answers, the program is there, under its name (the only program that could
# answer; the bus sees the relay's process, not the program's).
wait_until 40 bus_answers || fail "the program never came on the bus that answered late"
timeout 30 "$QUORVIN"
rc=$?
[ "$rc" -eq 0 ] || fail "a later start: exit code $rc"
[ "$(xdotool search --onlyvisible --name '^Velto Quorvin3x 1.0$' | wc -l)" -eq 1 ] || fail "two windows"

# "&Help" (136,144, 80 x 20), then the link by the keyboard.
xdotool mousemove --window "$win" 176 154 click 1
viewer=$(wait_window "Help with a link" 10) || fail "Help opened no viewer"
xdotool windowactivate --sync "$viewer" key Tab key Return
wait_until 10 test -s "$TMP_HOME/opened" || fail "following the link started no browser"
grep -q '^url=https://example.invalid/quorvin$' "$TMP_HOME/opened" || fail "the browser got: $(grep '^url=' "$TMP_HOME/opened")"
got=$(grep '^DBUS_SESSION_BUS_ADDRESS=' "$TMP_HOME/opened")
[ "$got" = "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" ] ||
    fail "the browser was given '$got', not the session's DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
close_app "after the late bus"
echo "PASS: a bus that answers late is tried again; a later start hands over; started programs get the session's bus address"
