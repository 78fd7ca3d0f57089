#!/usr/bin/env bash
# What the open History window costs with a busy log, beside the same window over an empty log.
# One program reads a log of 3,600 reclaims in the last hour (one a second, as an Auto Recover
# Level above the available memory makes them, written by the program's own writer), the other
# none; both open "History…" side by side under one private X server with a window manager, each
# on a session bus of its own, and their CPU time is taken over the same seconds at each window
# size. Then a third program opens it over a 100 MB log (a copy put there by hand; the program's
# own rotation keeps the log near 2 MiB): how long "History…" takes to show the window, and the
# resident memory before, while and after it is open.
#   bench/history_cost.sh [build-dir] [seconds] [sizes]   (default: build, 30, "1260x980 720x400")
#   QUORVIN=path/to/quorvin measures another build of the program (the logs are still written
#   with build-dir's bench_history_log).
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
secs=${2:-30}
sizes=${3:-1260x980 720x400}
QUORVIN=${QUORVIN:-$build/quorvin}
. "$here/../tests/e2e/lib_x.sh"
need_tools xdotool dbus-daemon
start_x 2560x1200x24
fresh_config
kill "$BUS_PID" 2>/dev/null # each program gets a bus of its own below
BUS_PID=""

now_ms() { date +%s%3N; }
# CPU time in nanoseconds over all the process's threads, from the scheduler.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
rss_kb() { awk '$1 == "VmRSS:" {print $2}' "/proc/$1/status"; }
# The visible window of process $1 titled exactly $2.
pid_window() {
    local id
    id=$(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && echo "$id"
}

BUSES=""
PIDS=""
launch() { # name log-args... -> sets PID_<name>, WIN_<name>; the log is written first
    local name=$1 home=$TMP_HOME/$1 info pid win
    shift
    mkdir -p "$home/config/velto-quorvin" "$home/state"
    chmod 700 "$home"
    printf '[Extras]\nKeep a reclaim log=1\n' >"$home/config/velto-quorvin/quorvin.ini"
    if [ $# -gt 0 ]; then
        "$build/bench/bench_history_log" "$home/state/velto-quorvin" "$@" >/dev/null ||
            fail "$name: no log"
    fi
    info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus"
    BUSES="$BUSES ${info##*$'\n'}"
    DBUS_SESSION_BUS_ADDRESS=${info%%$'\n'*} HOME=$home XDG_CONFIG_HOME=$home/config \
        XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home "$QUORVIN" >"$home/out" 2>&1 &
    pid=$!
    PIDS="$PIDS $pid"
    wait_until 15 pid_window "$pid" "Velto Quorvin3x 1.0" >/dev/null || fail "$name: no window"
    win=$(pid_window "$pid" "Velto Quorvin3x 1.0")
    wait_until 10 shows_figure "$win" || fail "$name: no figure: $(cat "$home/out")"
    eval "PID_$name=$pid WIN_$name=$win"
}
# "History…", the third item of the panel's menu; sets HIST_<name> and OPEN_<name> (ms from
# the menu's Return to the window shown).
open_history() {
    local name=$1 pid win t0 try
    eval "pid=\$PID_$name win=\$WIN_$name"
    for try in 1 2 3; do
        xdotool mousemove --window "$win" 200 150 click 3
        sleep 0.5
        xdotool key Down Down Down
        t0=$(now_ms)
        xdotool key Return
        wait_until 20 pid_window "$pid" "History - Velto Quorvin 3.x" >/dev/null && break
        xdotool key Escape
    done
    eval "HIST_$name=$(pid_window "$pid" "History - Velto Quorvin 3.x") OPEN_$name=$(($(now_ms) - t0))"
    eval "[ -n \"\$HIST_$name\" ]" || fail "$name: the history window did not open"
}
finish() {
    local p
    for p in $PIDS $BUSES; do kill "$p" 2>/dev/null; done
    for p in $PIDS; do wait "$p" 2>/dev/null; done
    cleanup_x
}
trap finish EXIT

# Each opens its window before the next starts, so that the menu's click finds its own.
launch busy --count=3600
open_history busy
launch empty
open_history empty
echo "History window open for $secs s at each size under Xvfb + openbox (CPU time from the"
echo "scheduler, all threads); busy: 3,600 reclaims in the last hour, empty: no log"
for size in $sizes; do
    for name in busy empty; do
        eval "xdotool windowsize \"\$HIST_$name\" ${size%x*} ${size#*x}"
        eval "xdotool windowmove \"\$HIST_$name\" $([ $name = busy ] && echo 0 || echo 1280) 0"
    done
    sleep 3 # settle: the new size's first paints
    c0b=$(cpu_ns "$PID_busy")
    c0e=$(cpu_ns "$PID_empty")
    sleep "$secs"
    c1b=$(cpu_ns "$PID_busy")
    c1e=$(cpu_ns "$PID_empty")
    awk -v s="$secs" -v size="$size" -v b=$((c1b - c0b)) -v e=$((c1e - c0e)) \
        -v rb="$(rss_kb "$PID_busy")" -v re="$(rss_kb "$PID_empty")" 'BEGIN {
        printf "%-9s busy  cpu %7.3f s/30 s  %6.2f %% of a core   VmRSS %6d KiB\n", size, b / 1e9 * 30 / s, b / 1e7 / s, rb
        printf "%-9s empty cpu %7.3f s/30 s  %6.2f %% of a core   VmRSS %6d KiB\n", size, e / 1e9 * 30 / s, e / 1e7 / s, re
        if (size == "1260x980")
            printf "target at 1260x980: busy under 2 %% of a core: %s\n", (b / 1e7 / s < 2) ? "met" : "MISSED"
    }'
done
kill $PIDS 2>/dev/null

# A 100 MB log, every line of the last hour; the window over it, then closed.
launch copy --count=220000 --limit=200000000
rss_before=$(rss_kb "$PID_copy")
open_history copy
sleep 3
rss_open=$(rss_kb "$PID_copy")
c0=$(cpu_ns "$PID_copy")
sleep "$secs"
c1=$(cpu_ns "$PID_copy")
wm_close "$HIST_copy"
sleep 3
rss_closed=$(rss_kb "$PID_copy")
echo "a 100 MB log ($(du -m "$TMP_HOME/copy/state/velto-quorvin/reclaims.jsonl" | cut -f1) MB):"
echo "  History… to the window shown: $OPEN_copy ms (3,600 reclaims: $OPEN_busy ms, none: $OPEN_empty ms)"
awk -v s="$secs" -v c=$((c1 - c0)) 'BEGIN {
    printf "  open at its first size: cpu %.3f s/30 s, %.2f %% of a core\n", c / 1e9 * 30 / s, c / 1e7 / s }'
echo "  VmRSS before $rss_before KiB, open $rss_open KiB, closed $rss_closed KiB"
