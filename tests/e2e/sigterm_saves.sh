#!/usr/bin/env bash
# The end of a session saves the settings as closing the window does: SIGTERM, SIGINT and SIGHUP
# close the window (exit code 0), a save they cannot make is said on stderr and waits for no
# click, and a display connection that goes away still leaves the settings saved; SIGPIPE ends
# nothing. Each run starts from a settings file without a "Left" entry, which only a save writes.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
. "$(dirname "$0")/lib_bus.sh"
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

# The end of a session opens no box where the settings file cannot be written (no write bits,
# or a FIFO at its place): the program says so on stderr and ends at once, and a second start
# made meanwhile runs a window of its own instead of waiting for the first.
err=$TMP_HOME/err
for sig in TERM HUP; do
    for file in read-only fifo; do
        rm -f "$ini"
        if [ "$file" = fifo ]; then mkfifo "$ini"; else unsaved_file; chmod 0444 "$ini"; fi
        "$QUORVIN" 2>"$err" &
        APP_PID=$!
        win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "SIG$sig, $file file: no window"
        wait_until 10 shows_figure "$win" || fail "SIG$sig, $file file: no figure"
        first=$APP_PID
        kill -"$sig" "$first"
        "$QUORVIN" 2>"$TMP_HOME/err2" &
        second=$!
        wait_exit "$first" 10
        rc=$?
        [ "$rc" -eq 0 ] || fail "SIG$sig, $file file: exit code $rc (124: still running)"
        grep -q '^quorvin: Unable to write to quorvin.ini' "$err" ||
            fail "SIG$sig, $file file: stderr said: $(cat "$err")"
        APP_PID=$second
        win=$(wait_window "Velto Quorvin3x 1.0" 15) ||
            fail "SIG$sig, $file file: the second start shows no window: $(cat "$TMP_HOME/err2")"
        kill -"$sig" "$second"
        wait_exit "$second" 10 || fail "SIG$sig, $file file: the second start, ended: exit code $?"
        APP_PID=""
    done
done
rm -f "$ini"

# A write to a closed pipe or socket is an error the writer sees: SIGPIPE does not end the window.
start_app
kill -PIPE "$APP_PID"
wait_until 10 bus_answers || fail "the program does not answer after SIGPIPE"
kill -0 "$APP_PID" 2>/dev/null || fail "SIGPIPE ended the program"
close_app "after SIGPIPE"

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
echo "PASS: SIGTERM, SIGINT, SIGHUP and a lost display save the settings; a refused save waits for no click; SIGPIPE ends nothing"
