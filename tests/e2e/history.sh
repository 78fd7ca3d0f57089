#!/usr/bin/env bash
# The memory history and the reclaim log on the real program: with "Keep a reclaim log" off no
# reclaim writes anything; with it on a bus reclaim and a click each append a line with their
# trigger, beside an earlier run's line, and so does --free-now run by itself; --history and --history --json print them; "History…"
# from the panel's menu opens the window with the graph and the summary a screen reader reads
# (checked over AT-SPI). Pictures at scale 1, at QT_SCALE_FACTOR=2 and in a dark palette go to
# $QUORVIN_BUILD_DIR/screenshots/ (history.png, history-scale2.png, history-dark.png), copied to
# docs/screenshots/ when QUORVIN_UPDATE_SCREENSHOTS=1.
QUORVIN=$1
here=$(dirname "$0")
. "$here/lib_x.sh"
. "$here/lib_settings.sh"
. "$here/lib_bus.sh"
need_tools import identify gdbus python3 qt6ct
out="${QUORVIN_BUILD_DIR:-$(dirname "$QUORVIN")}/screenshots"
mkdir -p "$out"
start_x 1920x1200x24
fresh_config
export XDG_STATE_HOME=$TMP_HOME/state
log=$XDG_STATE_HOME/velto-quorvin/reclaims.jsonl
target='[Settings]\nTarget_Free_RAM1=64\nTarget_Free_RAM2=5\n'

free_now_on_bus() {
    local reply
    reply=$(timeout 60 gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.FreeNow") ||
        fail "FreeNow failed: $reply"
}
lines_in_log() { [ -f "$log" ] && [ "$(wc -l <"$log")" -eq "$1" ]; }
# "History…", the third item of the panel's menu (a right click); tried again should a busy
# machine open the menu after the keys went out. Sets hist.
open_history() {
    local try
    for try in 1 2 3; do
        xdotool mousemove --window "$win" 200 150 click 3
        sleep 0.5
        xdotool key Down Down Down Down Return # Set amounts…, Report each reclaim, Keep a reclaim log, History…
        hist=$(wait_window "History - Velto Quorvin 3.x" 5) && return 0
        xdotool key Escape
    done
    return 1
}

# The extra off: reclaims write nothing, and --history says nothing.
store_settings "$target"
start_app
free_now_on_bus
xdotool mousemove --window "$win" 50 202 click 1
sleep 1
[ ! -e "$XDG_STATE_HOME" ] || fail "a reclaim wrote $(find "$XDG_STATE_HOME") with the log off"
close_app "with the log off"
[ -z "$("$QUORVIN" --history)" ] || fail "--history printed something with nothing logged"

# The extra on, with a line from an earlier run a minute ago.
store_settings "$target[Extras]\nKeep a reclaim log=1\n"
mkdir -p "${log%/*}"
earlier=$(date -d '-60 sec' --iso-8601=seconds)
printf '{"askedBytes":67633152,"line":"freed 0.1 GB in 0.20 s: available 3.0 -> 3.1 GB, free 0.5 -> 0.6 GB, swap 0.0 -> 0.0 GB","method":"ballast","time":"%s","trigger":"level"}\n' \
    "$earlier" >"$log"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
A11Y_PID=$!
trap 'kill "$A11Y_PID" 2>/dev/null; cleanup_x' EXIT
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_app
free_now_on_bus
wait_until 5 lines_in_log 2 || fail "a bus reclaim added no line: $(cat "$log")"
xdotool mousemove --window "$win" 50 202 click 1
wait_until 10 lines_in_log 3 || fail "a click added no line: $(cat "$log")"
triggers=$(sed -E 's/.*"trigger":"([^"]*)".*/\1/' "$log" | tr '\n' ' ')
[ "$triggers" = "level bus click " ] || fail "the log's triggers are '$triggers'"
grep -q '"time":"[0-9-]*T[0-9:]*[+-][0-9][0-9]:[0-9][0-9]"' "$log" || fail "no time with offset: $(cat "$log")"

history=$("$QUORVIN" --history) || fail "--history failed"
[ "$(printf '%s\n' "$history" | wc -l)" = 3 ] || fail "--history printed: $history"
printf '%s\n' "$history" | sed -n 2p | grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}  bus +freed ' ||
    fail "--history's second line: $history"
[ "$(DISPLAY= "$QUORVIN" --history --json)" = "$(cat "$log")" ] || fail "--history --json is not the log"

# "History…" from the panel's menu.
sleep 8 # some ticks to draw
open_history || fail "the history window did not open"
sleep 1.5
import -window "$hist" "$out/history.png" || fail "no picture of the history window"
# What a screen reader meets: a frame, a chart whose description is the summary, the readout,
# and the list of the reclaims shown as a table the keyboard walks. The tree goes to the log.
summary=$(/usr/bin/python3 - <<'PY'
import sys, time, pyatspi
def walk(node, depth=0):
    for child in node:
        if child is None:
            continue
        yield child, depth
        yield from walk(child, depth + 1)
def fail(why):
    print(why, file=sys.stderr)
    sys.exit(1)
window = None
for _ in range(100):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name and "quorvin" in app.name.lower():
            for child in app:
                if child is not None and child.name == "History - Velto Quorvin 3.x":
                    window = child
    if window is not None:
        break
    time.sleep(0.1)
if window is None:
    fail("no history window over AT-SPI")
print(f"{window.getRoleName()} {window.name!r}", file=sys.stderr)
nodes = list(walk(window))
for node, depth in nodes:
    print(f"{'  ' * (depth + 1)}{node.getRoleName()} {node.name!r} {node.description!r}"[:160],
          file=sys.stderr)
if window.getRoleName() != "frame":
    fail(f"the window's role is {window.getRoleName()}")
charts = [n for n, _ in nodes if n.name == "Memory graph"]
if len(charts) != 1 or charts[0].getRoleName() != "chart":
    fail("no chart named Memory graph")
lists = [n for n, _ in nodes if n.name == "Reclaims shown"]
if len(lists) != 1 or lists[0].getRoleName() != "table":
    fail("no table of the reclaims shown")
table = lists[0].queryTable()
if table.nRows != 3:
    fail(f"the table has {table.nRows} rows")
if not any(n.name.startswith("Point at the graph") for n, _ in nodes):
    fail("no readout")
print(charts[0].description)
PY
) || fail "the history window over AT-SPI"
[[ "$summary" =~ ^Over\ the\ last\ (minute|[0-9]+\ minutes):\ available\ memory\ [0-9.]+(\ to\ [0-9.]+)?\ GiB(\ \(measured\ since\ [0-9:]+\))?\;\ 3\ reclaims$ ]] ||
    fail "the summary reads '$summary'"
close_app "with the history open"

# --free-now with no program running reclaims by itself and logs it as the command line's, the
# line it prints (pressure figures and all) as the log's line.
printed=$("$QUORVIN" --free-now=1) || fail "--free-now by itself failed"
tail -n 1 "$log" | grep -q '"trigger":"command-line"' || fail "no command-line line: $(tail -n 1 "$log")"
logged=$(tail -n 1 "$log" | python3 -c 'import json, sys; print(json.loads(sys.stdin.read())["line"])')
[ "$logged" = "$printed" ] || fail "--free-now printed '$printed' but logged '$logged'"
# A log that cannot be written: said with its path and why, and the status is 1.
mv "$log" "$log.kept"
ln -s "$log.kept" "$log"
status=0
errors=$("$QUORVIN" --free-now=1 2>&1 >/dev/null) || status=$?
[ "$status" = 1 ] || fail "--free-now with a link for its log ended with $status"
[ "$errors" = "quorvin: the reclaim log could not be written: $log: it is a symbolic link" ] ||
    fail "--free-now with a link for its log said '$errors'"
rm "$log"
mv "$log.kept" "$log"

# At scale 2 the window is twice the size; a dark palette from the desktop's settings.
shoot() { # picture env...
    local picture=$1
    shift
    env "$@" "$QUORVIN" &
    APP_PID=$!
    win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear ($picture)"
    wait_until 10 shows_figure "$win" || fail "no figure ($picture)"
    gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m "$BUS_IFACE.Show" >/dev/null
    sleep 3
    open_history || fail "no history window ($picture)"
    sleep 1.5
    import -window "$hist" "$out/$picture" || fail "no picture $picture"
    close_app "$picture"
}
shoot history-scale2.png QT_SCALE_FACTOR=2
size1=$(identify -format '%wx%h' "$out/history.png")
size2=$(identify -format '%wx%h' "$out/history-scale2.png")
[ "$size2" = "$((${size1%x*} * 2))x$((${size1#*x} * 2))" ] || fail "at scale 2 the window is $size2, at 1 $size1"
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
printf '[Appearance]\ncustom_palette=true\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\nstyle=Fusion\n' \
    >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
shoot history-dark.png QT_QPA_PLATFORMTHEME=qt6ct

if [ "${QUORVIN_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${QUORVIN_SOURCE_DIR:-}" ]; then
    cp "$out/history.png" "$out/history-scale2.png" "$out/history-dark.png" "$QUORVIN_SOURCE_DIR/docs/screenshots/"
fi
echo "PASS: nothing logged with the extra off; bus and click logged with their triggers; --history; the window from the menu with its summary"
