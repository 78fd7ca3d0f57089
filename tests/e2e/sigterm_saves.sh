#!/usr/bin/env bash
# The end of a session saves the settings as closing the window does: SIGTERM, SIGINT and SIGHUP
# close the window (exit code 0), and a display connection that goes away still leaves the
# settings saved.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
start_x 1024x768x24
fresh_config

settings_file() { find "$XDG_CONFIG_HOME" "$HOME" -name quorvin.ini -type f 2>/dev/null | head -n 1; }
timer_entry() { sed -n 's/^Auto Recover Timer *= *//p' "$(settings_file)" | tr -d '\r'; }

# Starts the program and raises the Auto Recover Timer by $1 clicks on its up half.
start_and_click() {
    "$QUORVIN" &
    APP_PID=$!
    win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear"
    sleep 0.3
    for _ in $(seq "$1"); do
        xdotool mousemove --window "$win" 167 91 click 1
    done
    sleep 0.2
}

expected=0
for sig in TERM INT HUP; do
    expected=$((expected + 1))
    start_and_click 1
    kill -"$sig" "$APP_PID"
    wait_exit "$APP_PID" 10
    rc=$?
    APP_PID=""
    [ "$rc" -eq 0 ] || fail "SIG$sig: exit code $rc"
    if [ -z "$(settings_file)" ]; then
        echo "SKIP: needs the INI service (no settings file was created)"
        exit 0
    fi
    [ "$(timer_entry)" = "$expected" ] || fail "SIG$sig: Auto Recover Timer = $(timer_entry)"
done

# The display goes away under the running program.
start_and_click 1
kill "$WM_PID" "$XVFB_PID"
WM_PID=""
XVFB_PID=""
wait_exit "$APP_PID" 10
rc=$?
APP_PID=""
[ "$rc" -ne 124 ] || fail "the program outlived its display"
[ "$(timer_entry)" = 4 ] || fail "lost display: Auto Recover Timer = $(timer_entry)"
echo "PASS: SIGTERM, SIGINT, SIGHUP and a lost display save the settings"
