#!/usr/bin/env bash
# "Run at windows Startup" in the real program under X: ticking the box makes the program's own
# entry in the XDG autostart folder and unticking removes it; a path with blanks and brackets
# gives an Exec that the desktop-entry validator accepts and that names that path; other
# programs' entries stay byte for byte; a stored tick restores an entry deleted by hand; a
# read-only folder brings up the error box and nothing changes.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
need_tools desktop-file-validate sha256sum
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
entry_is() {
    if [ "$1" = 1 ]; then [ -f "$ENTRY" ]; else [ ! -e "$ENTRY" ]; fi
}
# Waits up to 5 s for the entry to exist (want=1) or not (want=0).
wait_entry() { wait_until 5 entry_is "$1"; }
wait_box() { wait_until 5 other_window; }
check_others() { [ "$(others_sum)" = "$OTHERS" ] || fail "another program's entry changed ($1)"; }

# Ticking and unticking.
start_app
[ -e "$ENTRY" ] && fail "entry made before the box was ticked"
click_box
wait_entry 1 || fail "ticking the box made no entry"
grep -qxF "$EXPECTED_EXEC" "$ENTRY" || fail "Exec does not name the program: $(grep ^Exec "$ENTRY")"
out=$(desktop-file-validate "$ENTRY") || fail "desktop-file-validate refused the entry: $out"
check_others "after ticking"
click_box
wait_entry 0 || fail "unticking the box left the entry"
check_others "after unticking"
click_box
wait_entry 1 || fail "ticking again made no entry"
close_app "run 1"

# A stored tick puts back an entry that was deleted by hand.
rm -f "$ENTRY"
[ -f "$SETTINGS" ] || fail "closing the window wrote no settings file $SETTINGS"
grep -qx 'Run at windows Startup=1' "$SETTINGS" ||
    fail "the tick was not stored: $(grep 'Run at' "$SETTINGS")"
start_app
wait_entry 1 || fail "the stored tick did not restore the entry"
close_app "run 2"
rm -f "$ENTRY"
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
[ "$READ_ONLY" = 1 ] ||
    skip "tick and untick, quoted Exec, other entries untouched and a stored tick all pass, but" \
        "no read-only folder can be had here (root without a bind mount), so the refusal is not checked"
# The box is set while the settings load, before the main window is shown: the error box comes
# first, and the window once it is closed.
"$APP" &
APP_PID=$!
win=none
box=$(wait_box) || fail "no error box for the refused write at start-up"
caption=$(xprop -id "$box" _NET_WM_NAME 2>/dev/null)
[[ "$caption" =~ Velto\ Quorvin\ 3\.x|KB\ Free ]] || fail "error box caption: $caption"
[ -e "$ENTRY" ] && fail "entry made in a read-only folder"
check_others "after the refused write"
wm_close "$box"
win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear after the box"
no_other_window() { ! other_window >/dev/null; }
wait_until 3 no_other_window || fail "the error box stayed open"
close_app "run 3"
echo "PASS: tick and untick, quoted Exec, other entries untouched, a stored tick restores a" \
    "deleted entry, read-only folder refused"
