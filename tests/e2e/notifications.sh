#!/usr/bin/env bash
# "Report each reclaim" on a private session bus with a recording notification service: switched
# on, a click of Free Now! sends exactly one notification telling what the reclaim did; while the
# level trigger reclaims every second, at most one arrives in any ten seconds, each replacing the
# bubble before and adding up the reclaims in between, while a click amid them is told at once;
# switched off, none is ever sent and the settings file holds the ten entries of the Settings
# section and nothing else.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
here=$(cd "$(dirname "$0")" && pwd)

need_tools dbus-daemon /usr/bin/python3
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null ||
    fail "python3-dbus and python3-gi are missing: run scripts/deps.sh --tests"

start_x
fresh_config

# The recording service on the test's private bus (start_x's). Both go when the test ends.
log=$TMP_HOME/notifications.log
: >"$log"
/usr/bin/python3 "$here/notify_server.py" "$log" "$TMP_HOME/server-ready" &
SERVER_PID=$!
cleanup() {
    [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null
    cleanup_x
}
trap cleanup EXIT
wait_until 10 test -e "$TMP_HOME/server-ready" || fail "the notification server did not start"

mkdir -p "$XDG_CONFIG_HOME/velto-quorvin"
ini=$XDG_CONFIG_HOME/velto-quorvin/quorvin.ini
count() { wc -l <"$log"; }
field() { /usr/bin/python3 -c 'import json,sys; print(json.loads(sys.stdin.readlines()[int(sys.argv[1])])[sys.argv[2]])' "$1" "$2" <"$log"; }
click_free_now() { xdotool mousemove --window "$win" 50 202 click 1; }

# 1. Switched on, one click: one notification, once the memory is back.
printf '[Settings]\nTarget_Free_RAM1=64\nTarget_Free_RAM2=0\n[Extras]\nReport each reclaim=1\n' >"$ini"
start_app
click_free_now
sent() { [ "$(count)" -ge "$1" ]; }
wait_until 5 sent 1 || fail "a click sent no notification"
# The pause is the test: a second notification for the same click would come within it.
sleep 2
[ "$(count)" -eq 1 ] || fail "one click sent $(count) notifications: $(cat "$log")"
[ "$(field 0 app_name)" = "Velto Quorvin" ] || fail "app name $(field 0 app_name)"
[ "$(field 0 app_icon)" = "velto-quorvin" ] || fail "icon $(field 0 app_icon)"
[ "$(field 0 desktop_entry)" = "velto-quorvin" ] || fail "desktop entry hint $(field 0 desktop_entry)"
summary=$(field 0 summary)
body=$(field 0 body)
[[ "$summary" =~ ^Freed\ [0-9]+\.[0-9]\ GB\ \(click\)(:\ it\ was\ free\ already)?$ ]] || fail "summary: $summary"
re='^freed [0-9]+\.[0-9] GB in [0-9]+\.[0-9]{2} s: available [0-9]+\.[0-9] -> [0-9]+\.[0-9] GB, free [0-9]+\.[0-9] -> [0-9]+\.[0-9] GB, swap [0-9]+\.[0-9] -> [0-9]+\.[0-9] GB(; nothing had to be dropped: the [0-9]+\.[0-9] MB asked for were free already)?(; pressure some [0-9]+\.[0-9]{2}% full [0-9]+\.[0-9]{2}%)?$'
[[ "$body" =~ $re ]] || fail "body: $body"
echo "a click: \"$summary\" / \"$body\""
close_app "one click"

# 2. The level trigger reclaims every second: at most one notification in any ten seconds.
: >"$log"
total_mb=$(awk '/^MemTotal:/ {print int($2 / 1024)}' /proc/meminfo)
printf '[Settings]\nTarget_Free_RAM1=16\nTarget_Free_RAM2=0\nAuto Recover Level1=%d\nAuto Recover Level2=0\n[Extras]\nReport each reclaim=1\n' \
    $((total_mb * 2)) >"$ini"
start_app
# The span is the test: reclaims every second for 23.5 s, during which at most three ten-second
# windows can each bring one notification.
sleep 23.5
close_app "level trigger"
n=$(count)
[ "$n" -ge 2 ] && [ "$n" -le 3 ] || fail "$n notifications in 23.5 s of reclaims every second: $(cat "$log")"
first_id=$(field 0 id)
for i in $(seq 1 $((n - 1))); do
    gap=$(/usr/bin/python3 -c 'import json,sys; l=[json.loads(x) for x in open(sys.argv[1])]; print(int((l[int(sys.argv[2])]["time"]-l[int(sys.argv[2])-1]["time"])*1000))' "$log" "$i")
    [ "$gap" -ge 9500 ] || fail "notifications $((i - 1)) and $i only $gap ms apart"
    [ "$(field "$i" replaces_id)" = "$first_id" ] || fail "notification $i did not replace the bubble"
    [[ "$(field "$i" summary)" =~ ^Freed\ [0-9]+\.[0-9]\ GB\ in\ ([0-9]+)\ reclaims\ \(level\)(:\ it\ was\ free\ already)?$ ]] ||
        fail "summary $i: $(field "$i" summary)"
    [ "${BASH_REMATCH[1]}" -ge 5 ] || fail "notification $i adds up only ${BASH_REMATCH[1]} reclaims"
done
echo "level trigger: $n notifications in 23.5 s; the second: \"$(field 1 summary)\" / \"$(field 1 body)\""

# 3. A click while the level trigger reclaims every second: told at once, on its own, not held
# back by the automatic ones' ten seconds.
: >"$log"
start_app
wait_until 5 sent 1 || fail "the level trigger's first reclaim sent no notification"
click_free_now
clicked=$(date +%s%3N)
wait_until 30 sent 2 || fail "the click sent no notification: $(cat "$log")"
told=$(($(date +%s%3N) - clicked))
[[ "$(field 1 summary)" =~ ^Freed\ [0-9]+\.[0-9]\ GB\ \(click\)(:\ it\ was\ free\ already)?$ ]] ||
    fail "the click's report was added to the automatic ones: $(field 1 summary)"
# Held back, it would have come ten seconds after the automatic one at the earliest.
gap=$(/usr/bin/python3 -c 'import json,sys; l=[json.loads(x) for x in open(sys.argv[1])]; print(int((l[1]["time"]-l[0]["time"])*1000))' "$log")
[ "$gap" -lt 9500 ] || fail "the click's notification came $gap ms after the automatic one: held back"
echo "a click amid automatic reclaims: told after $told ms or less, $gap ms after the automatic one"
close_app "click amid automatic reclaims"

# 4. Switched off (the default): never a notification, and the file as it always was.
: >"$log"
rm -f "$ini"
start_app
close_app "first run"
sed -i "s/^Target_Free_RAM1=.*/Target_Free_RAM1=16/; s/^Auto Recover Level1=.*/Auto Recover Level1=$((total_mb * 2))/" "$ini"
start_app
click_free_now
# The pause is the test: a click and the level trigger's reclaims every second, none reported.
sleep 4
close_app "extras off"
[ "$(count)" -eq 0 ] || fail "with the extra off, notifications were sent: $(cat "$log")"
sections=$(grep -c '^\[' "$ini")
entries=$(grep -c '=' "$ini")
[ "$sections" -eq 1 ] && grep -qx '\[Settings\]' "$ini" && [ "$entries" -eq 10 ] ||
    fail "the settings file holds more than its ten entries: $(cat "$ini")"
echo "PASS: one notification for a click, at most one per ten seconds of automatic reclaims, none when off"
