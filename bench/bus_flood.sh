#!/usr/bin/env bash
# What a flood of bus calls made while the window is held costs: with the X server stopped
# (which holds the window's thread), COUNT calls of FreeNowAmount with a text of 0.99 MiB each,
# asking no reply; then the X server resumes. For each count: the program's resident size idle,
# at its peak while held and once it answers again, and the time from the resume to the first
# answer to a property read. The reference is the same stall without a flood, in the same run.
#   bench/bus_flood.sh [build-dir] [counts...]      (default: build, 400 600)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
shift || true
counts=("${@:-400 600}")
read -r -a counts <<<"${counts[*]}"
QUORVIN=$build/quorvin
. "$here/../tests/e2e/lib_x.sh"
. "$here/../tests/e2e/lib_settings.sh"
. "$here/../tests/e2e/lib_bus.sh"
start_x
fresh_config
store_settings '[Settings]\n'
trap 'kill -CONT "$XVFB_PID" 2>/dev/null; cleanup_x' EXIT
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }
held() {
    ! timeout 5 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" --timeout 1 \
        -m org.freedesktop.DBus.Properties.Get "$BUS_IFACE" Percent >/dev/null 2>&1
}
answers_now() {
    timeout 3 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" --timeout 2 \
        -m org.freedesktop.DBus.Properties.Get "$BUS_IFACE" Percent >/dev/null 2>&1
}

printf '%-10s %10s %10s %12s %16s\n' calls "idle KiB" "peak KiB" "answer KiB" "answer after s"
for count in 0 "${counts[@]}"; do
    start_app
    wait_until 10 bus_answers || fail "no answer before the flood"
    wait_until 25 hwm_steady "$APP_PID" || fail "the peak size kept rising"
    idle=$(kb "$APP_PID" VmRSS)
    kill -STOP "$XVFB_PID"
    wait_until 20 held || fail "the window was not held"
    [ "$count" -gt 0 ] && { timeout 120 /usr/bin/python3 "$here/../tests/e2e/bus_peer.py" flood "$count" 1038090 >/dev/null ||
        fail "the flood of $count"; }
    sleep 2
    peak=$(kb "$APP_PID" VmHWM)
    kill -CONT "$XVFB_PID"
    resumed=$(now_us)
    if wait_until 60 answers_now; then
        after=$(awk -v d="$(($(now_us) - resumed))" 'BEGIN {printf "%.3f", d / 1e6}')
    else
        after="none in 60"
    fi
    printf '%-10s %10s %10s %12s %16s\n' "$([ "$count" -eq 0 ] && echo reference || echo "$count")" \
        "$idle" "$peak" "$(kb "$APP_PID" VmRSS)" "$after"
    kill -9 "$APP_PID"
    wait "$APP_PID" 2>/dev/null
    APP_PID=""
done
