# Shared helpers for the end-to-end tests: a private X server with a window manager and a private
# session bus, a private configuration folder, and waiting for the program's window.
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }

# Exit code of a case that truly cannot run on this machine (no root for a mount, no memory
# cgroup): CTest lists the test as skipped, never as passed.
SKIP_CODE=77
skip() { echo "SKIP: $*"; exit "$SKIP_CODE"; }

# Fails unless every command named is installed. The test command installs all the tools the
# tests use (scripts/deps.sh --tests), so a missing one is a missing install step.
need_tools() {
    local t
    for t in "$@"; do
        command -v "$t" >/dev/null || fail "$t is not installed (add its package to scripts/deps.sh TEST_PKGS)"
    done
}

# Starts Xvfb on a free display number and openbox on it; sets DISPLAY. Cleans up on exit.
start_x() {
    local size=${1:-1024x768x24} fifo n=""
    need_tools Xvfb openbox xprop xdotool wmctrl xwininfo dbus-daemon
    # Xvfb picks a free display itself and tells its number, so parallel runs never share one.
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    trap cleanup_x EXIT
    read -r -t 20 n <"$fifo" || true
    rm -f "$fifo"
    [ -n "$n" ] || fail "no X server could be started"
    export DISPLAY=:$n
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    wait_until 10 wm_running || fail "the window manager did not start"
    start_bus
}

# Succeeds once a window manager has announced itself on the root window.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# A session bus of the test's own, so that the program never meets the desktop's (where a running
# copy would take the test's start for a second one). Sets DBUS_SESSION_BUS_ADDRESS and BUS_PID.
start_bus() {
    local info
    info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus"
    export DBUS_SESSION_BUS_ADDRESS=${info%%$'\n'*}
    BUS_PID=${info##*$'\n'}
}

cleanup_x() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    [ -n "${BUS_PID:-}" ] && kill "$BUS_PID" 2>/dev/null
    [ -n "${TMP_HOME:-}" ] && rm -rf "$TMP_HOME"
    return 0
}

# A fresh configuration folder for the program.
fresh_config() {
    TMP_HOME=$(mktemp -d)
    export XDG_CONFIG_HOME="$TMP_HOME/config"
    export HOME="$TMP_HOME"
    mkdir -p "$XDG_CONFIG_HOME"
}

# How many times the seconds a wait names it allows: they are what a quick machine needs, and a
# loaded one with two cores (as CI may be, with the sanitizers and a virtual machine beside)
# needs more. A wait ends as soon as the thing happens, so this costs time only on a failure.
WAIT_PATIENCE=${QUORVIN_WAIT_PATIENCE:-3}

# Runs a command every tenth of a second until it succeeds; returns 1 once $1 whole seconds (times
# WAIT_PATIENCE) have gone by without. Tests wait for the thing itself this way, never for a fixed
# time: a loaded machine then only makes them slower, and a quick one never waits for nothing.
wait_until() {
    local _wait_end=$((${EPOCHREALTIME//[!0-9]/} + $1 * WAIT_PATIENCE * 1000000))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME//[!0-9]/}" -lt "$_wait_end" ] || return 1
        sleep 0.1
    done
}

# Prints the id of a visible window whose title is exactly $1; fails when there is none.
find_window() {
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && echo "$id"
}

# Waits up to $2 seconds (default 10) for a window whose title is exactly $1; prints its id.
wait_window() { wait_until "${2:-10}" find_window "$1"; }

# Succeeds once the window manager has put its frame round window $1.
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }

# Succeeds once the icon name of window $1 shows the free-memory figure: the first tick is done.
shows_figure() { xprop -id "$1" _NET_WM_ICON_NAME 2>/dev/null | grep -q 'KB Free'; }

# Asks the window manager to close a window, as the title bar's close button does.
wm_close() { wmctrl -i -c "$1"; }

# Waits for a process to end and returns its exit code (124 after $2 seconds, default 10).
wait_exit() {
    wait_until "${2:-10}" gone "$1" || return 124
    wait "$1"
}

# A figure of /proc/PID/status in KiB.
kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }

# Succeeds once the peak resident size of process $1 has stopped rising: the same over half a
# second, longer than its idle event loop takes to come round.
hwm_steady() {
    local before
    before=$(kb "$1" VmHWM)
    sleep 0.5
    [ "$(kb "$1" VmHWM)" = "$before" ]
}

# Succeeds once process $1 has ended.
gone() { ! kill -0 "$1" 2>/dev/null; }

# The window manager's stacking order, bottom first, as decimal window ids one a line.
stacking() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed -n 's/.*# //p' | tr ',' ' ')
    do
        printf '%d\n' "$id"
    done
}

# The place of window $1 (decimal id) in the stacking order, 0 at the bottom; empty if not there.
stacking_index() { stacking | awk -v id="$1" '$1 == id { print NR - 1 }'; }

# Waits up to $3 seconds (default 5, times WAIT_PATIENCE) for a visible window whose title matches the pattern $1 and
# that is not the window $2; prints its id.
wait_other_window() {
    local pattern=$1 other=$2 secs=${3:-5} id=""
    for _ in $(seq $((secs * WAIT_PATIENCE * 50))); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | grep -vx "$other" | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.02
    done
    return 1
}
