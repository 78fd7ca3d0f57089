#!/usr/bin/env bash
# Closing the window with a settings file that cannot be written (no write permission bits, which
# hold for root too): one error box, shown while the main window is still on the screen; after it
# the program ends with exit code 0 and no second box, and the file is as it was. Made writable
# while the box is open, the file gets the save made after the window has gone.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
start_x 1024x768x24
fresh_config

find_settings_file
printf '[Settings]\nAuto Recover Timer=7\nTop=100\n' >"$ini"

wait_box() { wait_until 10 other_window; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Succeeds once the program has ended; fails the test if any window of it shows meanwhile.
ended_without_box() {
    gone "$APP_PID" && return 0
    [ -z "$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null)" ] ||
        fail "$1: another box after the window had gone"
    return 1
}
# Waits for the program to end with exit code 0 and no window shown on the way.
expect_exit_without_box() {
    wait_until 10 ended_without_box "$1" || fail "$1: the program did not end"
    wait "$APP_PID"
    local rc=$?
    APP_PID=""
    [ "$rc" -eq 0 ] || fail "$1: exit code $rc"
}

for fix in no yes; do
    chmod 0444 "$ini"
    before=$(sha256sum <"$ini")
    start_app
    wm_close "$win"
    box=$(wait_box) || fail "fix=$fix: no error box for the refused save"
    viewable "$win" || fail "fix=$fix: the main window was gone when the box showed"
    [ "$(sha256sum <"$ini")" = "$before" ] || fail "fix=$fix: the read-only file changed"
    [ "$fix" = yes ] && chmod 0644 "$ini"
    wm_close "$box"
    expect_exit_without_box "fix=$fix"
    if [ "$fix" = no ]; then
        [ "$(sha256sum <"$ini")" = "$before" ] || fail "the read-only file changed"
        [ "$(stat -c %a "$ini")" = 444 ] || fail "the file's mode changed: $(stat -c %a "$ini")"
    else
        grep -Eq '^Left *= *' "$ini" || fail "the save after the window had gone was not written"
        grep -Eq '^Auto Recover Timer *= *7' "$ini" || fail "the saved values are not the loaded ones"
    fi
done
echo "PASS: one box while the window is shown, no second box, the file kept or saved once fixed"
