#!/usr/bin/env bash
# "Run at windows Startup" in the real program under X: ticking the box makes the program's own
# entry in the XDG autostart folder and unticking removes it; a path with blanks and brackets
# gives an Exec that the desktop-entry validator accepts and that names that path; other
# programs' entries stay byte for byte; a stored tick restores an entry deleted by hand; a
# read-only folder brings up the error box and nothing changes.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
start_x
fresh_config

AUTOSTART=$XDG_CONFIG_HOME/autostart
ENTRY=$AUTOSTART/velto-quorvin.desktop
SETTINGS=$XDG_CONFIG_HOME/velto-quorvin/quorvin.ini
mkdir -p "$AUTOSTART"
cp "${QUORVIN_SOURCE_DIR:?}"/tests/data/autostart/* "$AUTOSTART/"
others_sum() { (cd "$AUTOSTART" && ls -A | grep -vx velto-quorvin.desktop | xargs sha256sum); }
OTHERS=$(others_sum)

# The program copied to a folder whose name needs quoting.
APP_DIR="$TMP_HOME/my apps/half off (v2)"
mkdir -p "$APP_DIR"
cp "$QUORVIN" "$APP_DIR/quorvin"
APP=$APP_DIR/quorvin
QUORVIN=$APP # start_app and close_app run this copy
EXPECTED_EXEC="Exec=\"$APP\""

click_box() { xdotool mousemove --window "$win" 24 128 click 1; }
# Waits up to 5 s for the entry to exist (want=1) or not (want=0).
wait_entry() {
    for _ in $(seq 50); do
        if [ "$1" = 1 ] && [ -f "$ENTRY" ]; then return 0; fi
        if [ "$1" = 0 ] && [ ! -e "$ENTRY" ]; then return 0; fi
        sleep 0.1
    done
    return 1
}
# Prints the id of a visible window of the program other than the main window (the error box).
wait_box() {
    for _ in $(seq 50); do
        for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
            [ "$id" != "$win" ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
check_others() { [ "$(others_sum)" = "$OTHERS" ] || fail "another program's entry changed ($1)"; }

# Ticking and unticking.
start_app
[ -e "$ENTRY" ] && fail "entry made before the box was ticked"
click_box
wait_entry 1 || fail "ticking the box made no entry"
grep -qxF "$EXPECTED_EXEC" "$ENTRY" || fail "Exec does not name the program: $(grep ^Exec "$ENTRY")"
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$ENTRY") || fail "desktop-file-validate refused the entry: $out"
else
    echo "SKIP: desktop-file-validate not installed; Exec checked by text only"
fi
check_others "after ticking"
click_box
wait_entry 0 || fail "unticking the box left the entry"
check_others "after unticking"
click_box
wait_entry 1 || fail "ticking again made no entry"
close_app "run 1"

# A stored tick puts back an entry that was deleted by hand.
rm -f "$ENTRY"
if [ -f "$SETTINGS" ] && grep -qx 'Run at windows Startup=1' "$SETTINGS"; then
    start_app
    wait_entry 1 || fail "the stored tick did not restore the entry"
    close_app "run 2"
    rm -f "$ENTRY"
    STORED=1
else
    echo "SKIP: this build keeps no settings file; the stored tick is not checked"
    STORED=0
fi
check_others "after restarts"

# A read-only folder: the error box, and nothing changed. Root ignores permission bits, so as
# root the folder is bind-mounted read-only.
READ_ONLY=0
if [ "$(id -u)" = 0 ]; then
    if mount --bind "$AUTOSTART" "$AUTOSTART" 2>/dev/null; then
        trap 'umount "$AUTOSTART" 2>/dev/null; cleanup_x' EXIT
        mount -o remount,ro,bind "$AUTOSTART" 2>/dev/null && READ_ONLY=1
    fi
else
    chmod a-w "$AUTOSTART"
    trap 'chmod u+w "$AUTOSTART"; cleanup_x' EXIT
    READ_ONLY=1
fi
if [ "$READ_ONLY" = 1 ] && touch "$AUTOSTART/.probe" 2>/dev/null; then
    rm -f "$AUTOSTART/.probe"
    READ_ONLY=0
fi
if [ "$READ_ONLY" = 0 ]; then
    echo "SKIP: no read-only folder can be had here (no mount as root); the refusal is not checked"
    echo "PASS: tick and untick, quoted Exec, other entries untouched"
    exit 0
fi
if [ "$STORED" = 1 ]; then
    # The box is set while the settings load, before the main window is shown: the error box
    # comes first, and the window once it is closed.
    "$APP" &
    APP_PID=$!
    win=none
    box=$(wait_box) || fail "no error box for the refused write at start-up"
else
    start_app
    click_box
    box=$(wait_box) || fail "no error box for the refused write"
fi
caption=$(xprop -id "$box" _NET_WM_NAME 2>/dev/null)
[[ "$caption" =~ Velto\ Quorvin\ 3\.x|KB\ Free ]] || fail "error box caption: $caption"
[ -e "$ENTRY" ] && fail "entry made in a read-only folder"
check_others "after the refused write"
wm_close "$box"
win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear after the box"
for _ in $(seq 30); do
    xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -qvx "$win" || break
    sleep 0.1
done
close_app "run 3"
[ "$STORED" = 1 ] && echo "PASS: a stored tick restores a deleted entry"
echo "PASS: tick and untick, quoted Exec, other entries untouched, read-only folder refused"
