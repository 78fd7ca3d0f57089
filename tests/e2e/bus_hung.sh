#!/usr/bin/env bash
# A session bus or a running program that does not answer never hangs a start: a bus that accepts
# the connection and never answers counts as none (each start runs on its own); none is started
# where the address is unset; a program that holds the name and does not answer is found out
# within seconds, --free-now fails and asks it nothing, a second start says so in a box; one that
# stops answering once asked is given up within seconds, one that goes on answering through a long
# reclaim is waited for; one that ends while it is asked is taken as gone, not hung; and a first program ended while a second
# start waits for it leaves the second one running.
QUORVIN=$1
here=$(dirname "$0")
. "$here/lib_x.sh"
. "$here/lib_settings.sh"
. "$here/lib_bus.sh"
start_x
fresh_config
store_settings '[Settings]\n'
real_bus=$DBUS_SESSION_BUS_ADDRESS
err=$TMP_HOME/err

# Runs the program with arguments $4... (stdout to $3, stderr to $err) and sets rc; fails the
# test where it took more than $2 seconds, naming what took longer ($1).
quick() {
    local what=$1 secs=$2 out=$3 start=$SECONDS
    shift 3
    timeout 60 "$QUORVIN" "$@" >"$out" 2>"$err"
    rc=$?
    [ "$rc" -ne 124 ] || fail "$what hung"
    [ $((SECONDS - start)) -le "$secs" ] || fail "$what took $((SECONDS - start)) s"
}

# A bus that accepts and never answers, of each kind of address: --free-now and the window run
# on their own.
/usr/bin/python3 "$here/bus_peer.py" hung-bus "$TMP_HOME/hung-bus" >"$TMP_HOME/hung.log" &
PEER_PID=$!
/usr/bin/python3 "$here/bus_peer.py" hung-tcp-bus >"$TMP_HOME/hung-tcp.log" &
TCP_PEER_PID=$!
trap 'kill $PEER_PID $TCP_PEER_PID 2>/dev/null; cleanup_x' EXIT
wait_until 10 grep -q listening "$TMP_HOME/hung.log" || fail "the hung bus did not start"
wait_until 10 grep -q listening "$TMP_HOME/hung-tcp.log" || fail "the hung TCP bus did not start"
port=$(awk '{print $2}' "$TMP_HOME/hung-tcp.log")
for address in "unix:path=$TMP_HOME/hung-bus" "tcp:host=127.0.0.1,port=$port"; do
    export DBUS_SESSION_BUS_ADDRESS=$address
    quick "--free-now on a hung bus at $address" 15 "$TMP_HOME/out" --free-now=1
    [ "$rc" -eq 0 ] || fail "--free-now on a hung bus at $address: exit code $rc, $(cat "$err")"
    grep -q '^freed ' "$TMP_HOME/out" || fail "--free-now on a hung bus at $address printed: $(cat "$TMP_HOME/out")"
    start_app
    close_app "on a hung bus at $address"
done
kill "$PEER_PID" "$TCP_PEER_PID"

# No address at all and a display named: nothing is started to serve as the session's bus.
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$TMP_HOME/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Buses that were there before (another session's on a display of the same number) do not count.
buses_before=" $(pgrep -x 'dbus-launch|dbus-daemon' | tr '\n' ' ') "
started_bus() {
    local p
    for p in $(pgrep -x 'dbus-launch|dbus-daemon'); do
        [ "$p" = "$BUS_PID" ] && continue
        case "$buses_before" in *" $p "*) continue ;; esac
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && return 0
    done
    return 1
}
quick "--free-now without a bus address" 15 /dev/null --free-now=1
[ "$rc" -eq 0 ] || fail "--free-now without a bus address: exit code $rc, $(cat "$err")"
started_bus && fail "--free-now started a session bus of its own"
start_app
close_app "without a bus address"
started_bus && fail "the program started a session bus of its own"
export DBUS_SESSION_BUS_ADDRESS=$real_bus

# A program that holds the name and never answers.
/usr/bin/python3 "$here/bus_peer.py" hung-owner >"$TMP_HOME/owner.log" 2>&1 &
PEER_PID=$!
wait_until 10 grep -q owned "$TMP_HOME/owner.log" || fail "the hung owner did not take the name: $(cat "$TMP_HOME/owner.log")"
quick "--free-now to a hung program" 15 /dev/null --free-now=1
[ "$rc" -eq 1 ] || fail "--free-now to a hung program: exit code $rc"
grep -q '^quorvin: the running program did not answer' "$err" || fail "--free-now to a hung program said: $(cat "$err")"
"$QUORVIN" 2>"$err" &
second=$!
box=$(wait_until 20 xdotool search --onlyvisible --pid "$second" 2>/dev/null) || fail "a second start told no box of the hung program"
xdotool search --onlyvisible --pid "$second" --name 'Velto Quorvin 3.x' >/dev/null || fail "the box is not the program's"
xdotool windowactivate --sync "$(head -n 1 <<<"$box")" key Return
wait_exit "$second" 10
rc=$?
[ "$rc" -eq 1 ] || fail "second start beside a hung program: exit code $rc"
grep -q 'does not answer' "$err" || fail "second start said on stderr: $(cat "$err")"
kill "$PEER_PID"
wait "$PEER_PID" 2>/dev/null

# The whole exchange is bounded by whether the program answers, not by how long its reclaim takes:
# one that goes on answering is waited for past the ping's 5 s and its line printed; one that stops
# answering once asked is given up within seconds (never the reply's 30 minutes).
for peer in "reclaims 8" stops-when-asked; do
    read -r -a argv <<<"$peer"
    /usr/bin/python3 "$here/bus_peer.py" "${argv[@]}" >"$TMP_HOME/peer.log" 2>&1 &
    PEER_PID=$!
    wait_until 10 grep -q owned "$TMP_HOME/peer.log" || fail "$peer: the peer did not take the name: $(cat "$TMP_HOME/peer.log")"
    start=$SECONDS
    quick "--free-now to a program that $peer" 30 "$TMP_HOME/out" --free-now=1
    grep -q '^asked' "$TMP_HOME/peer.log" || fail "$peer: the program was not asked"
    if [ "$peer" = stops-when-asked ]; then
        [ "$rc" -eq 1 ] || fail "$peer: exit code $rc"
        grep -q '^quorvin: the running program did not answer: it stopped answering' "$err" ||
            fail "$peer: --free-now said: $(cat "$err")"
    else
        [ "$rc" -eq 0 ] || fail "$peer: exit code $rc, $(cat "$err")"
        grep -q '^freed 0.0 GB in 8.00 s' "$TMP_HOME/out" || fail "$peer: printed $(cat "$TMP_HOME/out")"
        [ $((SECONDS - start)) -ge 7 ] || fail "$peer: --free-now did not wait for the reclaim's end"
    fi
    kill "$PEER_PID"
    wait "$PEER_PID" 2>/dev/null
done

# A program that ends while it is asked, without a reply, is gone and not hung: --free-now
# reclaims itself, and a second start runs the window.
ends_when_asked() {
    /usr/bin/python3 "$here/bus_peer.py" ends-when-asked >"$TMP_HOME/ends.log" 2>&1 &
    PEER_PID=$!
    wait_until 10 grep -q owned "$TMP_HOME/ends.log" || fail "the peer did not take the name: $(cat "$TMP_HOME/ends.log")"
}
ends_when_asked
quick "--free-now to a program that ends when asked" 15 "$TMP_HOME/out" --free-now=1
[ "$rc" -eq 0 ] || fail "--free-now to a program that ended when asked: exit code $rc, $(cat "$err")"
grep -q '^freed ' "$TMP_HOME/out" || fail "--free-now to a program that ended when asked printed: $(cat "$TMP_HOME/out")"
grep -q '^asked' "$TMP_HOME/ends.log" || fail "--free-now did not ask the peer: $(cat "$TMP_HOME/ends.log")"
wait "$PEER_PID" 2>/dev/null
ends_when_asked
start_app
grep -q '^asked' "$TMP_HOME/ends.log" || fail "the start did not ask the peer: $(cat "$TMP_HOME/ends.log")"
close_app "after a program that ended when asked"
wait "$PEER_PID" 2>/dev/null

# The first program is stopped while a second start asks it; it is then ended. The second start
# does not report a window shown by a program that was going: it runs one itself.
start_app
first=$APP_PID
kill -STOP "$first"
"$QUORVIN" 2>"$err" &
second=$!
sleep 1
kill -TERM "$first"
kill -CONT "$first"
wait_exit "$first" 20 || fail "the first program, ended: exit code $?"
APP_PID=$second
win=$(wait_window "Velto Quorvin3x 1.0" 20) || {
    gone "$second" && { wait "$second"; fail "the second start ended with exit code $? and nothing runs"; }
    fail "the second start shows no window; it said: $(cat "$err")"
}
kill -0 "$second" 2>/dev/null || fail "the second start ended"
wait_until 10 bus_is AvailableKiB '^[1-9][0-9]*$' || fail "the second start is not on the bus"
close_app "the second start"
echo "PASS: hung buses and programs are found out within seconds; nothing is autolaunched; a second start outlives an ended first"
