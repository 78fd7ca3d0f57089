#!/usr/bin/env bash
# Without an X server (the offscreen platform, as on a display server Qt reaches by other means)
# the program starts, keeps running across its ticks and ends cleanly on SIGTERM, saving its
# settings as closing the window does.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
fresh_config
start_bus
trap cleanup_x EXIT
unset DISPLAY

QT_QPA_PLATFORM=offscreen "$QUORVIN" &
APP_PID=$!
# Three ticks of the one-second timer, each of which rewrites the title.
sleep 3.5
kill -0 "$APP_PID" 2>/dev/null || {
    wait "$APP_PID"
    rc=$?
    APP_PID=""
    fail "the program ended by itself with exit code $rc"
}
kill -TERM "$APP_PID"
wait_exit "$APP_PID" 20
rc=$?
APP_PID=""
[ "$rc" -eq 0 ] || fail "SIGTERM: exit code $rc"
ini=$(find "$XDG_CONFIG_HOME" -name quorvin.ini -type f | head -n 1)
[ -n "$ini" ] || fail "no settings saved"
grep -q '^\[Settings\]' "$ini" || fail "settings file without its section"
echo "PASS: runs without X and ends cleanly on SIGTERM"
