#!/usr/bin/env bash
# Under X with a window manager: pictures of the help viewer showing the help document, of the
# About window, of the menus (the tray's, with "Reclaim by" open, and the window's right-click
# menu) and of "Set amounts…" over the window, taken from inside the test program (which can show the About window, as the program
# itself never does); then the real program's Help button opens the viewer, a second
# Help raises the same viewer, F1 opens nothing, and closing the main window ends the program
# although the viewer is open.
# Pictures go to $QUORVIN_BUILD_DIR/screenshots/ (and to docs/screenshots/ with
# QUORVIN_UPDATE_SCREENSHOTS=1).
QUORVIN=$(realpath "$1")
. "$(dirname "$0")/lib_x.sh"
build=${QUORVIN_BUILD_DIR:?}
source_dir=${QUORVIN_SOURCE_DIR:?}
tests_bin="$build/tests/test_help"
out="$build/screenshots"
[ -x "$tests_bin" ] || fail "missing $tests_bin"
need_tools identify
start_x
fresh_config
mkdir -p "$out"
export TMPDIR="$TMP_HOME"

# Checks that a picture exists, is at least $2 x $3 and is not a blank grab.
check_png() {
    [ -s "$1" ] || fail "no picture $1"
    read -r w h < <(identify -format '%w %h\n' "$1")
    [ "$w" -ge "$2" ] && [ "$h" -ge "$3" ] || fail "$1 is ${w}x${h}, expected at least $2x$3"
    [ "$(identify -format '%k' "$1")" -gt 16 ] || fail "$1 looks blank"
}

pictures=(help-viewer.png help-viewer-menus.png help-viewer-history.png about.png tray-menu.png panel-menu.png amounts-dialog.png)
for p in "${pictures[@]}"; do rm -f "$out/$p"; done
# In a sanitizer build, leaks kept by system libraries are not ours to mend.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp}"
QT_QPA_PLATFORM=xcb QUORVIN_SCREENSHOT_DIR="$out" "$tests_bin" --gtest_filter='HelpScreenshots.*' \
    >"$TMP_HOME/screens.log" 2>&1 || { cat "$TMP_HOME/screens.log"; fail "screenshot tests failed"; }
check_png "$out/help-viewer.png" 400 300
check_png "$out/about.png" 476 325
check_png "$out/help-viewer-menus.png" 400 300
check_png "$out/help-viewer-history.png" 400 300
check_png "$out/tray-menu.png" 200 100
check_png "$out/panel-menu.png" 228 288
check_png "$out/amounts-dialog.png" 228 288
if [ "${QUORVIN_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
    mkdir -p "$source_dir/docs/screenshots"
    for p in "${pictures[@]}"; do cp "$out/$p" "$source_dir/docs/screenshots/"; done
fi

# The real program, started from a folder that holds a help document of its own: the current
# directory comes first, so that one is shown.
mkdir -p "$TMP_HOME/cwd"
cat >"$TMP_HOME/cwd/qv3x.hlp" <<'HTML'
<html><head><title>Help from the current folder</title></head><body><p>here</p></body></html>
HTML
(cd "$TMP_HOME/cwd" && exec "$QUORVIN") &
APP_PID=$!
win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear"
wait_until 10 framed "$win" || fail "the main window was not framed"
wait_until 10 shows_figure "$win" || fail "the main window shows no figure"

count_viewers() { xdotool search --onlyvisible --name '^Help from the current folder$' 2>/dev/null | wc -l; }
no_viewer() { [ "$(count_viewers)" -eq 0 ]; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# "&Help" sits at 136,144 (80 x 20) in the client area; Alt+H is its shortcut.
clicked=$(now_us)
xdotool mousemove --window "$win" 176 154 click 1
viewer=$(wait_window "Help from the current folder" 10) || fail "Help opened no viewer"
open_us=$(($(now_us) - clicked))
wm_close "$viewer"
wait_until 3 no_viewer || fail "the viewer did not close"
kill -0 "$APP_PID" 2>/dev/null || fail "closing the viewer ended the program"

# F1 on the focused main window opens nothing. Proving that something does not happen takes a
# wait: three times as long as the viewer took to open from the button, half a second at least.
xdotool windowactivate --sync "$win" key F1
quiet_us=$((open_us * 3 > 500000 ? open_us * 3 : 500000))
sleep "$((quiet_us / 1000000)).$(printf '%06d' $((quiet_us % 1000000)))"
no_viewer || fail "F1 opened the help"

xdotool windowactivate --sync "$win" key alt+h
viewer=$(wait_window "Help from the current folder" 10) || fail "Help after closing the viewer"
# A second Help brings the same viewer to the front instead of making another.
xdotool windowactivate --sync "$win"
xdotool mousemove --window "$win" 176 154 click 1
wait_until 5 is_active "$viewer" || fail "a second Help did not raise the viewer"
[ "$(count_viewers)" -eq 1 ] || fail "a second Help made another viewer"

wm_close "$win"
wait_exit "$APP_PID" 10
rc=$?
APP_PID=""
[ "$rc" -eq 0 ] || fail "closing the main window with the viewer open: exit code $rc"
xdotool search --name '^Help from the current folder$' >/dev/null 2>&1 && fail "viewer outlived the program"
echo "PASS: pictures, Help opens one viewer from the current folder, F1 opens nothing, close ends all"
