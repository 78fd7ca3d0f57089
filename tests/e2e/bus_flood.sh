#!/usr/bin/env bash
# Calls that pile up while the window is held (the X server stopped: any X stall holds the
# window's thread) are bounded where they wait: a flood of large calls asking no reply leaves the
# program's size near its idle figure, a call over the bound that asks for a reply is refused at
# once (LimitsExceeded) while the window is still held, and once the X server runs again the
# program answers within seconds and takes calls as before.
QUORVIN=$1
here=$(dirname "$0")
. "$here/lib_x.sh"
. "$here/lib_settings.sh"
. "$here/lib_bus.sh"
# Under AddressSanitizer freed memory is kept back on purpose (256 MiB by default), which would
# hide whether the program's own bound holds; a small quarantine leaves the rest of its checks.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=8"
start_x
fresh_config
store_settings '[Settings]\n'
start_app
wait_until 10 bus_answers || fail "the program does not answer"
wait_until 25 hwm_steady "$APP_PID" || fail "the program's peak size kept rising"
idle=$(kb "$APP_PID" VmRSS)
echo "idle: $idle KiB"

# Held: a read of a property gets no answer within a second.
kill -STOP "$XVFB_PID"
trap 'kill -CONT "$XVFB_PID" 2>/dev/null; cleanup_x' EXIT
held() {
    ! timeout 5 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" --timeout 1 \
        -m org.freedesktop.DBus.Properties.Get "$BUS_IFACE" Percent >/dev/null 2>&1
}
wait_until 20 held || fail "the window was not held by the stopped X server"

# 600 calls of 0.99 MiB each, no reply asked: about 600 MiB sent while the window is held.
sent=$(timeout 120 /usr/bin/python3 "$here/bus_peer.py" flood 600 1038090 2>&1) || fail "the flood: $sent"
# Calls that ask for a reply: those over the bound are refused while the window is still held.
calls=$(timeout 120 /usr/bin/python3 "$here/bus_peer.py" calls 200 60 2>&1)
echo "while held: $calls"
[[ "$calls" =~ ^answered\ 0\ refused\ ([0-9]+)\  ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] ||
    fail "calls over the bound were not refused while the window was held: $calls"
held_peak=$(kb "$APP_PID" VmHWM)
echo "peak while held: $held_peak KiB"
[ "$held_peak" -lt $((idle + 256 * 1024)) ] || fail "the flood took the program to $held_peak KiB (idle $idle KiB)"

kill -CONT "$XVFB_PID"
wait_until 30 bus_answers || fail "deaf on the bus after the flood"
reply=$(timeout 60 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.FreeNowAmount" 1) ||
    fail "FreeNowAmount after the flood: $reply"
[[ "$reply" == *freed* ]] || fail "FreeNowAmount after the flood: $reply"
after=$(kb "$APP_PID" VmRSS)
echo "after: $after KiB"
[ "$after" -lt $((idle + 64 * 1024)) ] || fail "the program kept $after KiB after the flood (idle $idle KiB)"
close_app "after the flood"
echo "PASS: a flood while the window is held stays bounded; calls over the bound are refused; the program answers again"
