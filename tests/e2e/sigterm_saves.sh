#!/usr/bin/env bash
# The end of a session saves the settings as closing the window does: SIGTERM, SIGINT and SIGHUP
# close the window (exit code 0), and a display connection that goes away still leaves the
# settings saved. Each run starts from a settings file without a "Left" entry, which only a save
# writes.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
start_x 1024x768x24
fresh_config

find_settings_file

unsaved_file() {
    printf '[Settings]\nAuto Recover Timer=7\nTop=100\n' >"$ini"
}
check_saved() {
    grep -Eq '^Left *= *' "$ini" || fail "$1: settings not saved"
    grep -Eq '^Auto Recover Timer *= *7' "$ini" || fail "$1: saved values are not the loaded ones"
    grep -Eq '^Top *= *100' "$ini" || fail "$1: the window's place was not kept"
}

for sig in TERM INT HUP; do
    unsaved_file
    start_app
    kill -"$sig" "$APP_PID"
    wait_exit "$APP_PID" 20
    rc=$?
    APP_PID=""
    [ "$rc" -eq 0 ] || fail "SIG$sig: exit code $rc"
    check_saved "SIG$sig"
done

# The display goes away under the running program.
unsaved_file
start_app
kill "$WM_PID" "$XVFB_PID"
WM_PID=""
XVFB_PID=""
wait_exit "$APP_PID" 20
rc=$?
APP_PID=""
[ "$rc" -ne 124 ] || fail "the program outlived its display"
check_saved "lost display"
echo "PASS: SIGTERM, SIGINT, SIGHUP and a lost display save the settings"
