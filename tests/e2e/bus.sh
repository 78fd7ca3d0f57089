#!/usr/bin/env bash
# The program on a private session bus: a second start raises the first and exits 0, leaving one
# program; FreeNow commits and gives back the target like a click; an impossible target gets an
# error reply while the program shows its box; FreeNowAmount reclaims an amount of its own,
# leaving the window's amounts alone, and the Reclaimed signal carries its figures; the
# properties follow the window, and changes are announced. Without a bus, every start runs alone.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
. "$(dirname "$0")/lib_bus.sh"
start_x
fresh_config
store_settings '[Settings]\nTarget_Free_RAM1=256\nTarget_Free_RAM2=0\nAuto Recover Timer=7\n'

start_app
app=$APP_PID
wait_until 10 bus_is AvailableKiB '^[1-9][0-9]*$' || fail "no figures on the bus: $(bus_get AvailableKiB)"

# The properties are what the window shows: the icon name's figures (minimised, where it follows
# every tick), the amounts' captions.
xdotool windowminimize "$win"
wait_until 10 eval 'xprop -id "$win" WM_NAME | grep -q "KB Free"' || fail "the window did not minimise"
icon=$(xprop -id "$win" _NET_WM_ICON_NAME | sed 's/.*= "\(.*\)"/\1/')
kib=$(bus_get AvailableKiB)
pct=$(bus_get Percent)
icon2=$(xprop -id "$win" _NET_WM_ICON_NAME | sed 's/.*= "\(.*\)"/\1/')
[ "$icon" = "${pct}% - ${kib}KB Free" ] || [ "$icon2" = "${pct}% - ${kib}KB Free" ] ||
    fail "properties $pct% $kib KiB, icon name '$icon' / '$icon2'"
wmctrl -i -a "$win"
wait_until 10 eval 'xprop -id "$win" WM_NAME | grep -q "Velto Quorvin3x 1.0"' || fail "the window was not restored"
[ "$(bus_get TargetFreeRam)" = "256.0" ] || fail "TargetFreeRam: $(bus_get TargetFreeRam)"
[ "$(bus_get AutoRecoverTimer)" = "7" ] || fail "AutoRecoverTimer: $(bus_get AutoRecoverTimer)"
total=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
[ "$(bus_get TotalKiB)" = "$total" ] || fail "TotalKiB $(bus_get TotalKiB), MemTotal $total"
gdbus introspect --session -d "$BUS_NAME" -o "$BUS_PATH" | grep -q 'readonly s AutoRecoverLevel' ||
    fail "the interface is not introspectable"

# A change the window makes is announced, with only what changed. The timer's spin button (up
# half at 160,88 15x15) raises the timer caption to 8.
monitor=$TMP_HOME/monitor
gdbus monitor --session -d "$BUS_NAME" >"$monitor" 2>&1 &
MON_PID=$!
wait_until 5 monitor_ready "$monitor" || fail "gdbus monitor did not start: $(cat "$monitor")"
xdotool mousemove --window "$win" 167 91 click 1
wait_until 5 grep -aq "AutoRecoverTimer.*<'8'>" "$monitor" || fail "no PropertiesChanged for the timer: $(cat "$monitor")"
grep -a "AutoRecoverTimer" "$monitor" | grep -q TargetFreeRam && fail "unchanged values announced too"

# A second start brings the minimised window back and ends with exit code 0.
xdotool windowminimize "$win"
wait_until 5 bash -c "xprop -id $win WM_STATE | grep -q Iconic" || fail "window did not minimise"
timeout 20 "$QUORVIN"
rc=$?
[ "$rc" -eq 0 ] || fail "second start: exit code $rc"
wait_until 5 bash -c "xprop -id $win WM_STATE | grep -q Normal" || fail "second start did not restore the window"
kill -0 "$app" 2>/dev/null || fail "the first program ended"
[ "$(xdotool search --name '^Velto Quorvin3x 1.0$' | wc -l)" -eq 1 ] || fail "more than one window"

# FreeNow is a click: the program commits the target and gives it back.
wait_until 25 hwm_steady "$app" || fail "the program's peak size kept rising"
rss0=$(kb "$app" VmRSS)
hwm0=$(kb "$app" VmHWM)
reply=$(timeout 60 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.FreeNow") ||
    fail "FreeNow failed: $reply"
hwm1=$(kb "$app" VmHWM)
rss1=$(kb "$app" VmRSS)
[ $((hwm1 - hwm0)) -ge $((250 * 1024)) ] || fail "FreeNow: peak grew by $((hwm1 - hwm0)) KiB only"
[ $((rss1 - rss0)) -lt $((16 * 1024)) ] || fail "FreeNow: resident size stayed $((rss1 - rss0)) KiB higher"

# An amount of its own: reclaimed and announced, the window's amounts untouched. The signal's
# figures agree with the kernel's summary read around the call.
seen=$(wc -l <"$monitor")
avail0=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
reply=$(timeout 60 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.FreeNowAmount" 128.5) ||
    fail "FreeNowAmount failed: $reply"
avail1=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
[[ "$reply" =~ ^\(\'freed\ [0-9]+\.[0-9]\ GB\ in\ [0-9]+\.[0-9]{2}\ s:\ available ]] || fail "FreeNowAmount reply: $reply"
new_signals() { tail -n +$((seen + 1)) "$monitor" | grep -a Reclaimed; }
signal=$(wait_until 5 new_signals) || fail "no Reclaimed signal"
[[ "$signal" == *"'askedBytes': <int64 $((1285 * 1048576 / 10))>"* ]] || fail "Reclaimed asked: $signal"
[[ "$signal" == *"${reply:2:40}"* ]] || fail "the signal's line is not the reply's: $signal"
before=$(sed -n "s/.*'availableBeforeKiB': <int64 \([0-9]*\)>.*/\1/p" <<<"$signal")
after=$(sed -n "s/.*'availableAfterKiB': <int64 \([0-9]*\)>.*/\1/p" <<<"$signal")
slack=$((256 * 1024)) # other programs on the machine move the figure too
[ -n "$before" ] && [ $((before - avail0)) -lt $slack ] && [ $((avail0 - before)) -lt $slack ] ||
    fail "available before $before KiB, /proc/meminfo $avail0 KiB"
[ -n "$after" ] && [ $((after - avail1)) -lt $slack ] && [ $((avail1 - after)) -lt $slack ] ||
    fail "available after $after KiB, /proc/meminfo $avail1 KiB"
[ "$(bus_get TargetFreeRam)" = "256.0" ] || fail "FreeNowAmount changed the target"
reply=$(gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.FreeNowAmount" 1.55 2>&1) &&
    fail "a malformed amount was taken: $reply"
[[ "$reply" == *InvalidArgs* ]] || fail "malformed amount: $reply"
kill "$MON_PID"
close_app "after the calls"

# An impossible target: an error reply with the message, and the program's own box.
total_mb=$((total / 1024))
printf '[Settings]\nTarget_Free_RAM1=%d\nTarget_Free_RAM2=0\n' $((total_mb * 2)) >"$ini"
start_app
# The box's caption is the title, which shows the figures from the first tick on.
wait_until 10 bus_is AvailableKiB '^[1-9][0-9]*$' || fail "no figures on the bus"
hwm0=$(kb "$APP_PID" VmHWM)
reply=$(timeout 20 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.FreeNow" 2>&1)
rc=$?
[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "FreeNow of an impossible target: exit code $rc, $reply"
[[ "$reply" == *"$BUS_IFACE.Error.Failed"*"Out of system resources"* ]] || fail "error reply: $reply"
box=$(wait_until 5 xdotool search --onlyvisible --name 'KB Free$') || fail "no error box in the program"
hwm1=$(kb "$APP_PID" VmHWM)
[ $((hwm1 - hwm0)) -lt $((64 * 1024)) ] || fail "a refused run still committed $((hwm1 - hwm0)) KiB"
xdotool windowactivate --sync "$(head -n 1 <<<"$box")" key Return
wait_until 5 bash -c "! xdotool search --onlyvisible --name 'KB Free\$' >/dev/null" || fail "box did not close"
close_app "after the refused call"

# Without a session bus each start is a program of its own, as before, and says nothing about it.
printf '[Settings]\n' >"$ini"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$TMP_HOME/no-bus
"$QUORVIN" 2>"$TMP_HOME/err1" &
first=$!
"$QUORVIN" 2>"$TMP_HOME/err2" &
second=$!
wait_until 10 bash -c "[ \$(xdotool search --onlyvisible --name '^Velto Quorvin3x 1.0\$' | wc -l) -eq 2 ]" ||
    fail "without a bus, two starts did not make two windows"
for w in $(xdotool search --onlyvisible --name '^Velto Quorvin3x 1.0$'); do wm_close "$w"; done
wait_exit "$first" 20 || fail "first program without a bus: exit code $?"
wait_exit "$second" 20 || fail "second program without a bus: exit code $?"
grep -iv 'XDG_RUNTIME_DIR' "$TMP_HOME/err1" "$TMP_HOME/err2" | grep -iq 'bus\|quorvin' &&
    fail "a message about the bus: $(cat "$TMP_HOME/err1" "$TMP_HOME/err2")"
echo "PASS: one program per session; FreeNow, FreeNowAmount, Show, properties and signals on the bus"
