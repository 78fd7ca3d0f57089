#!/usr/bin/env bash
# The program on the bus against callers that do it wrong: FreeNow and Show with arguments they
# do not take are refused (InvalidArgs) and run nothing; a message larger than a connection takes
# costs the program its connection for a few seconds, not for good, and a program that took the
# name meanwhile has it only until it ends; Show and a second start map a window that was
# withdrawn (unmapped) from outside.
QUORVIN=$1
here=$(dirname "$0")
. "$here/lib_x.sh"
. "$here/lib_settings.sh"
. "$here/lib_bus.sh"
start_x
fresh_config
store_settings '[Settings]\nTarget_Free_RAM1=128\nTarget_Free_RAM2=0\n'
start_app
wait_until 10 bus_is AvailableKiB '^[1-9][0-9]*$' || fail "no figures on the bus"

# Arguments the method does not take: refused, and nothing is reclaimed.
wait_until 25 hwm_steady "$APP_PID" || fail "the program's peak size kept rising"
hwm0=$(kb "$APP_PID" VmHWM)
for call in "FreeNow 1" "FreeNow s" "Show 1"; do
    read -r -a argv <<<"$call"
    reply=$(timeout 20 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.${argv[0]}" "${argv[@]:1}" 2>&1) &&
        fail "'$call' was taken: $reply"
    [[ "$reply" == *InvalidArgs* ]] || fail "'$call': $reply"
done
hwm1=$(kb "$APP_PID" VmHWM)
[ $((hwm1 - hwm0)) -lt $((64 * 1024)) ] || fail "a refused FreeNow still committed $((hwm1 - hwm0)) KiB"

# A message over what a connection takes (libdbus ends the connection that receives it): within
# a few seconds the program is on the bus again, under its name, and answers.
out=$(timeout 60 /usr/bin/python3 "$here/bus_peer.py" big-call $((70 * 1024 * 1024)) 2>&1)
echo "big call: $out"
wait_until 15 bus_is AvailableKiB '^[1-9][0-9]*$' || fail "deaf on the bus after a large message"
reply=$(timeout 60 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.FreeNowAmount" 1) ||
    fail "FreeNowAmount after a large message: $reply"
[[ "$reply" == *freed* ]] || fail "FreeNowAmount after a large message: $reply"
# A second start finds it and hands over, as before.
timeout 30 "$QUORVIN"
rc=$?
[ "$rc" -eq 0 ] || fail "a second start after the reconnection: exit code $rc"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"

# Another program takes the name while this one is off the bus: this one queues for it when it
# is back, gets it when the other ends, and a second start then hands over to it.
/usr/bin/python3 "$here/bus_peer.py" take-over $((2 * 1024 * 1024)) >"$TMP_HOME/take.log" 2>&1 &
PEER_PID=$!
trap 'kill $PEER_PID 2>/dev/null; cleanup_x' EXIT
wait_until 30 grep -q '^owned' "$TMP_HOME/take.log" || fail "the peer did not take the name: $(cat "$TMP_HOME/take.log")"
dbus_ask() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "org.freedesktop.DBus.$1" "${@:2}" 2>/dev/null
}
# Succeeds once a connection of the program waits in the name's queue.
program_queued() {
    local name
    for name in $(dbus_ask ListQueuedOwners "$BUS_NAME" | grep -o "':[0-9.]*'" | tr -d "'"); do
        [[ "$(dbus_ask GetConnectionUnixProcessID "$name")" == "(uint32 $APP_PID,)" ]] && return 0
    done
    return 1
}
wait_until 20 program_queued || fail "back on the bus, the program does not queue for its name: $(dbus_ask ListQueuedOwners "$BUS_NAME")"
kill "$PEER_PID"
owner_is_program() {
    [[ "$(dbus_ask GetConnectionUnixProcessID "$BUS_NAME")" == "(uint32 $APP_PID,)" ]]
}
wait_until 10 owner_is_program || fail "the name did not come back to the program: $(dbus_ask GetNameOwner "$BUS_NAME")"
timeout 30 "$QUORVIN"
rc=$?
[ "$rc" -eq 0 ] || fail "a second start once the name came back: exit code $rc"
[ "$(xdotool search --onlyvisible --name '^Velto Quorvin3x 1.0$' | wc -l)" -eq 1 ] || fail "two windows"

# Withdrawn from outside, the window is mapped again by Show and by a second start.
mapped() { xwininfo -id "$win" | grep -q 'Map State: IsViewable'; }
for how in show start; do
    xdotool windowunmap "$win"
    wait_until 5 bash -c "! xwininfo -id $win | grep -q IsViewable" || fail "the window could not be unmapped"
    if [ "$how" = show ]; then
        gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.Show" >/dev/null || fail "Show failed"
    else
        timeout 30 "$QUORVIN" || fail "a second start: exit code $?"
    fi
    wait_until 5 mapped || fail "$how left the withdrawn window unmapped"
done
close_app "after the calls"
echo "PASS: wrong arguments refused; the bus survives a large message and the name comes back after a take-over; withdrawn windows are mapped again"
