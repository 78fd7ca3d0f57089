#!/usr/bin/env bash
# What it costs to keep the program running idle, beside a minimal Qt window with a label on a
# one-second timer: CPU seconds per minute, VmRSS, VmHWM, private memory and the time to the
# first mapped window. Both run side by side under one private X server with a window manager.
#   bench/idle_cost.sh [build-dir] [seconds] [figures]      (default: build, 60, real)
# The program's work follows the memory figures, which the reference never reads: it writes its
# icon name whenever the available KB change, and repaints a figure whenever its shown tenth of a
# MB or its percentage does. `figures` says where they come from: `real`, the machine's own
# /proc/meminfo, as busy or quiet as the machine is; or a /proc/meminfo of the benchmark's own
# (a private mount, so root or user namespaces): `still` never moves, `kb` moves by a few KB
# every second (an idle desktop: a new icon name every second, the shown figures still), `mb`
# by some 150 MB every second (a busy machine: everything the window shows, every second).
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
secs=${2:-60}
figures=${3:-real}
case $figures in
real | still | kb | mb) ;;
*) echo "figures: real, still, kb or mb, not $figures" >&2; exit 2 ;;
esac
if [ "$figures" != real ] && [ -z "${IDLE_COST_OWN_MEMINFO:-}" ]; then
    as_root=-m
    [ "$(id -u)" = 0 ] || as_root=-rm
    IDLE_COST_OWN_MEMINFO=1 exec unshare "$as_root" bash "$0" "$build" "$secs" "$figures"
fi
. "$here/../tests/e2e/lib_x.sh"
start_x
fresh_config
if [ "$figures" != real ]; then
    # The figures rewritten in place, in one write of the same length, every second.
    meminfo=$TMP_HOME/meminfo
    cp /proc/meminfo "$meminfo.first"
    cp "$meminfo.first" "$meminfo"
    mount --bind "$meminfo" /proc/meminfo || fail "no /proc/meminfo of our own"
    available=$(awk '/^MemAvailable:/ {print $2}' "$meminfo")
    (
        i=0
        while :; do
            case $figures in
            still) step=0 ;;
            kb) step=$(((i % 7) * 4)) ;;
            mb) step=$(((i % 5) * 150000)) ;;
            esac
            sed "s/^MemAvailable: *[0-9]* kB/$(printf 'MemAvailable:   %8d kB' $((available - step)))/" \
                "$meminfo.first" | dd of="$meminfo" conv=notrunc status=none
            i=$((i + 1))
            sleep 1
        done
    ) &
    FIGURES_PID=$!
    trap 'kill $FIGURES_PID 2>/dev/null; cleanup_x' EXIT
fi

now_ms() { date +%s%3N; }
# CPU time in nanoseconds over all the process's threads: the scheduler's own count, since the
# 10 ms clock ticks of /proc/PID/stat see only a handful of ticks in an idle minute.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
status_kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
private_kb() { awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' "/proc/$1/smaps_rollup"; }

launch() { # name binary -> sets PID_<name>, START_<name> (ms to first mapped window)
    local t0 pid win
    t0=$(now_ms)
    "$2" >/dev/null 2>&1 &
    pid=$!
    win=$(wait_window "$3" 15) || fail "$1: no window"
    eval "PID_$1=$pid START_$1=$(($(now_ms) - t0))"
}

launch quorvin "$build/quorvin" "Velto Quorvin3x 1.0"
launch reference "$build/bench/bench_reference_window" "Reference Window"
APP_PID="$PID_quorvin $PID_reference"
sleep 3 # settle: first paints, font caches
c0q=$(cpu_ns $PID_quorvin); c0r=$(cpu_ns $PID_reference)
sleep "$secs"
c1q=$(cpu_ns $PID_quorvin); c1r=$(cpu_ns $PID_reference)

report() { # name pid cpu0 cpu1 start
    local cpu_min
    cpu_min=$(awk -v a="$3" -v b="$4" -v s="$secs" 'BEGIN {printf "%.4f", (b - a) / 1e9 * 60 / s}')
    printf "%-10s cpu/idle-min %7s s   VmRSS %6d KiB   VmHWM %6d KiB   private %6d KiB   first window %5d ms\n" \
        "$1" "$cpu_min" "$(status_kb "$2" VmRSS)" "$(status_kb "$2" VmHWM)" "$(private_kb "$2")" "$5"
    eval "CPU_$1=$cpu_min RSS_$1=$(status_kb "$2" VmRSS) PRIV_$1=$(private_kb "$2")"
}
echo "idle for $secs s under Xvfb + openbox (CPU time from the scheduler, all threads), figures: $figures"
report quorvin $PID_quorvin "$c0q" "$c1q" "$START_quorvin"
report reference $PID_reference "$c0r" "$c1r" "$START_reference"

awk -v q="$CPU_quorvin" -v r="$CPU_reference" -v rq="$RSS_quorvin" -v rr="$RSS_reference" -v pq="$PRIV_quorvin" 'BEGIN {
    ok_cpu = (q <= 1.0 * r); ok_rss = (rq <= rr + 5120); ok_priv = (pq < 8192)
    printf "targets: cpu <= 1.0 x reference: %s; VmRSS <= reference + 5 MiB: %s; private < 8 MiB: %s\n",
        ok_cpu ? "met" : "MISSED", ok_rss ? "met" : "MISSED", ok_priv ? "met" : "MISSED"
}'
kill $PID_quorvin $PID_reference 2>/dev/null
APP_PID=""
