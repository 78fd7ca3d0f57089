# Shared helpers for the end-to-end tests: a private X server with a window manager and a private
# session bus, a private configuration folder, and waiting for the program's window.
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts Xvfb on a free display number and openbox on it; sets DISPLAY. Cleans up on exit.
start_x() {
    local size=${1:-1024x768x24} fifo n=""
    # Xvfb picks a free display itself and tells its number, so parallel runs never share one.
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t 20 n <"$fifo" || true
    rm -f "$fifo"
    [ -n "$n" ] || fail "no X server could be started"
    export DISPLAY=:$n
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    start_bus
    trap cleanup_x EXIT
}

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

# Waits up to $2 seconds (default 10) for a window whose title is exactly $1; prints its id.
wait_window() {
    local name=$1 secs=${2:-10} id=""
    for _ in $(seq $((secs * 10))); do
        id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Asks the window manager to close a window, as the title bar's close button does.
wm_close() { wmctrl -i -c "$1"; }

# Waits for a process to end and returns its exit code (124 after $2 seconds, default 10).
wait_exit() {
    local pid=$1 secs=${2:-10}
    for _ in $(seq $((secs * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            return $?
        fi
        sleep 0.1
    done
    return 124
}
