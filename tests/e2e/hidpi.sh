#!/usr/bin/env bash
# The window at scale 1 and at QT_SCALE_FACTOR=2 under X: at 2 it keeps its layout in
# device-independent pixels (exactly twice the size) and the gauge is drawn at the device's
# resolution, not blown up, and Help's viewer opens at a size that fits the screen. In a tray
# (trayer), the tray icon shows and a click on it minimises and restores the window. Saves the
# pictures to $QUORVIN_BUILD_DIR/screenshots/ (scale1.png, scale2.png, help-viewer-scale2.png,
# tray.png) and copies them to docs/screenshots/ when QUORVIN_UPDATE_SCREENSHOTS=1.
# Usage: hidpi.sh <path of quorvin>
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
need_tools import convert identify compare trayer
out="${QUORVIN_BUILD_DIR:-$(dirname "$QUORVIN")}/screenshots"
mkdir -p "$out"

start_x 1280x1024x24
fresh_config

client_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

has_size() { [ "$(client_size "$1")" = "$2" ]; }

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
    # The first figure (the icon name) comes with the first tick, so the picture shows live values.
    wait_until 10 shows_figure "$win" || fail "no figure at scale $1"
    wait_until 5 has_size "$win" "$2" || fail "window at scale $1 is $(client_size "$win"), not $2"
    grab_when_painted "$win" "$3" || fail "no picture at scale $1"
    [ "$(identify -format '%wx%h' "$3")" = "$2" ] || fail "picture at scale $1 is not $2"
}

# Pictures window $1 into $2 once its picture stands still: two grabs in a row that agree, so
# the repaint after the last change of size or figure is in it.
grab_when_painted() {
    local last="$2.last.png"
    import -window "$1" "$last" || return 1
    for _ in $(seq 50); do
        import -window "$1" "$2" || return 1
        if [ "$(compare -metric AE "$last" "$2" null: 2>&1)" = 0 ]; then
            rm -f "$last"
            return 0
        fi
        mv "$2" "$last"
        sleep 0.1
    done
    rm -f "$last"
    return 1
}

stop_program() {
    wm_close "$win"
    wait_exit "$APP_PID" 10 || fail "the program did not end"
    APP_PID=""
}

run_at_scale 1 228x288 "$out/scale1.png"
stop_program
run_at_scale 2 456x576 "$out/scale2.png"
# Help opens its viewer at a size that fits the screen, at twice the scale too ("&Help" is at
# 136,144, 80 x 20, in the window's own pixels).
xdotool mousemove --window "$win" 352 308 click 1
viewer=$(wait_window "Velto Quorvin 3.x Help" 10) || fail "Help opened no viewer at scale 2"
on_screen() {
    read -r x y w h < <(xwininfo -id "$viewer" |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 1024 ]
}
wait_until 5 on_screen || fail "the help viewer at scale 2 does not fit the 1280 x 1024 screen: $(xwininfo -id "$viewer" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' ')"
grab_when_painted "$viewer" "$out/help-viewer-scale2.png" || fail "no picture of the help viewer at scale 2"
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
publish "$out/scale1.png" "$out/scale2.png" "$out/help-viewer-scale2.png"

# The tray icon.
trayer --edge top --align right --widthtype pixel --width 96 --height 32 --SetDockType true \
    --transparent false --tint 0xc0c0c0 >/dev/null 2>&1 &
TRAYER_PID=$!
trap 'kill $TRAYER_PID 2>/dev/null; cleanup_x' EXIT
panel_up() { xdotool search --classname panel >/dev/null 2>&1; }
wait_until 5 panel_up
panel=$(xdotool search --classname panel | head -n 1)
[ -n "$panel" ] || fail "trayer did not start"

run_at_scale 1 228x288 "$out/scale1-with-tray.png"
rm -f "$out/scale1-with-tray.png"
# The icon is the program's other window, embedded in the panel.
# Sets icon when a small, viewable window of the program other than the main one is there.
find_icon() {
    local w
    for w in $(xdotool search --classname quorvin); do
        [ "$w" != "$win" ] && xwininfo -id "$w" | grep -q 'Map State: IsViewable' &&
            [ "$(xwininfo -id "$w" | awk '/Width:/ {print $2}')" -le 32 ] && icon=$w
    done
    [ -n "$icon" ]
}
icon=""
wait_until 5 find_icon || fail "no tray icon in the panel"
# The digits are drawn at the tick after the icon shows: a picture of more than two colours.
tray_drawn() {
    import -window "$panel" "$out/tray.png" &&
        [ "$(convert "$out/tray.png" -format '%k' info:)" -gt 2 ]
}
wait_until 5 tray_drawn ||
    fail "tray picture is blank ($(convert "$out/tray.png" -format '%k' info: 2>&1) colours)"

# A click on the icon minimises the window; another one restores it.
in_state() { xprop -id "$win" WM_STATE | grep -q "$1"; }
xdotool mousemove --window "$icon" 8 8 click 1
wait_until 3 in_state Iconic || fail "a click on the tray icon did not minimise"
# The pause is the test: a second click within the double-click time would count as one click.
sleep 0.6
xdotool mousemove --window "$icon" 8 8 click 1
wait_until 3 in_state Normal || fail "a second click did not restore the window"
stop_program

publish "$out/tray.png"
echo "PASS: pictures in $out; tray icon shown, click minimises and restores"
