#!/usr/bin/env bash
# Without a display to open, a start ends with one line on stderr and exit code 1 (no abort, no
# core file); where a program already runs (on a display of its own), the start hands over to it
# and ends with exit code 0, as any second start.
QUORVIN=$1
here=$(dirname "$0")
. "$here/lib_x.sh"
. "$here/lib_bus.sh"
fresh_config
start_bus
trap cleanup_x EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
err=$TMP_HOME/err

timeout 20 "$QUORVIN" 2>"$err"
rc=$?
[ "$rc" -eq 1 ] || fail "no display, nothing running: exit code $rc"
[ "$(wc -l <"$err")" -eq 1 ] && grep -q '^quorvin: cannot open the display' "$err" ||
    fail "no display, nothing running, said: $(cat "$err")"

QT_QPA_PLATFORM=offscreen "$QUORVIN" 2>/dev/null &
APP_PID=$!
wait_until 10 bus_is AvailableKiB '^[1-9][0-9]*$' || fail "the first program is not on the bus"
timeout 20 "$QUORVIN" 2>"$err"
rc=$?
[ "$rc" -eq 0 ] || fail "no display, a program running: exit code $rc, $(cat "$err")"
kill -0 "$APP_PID" 2>/dev/null || fail "the running program ended"
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 20 || fail "SIGTERM: exit code $?"
APP_PID=""
echo "PASS: without a display a start hands over or ends with one line and exit code 1"
