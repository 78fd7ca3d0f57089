#!/usr/bin/env bash
# A click on "Free Now!", by the user or through the bus's FreeNow, announces its record: the
# Reclaimed signal with the target asked for, and FreeNow replies with the same report line.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
. "$(dirname "$0")/lib_bus.sh"
start_x
fresh_config
store_settings '[Settings]\nTarget_Free_RAM1=64\nTarget_Free_RAM2=5\n'
start_app
wait_until 10 bus_is AvailableKiB '^[1-9][0-9]*$' || fail "no figures on the bus"
monitor=$TMP_HOME/monitor
gdbus monitor --session -d "$BUS_NAME" >"$monitor" 2>&1 &
MON_PID=$!
wait_until 5 monitor_ready "$monitor" || fail "gdbus monitor did not start: $(cat "$monitor")"
asked="'askedBytes': <int64 $((645 * 1048576 / 10))>"

reply=$(timeout 60 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.FreeNow") ||
    fail "FreeNow failed: $reply"
[[ "$reply" =~ ^\(\'freed\ [0-9]+\.[0-9]\ GB\ in ]] || fail "FreeNow replied '$reply', not a report line"
wait_until 5 bash -c "[ \$(grep -a Reclaimed '$monitor' | grep -c -- \"$asked\") -ge 1 ]" ||
    fail "no Reclaimed signal for FreeNow: $(grep -a Reclaimed "$monitor")"
grep -a Reclaimed "$monitor" | grep -qF "${reply:2:30}" || fail "the signal's line is not the reply's"

# The user's click (Free Now! at 16,192, 80 x 20).
xdotool mousemove --window "$win" 50 202 click 1
wait_until 5 bash -c "[ \$(grep -a Reclaimed '$monitor' | grep -c -- \"$asked\") -ge 2 ]" ||
    fail "no Reclaimed signal for a click: $(grep -a Reclaimed "$monitor")"
kill "$MON_PID"
close_app "after the clicks"
echo "PASS: clicks announce their record on the bus, and FreeNow replies with its line"
