#!/usr/bin/env bash
# quorvin --free-now[=MB]: with the program running, the running program reclaims (its own peak
# rises, the window's amounts stay) and the report line comes back on stdout; with none running,
# the command reclaims by itself, without a window, the target from the settings file or the one
# given. A refused amount is exit code 1 with "quorvin: Out of system resources" on stderr; a malformed
# one is exit code 2 having done nothing. Nothing stays held afterwards.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
. "$(dirname "$0")/lib_bus.sh"
start_x
fresh_config
store_settings '[Settings]\nTarget_Free_RAM1=192\nTarget_Free_RAM2=0\n'
total_mb=$(awk '/^MemTotal:/ {print int($2 / 1024)}' /proc/meminfo)
huge=$((total_mb * 2))
out=$TMP_HOME/out
err=$TMP_HOME/err
line='^freed [0-9]+\.[0-9] GB in [0-9]+\.[0-9]{2} s: available [0-9]+\.[0-9] -> [0-9]+\.[0-9] GB, free [0-9]+\.[0-9] -> [0-9]+\.[0-9] GB, swap [0-9]+\.[0-9] -> [0-9]+\.[0-9] GB(; nothing had to be dropped: the [0-9]+\.[0-9] MB asked for were free already)?(; pressure some [0-9]+\.[0-9]{2}% full [0-9]+\.[0-9]{2}%)?$'

# Runs the command line with the given arguments; sets rc and peak (its own peak resident KiB).
run() {
    timeout 120 /usr/bin/time -f '%M' -o "$TMP_HOME/peak" "$QUORVIN" "$@" >"$out" 2>"$err"
    rc=$?
    peak=$(tail -n 1 "$TMP_HOME/peak")
}
expect() { # exit code, what stdout must match (a regex; empty: nothing), the step
    [ "$rc" -eq "$1" ] || fail "$3: exit code $rc, not $1 ($(cat "$err"))"
    if [ -z "$2" ]; then
        [ ! -s "$out" ] || fail "$3: printed $(cat "$out")"
    else
        grep -Eq "$2" "$out" || fail "$3: printed '$(cat "$out")'"
    fi
}

# No program running: this process reclaims.
sum0=$(md5sum <"$ini")
run --free-now
expect 0 "$line" "stored target, no program"
[ "$peak" -ge $((190 * 1024)) ] || fail "the stored 192.0 MB peaked at $peak KiB only"
run --free-now=64.5
expect 0 "$line" "given amount, no program"
[ "$peak" -ge $((64 * 1024)) ] && [ "$peak" -lt $((150 * 1024)) ] ||
    fail "64.5 MB peaked at $peak KiB: not the given amount"
run --free-now=$huge
expect 1 "" "refused amount, no program"
[ "$(cat "$err")" = "quorvin: Out of system resources" ] || fail "refusal said: $(cat -A "$err")"
[ "$peak" -lt $((64 * 1024)) ] || fail "a refused run still committed ($peak KiB)"
run --free-now=6.25
expect 2 "" "malformed amount, no program"
grep -q '^Usage: quorvin' "$err" || fail "no usage message for a malformed amount"
[ "$peak" -lt $((64 * 1024)) ] || fail "a malformed amount still ran ($peak KiB)"
[ "$(md5sum <"$ini")" = "$sum0" ] || fail "the command changed the settings file"
xdotool search --name 'Velto Quorvin' >/dev/null 2>&1 && fail "a window opened without a program running"

# The program running: it reclaims, the command only asks.
start_app
wait_until 10 bus_is AvailableKiB '^[1-9][0-9]*$' || fail "no figures on the bus"
wait_until 25 hwm_steady "$APP_PID" || fail "the program's peak size kept rising"
hwm0=$(kb "$APP_PID" VmHWM)
rss0=$(kb "$APP_PID" VmRSS)
run --free-now=128
expect 0 "$line" "given amount, program running"
hwm1=$(kb "$APP_PID" VmHWM)
rss1=$(kb "$APP_PID" VmRSS)
[ $((hwm1 - hwm0)) -ge $((125 * 1024)) ] || fail "the program's peak grew by $((hwm1 - hwm0)) KiB only"
[ $((rss1 - rss0)) -lt $((16 * 1024)) ] || fail "the program still holds $((rss1 - rss0)) KiB"
[ "$peak" -lt $((64 * 1024)) ] || fail "the command reclaimed itself ($peak KiB) beside a running program"
[ "$(bus_get TargetFreeRam)" = "192.0" ] || fail "the amount changed the window's target"

run --free-now=12.34
expect 2 "" "malformed amount, program running"
hwm2=$(kb "$APP_PID" VmHWM)
[ $((hwm2 - hwm1)) -lt $((16 * 1024)) ] || fail "a malformed amount still ran"

run --free-now=$huge
expect 1 "" "refused amount, program running"
[ "$(cat "$err")" = "quorvin: Out of system resources" ] || fail "refusal said: $(cat -A "$err")"
# The program shows its box as for a click.
box=$(wait_until 5 xdotool search --onlyvisible --name 'KB Free$') || fail "no error box in the program"
xdotool windowactivate --sync "$(head -n 1 <<<"$box")" key Return
wait_until 5 bash -c "! xdotool search --onlyvisible --name 'KB Free\$' >/dev/null" || fail "box did not close"
hwm3=$(kb "$APP_PID" VmHWM)
[ $((hwm3 - hwm1)) -lt $((16 * 1024)) ] || fail "a refused amount still committed"
close_app "after --free-now"
echo "PASS: --free-now with and without a running program: exit codes 0, 1 and 2, nothing held"
