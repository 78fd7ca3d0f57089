#!/usr/bin/env bash
# The window at scale 1 and at QT_SCALE_FACTOR=2 under X: at 2 it keeps its layout in
# device-independent pixels (exactly twice the size) and the gauge is drawn at the device's
# resolution, not blown up. Where a tray can be run (trayer), the tray icon shows in it and a
# click on it minimises and restores the window. Saves the pictures to
# $QUORVIN_BUILD_DIR/screenshots/ (scale1.png, scale2.png, tray.png) and copies them to
# docs/screenshots/ when QUORVIN_UPDATE_SCREENSHOTS=1.
# Usage: hidpi.sh <path of quorvin>
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
for t in Xvfb openbox xdotool wmctrl xprop xwininfo import convert; do
    command -v "$t" >/dev/null || { echo "SKIP: $t is not installed"; exit 0; }
done
out="${QUORVIN_BUILD_DIR:-$(dirname "$QUORVIN")}/screenshots"
mkdir -p "$out"

start_x 1280x1024x24
fresh_config

client_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# Waits for the first figure (the icon name), so the picture shows live values.
wait_figure() {
    for _ in $(seq 50); do
        xprop -id "$1" _NET_WM_ICON_NAME 2>/dev/null | grep -q 'KB Free' && return 0
        sleep 0.1
    done
    return 1
}

# The grey value (0-255) of one pixel of a picture.
grey() { convert "$1" -colorspace gray -format "%[fx:int(255*p{$2,$3})]" info:; }

# Starts the program with the scale factor $1 and waits for its window to reach the client size
# $2 (it may be placed and sized again after it first appears); saves its picture as $3 and
# leaves it running.
run_at_scale() {
    # Each run starts without settings, so the window is centred: a place saved at one scale
    # may lie partly off the screen at another, and only the visible part would be pictured.
    rm -rf "$TMP_HOME"
    fresh_config
    QT_SCALE_FACTOR=$1 "$QUORVIN" &
    APP_PID=$!
    win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "window did not appear at scale $1"
    wait_figure "$win" || fail "no figure at scale $1"
    for _ in $(seq 50); do
        [ "$(client_size "$win")" = "$2" ] && break
        sleep 0.1
    done
    [ "$(client_size "$win")" = "$2" ] || fail "window at scale $1 is $(client_size "$win"), not $2"
    sleep 0.5 # the repaint after the last change
    import -window "$win" "$3" || fail "no picture at scale $1"
    [ "$(identify -format '%wx%h' "$3")" = "$2" ] || fail "picture at scale $1 is not $2"
}

stop_program() {
    wm_close "$win"
    wait_exit "$APP_PID" 10 || fail "the program did not end"
    APP_PID=""
}

run_at_scale 1 228x288 "$out/scale1.png"
stop_program
run_at_scale 2 456x576 "$out/scale2.png"
stop_program

# The gauge stands at 1, 237 (226 x 23); at scale 2 its frame is two device pixels thick, solid
# black, with the white or black face starting right below it: no blurred, in-between greys.
g=$out/scale2.png
for x in 10 226 440; do
    for y in 474 475; do
        [ "$(grey "$g" $x $y)" -le 10 ] || fail "gauge frame at $x,$y is not solid black"
    done
done
face=$(grey "$g" 440 490)
[ "$face" -le 10 ] || [ "$face" -ge 245 ] || fail "gauge face at 440,490 is grey ($face): blurred"
# The frame's left edge: two black columns, then the face.
[ "$(grey "$g" 2 490)" -le 10 ] && [ "$(grey "$g" 3 490)" -le 10 ] || fail "gauge left edge blurred"
echo "scale 1 and 2: layout doubles exactly, gauge crisp"

# Keeps the pictures of the documentation up to date when asked to.
publish() {
    if [ "${QUORVIN_UPDATE_SCREENSHOTS:-0}" = 1 ] && [ -n "${QUORVIN_SOURCE_DIR:-}" ]; then
        cp "$@" "$QUORVIN_SOURCE_DIR/docs/screenshots/"
    fi
}
publish "$out/scale1.png" "$out/scale2.png"

# The tray icon, where a tray can be had.
if ! command -v trayer >/dev/null; then
    echo "SKIP (tray part): trayer is not installed"
    echo "PASS: pictures in $out"
    exit 0
fi
trayer --edge top --align right --widthtype pixel --width 96 --height 32 --SetDockType true \
    --transparent false --tint 0xc0c0c0 >/dev/null 2>&1 &
TRAYER_PID=$!
trap 'kill $TRAYER_PID 2>/dev/null; cleanup_x' EXIT
for _ in $(seq 50); do
    xdotool search --classname panel >/dev/null 2>&1 && break
    sleep 0.1
done
panel=$(xdotool search --classname panel | head -n 1)
[ -n "$panel" ] || fail "trayer did not start"

run_at_scale 1 228x288 "$out/scale1-with-tray.png"
rm -f "$out/scale1-with-tray.png"
# The icon is the program's other window, embedded in the panel.
icon=""
for _ in $(seq 50); do
    for w in $(xdotool search --classname quorvin); do
        [ "$w" != "$win" ] && xwininfo -id "$w" | grep -q 'Map State: IsViewable' &&
            [ "$(xwininfo -id "$w" | awk '/Width:/ {print $2}')" -le 32 ] && icon=$w
    done
    [ -n "$icon" ] && break
    sleep 0.1
done
[ -n "$icon" ] || fail "no tray icon in the panel"
sleep 1.2 # a tick later the digits are drawn
import -window "$panel" "$out/tray.png" || fail "no picture of the tray"
colours=$(convert "$out/tray.png" -format '%k' info:)
[ "$colours" -gt 2 ] || fail "tray picture is blank ($colours colours)"

# A click on the icon minimises the window; another one restores it.
xdotool mousemove --window "$icon" 8 8 click 1
for _ in $(seq 30); do
    xprop -id "$win" WM_STATE | grep -q Iconic && break
    sleep 0.1
done
xprop -id "$win" WM_STATE | grep -q Iconic || fail "a click on the tray icon did not minimise"
sleep 0.6 # past the double-click time: a double click counts as one click
xdotool mousemove --window "$icon" 8 8 click 1
for _ in $(seq 30); do
    xprop -id "$win" WM_STATE | grep -q Normal && break
    sleep 0.1
done
xprop -id "$win" WM_STATE | grep -q Normal || fail "a second click did not restore the window"
stop_program

publish "$out/tray.png"
echo "PASS: pictures in $out; tray icon shown, click minimises and restores"
