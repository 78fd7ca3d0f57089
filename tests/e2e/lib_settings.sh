# Helpers for the end-to-end tests of the settings file: starting and closing the program, and
# finding where its settings file lives. Needs lib_x.sh and $QUORVIN.

# Starts the program and waits until the window manager has framed its window; sets APP_PID, win.
start_app() {
    "$QUORVIN" &
    APP_PID=$!
    win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear"
    for _ in $(seq 50); do
        xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && break
        sleep 0.1
    done
    sleep 0.3
}

# Closes the window through the window manager and expects exit code 0; $1 names the step.
close_app() {
    wm_close "$win"
    wait_exit "$APP_PID" 20
    local rc=$?
    APP_PID=""
    [ "$rc" -eq 0 ] || fail "$1: exit code $rc"
}

# One run closed as usual shows where the settings file lives; sets ini. Without a settings
# service that writes files there is nothing to test: the script ends with a SKIP.
find_settings_file() {
    start_app
    close_app "first run"
    ini=$(find "$XDG_CONFIG_HOME" "$HOME" -name quorvin.ini -type f 2>/dev/null | head -n 1)
    if [ -z "$ini" ]; then
        echo "SKIP: needs the INI service (no settings file was created)"
        exit 0
    fi
}
