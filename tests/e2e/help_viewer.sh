#!/bin/bash
# Under a real X server with a window manager: the help viewer shows the help document, and the
# About window looks right. Saves the pictures to $QUORVIN_BUILD_DIR/screenshots/ (and copies them
# to docs/screenshots/ when QUORVIN_UPDATE_SCREENSHOTS=1).
# Usage: help_viewer.sh <path of quorvin>
set -u
quorvin=${1:?path of quorvin}
build=${QUORVIN_BUILD_DIR:?}
source_dir=${QUORVIN_SOURCE_DIR:?}
tests_bin="$build/tests/test_help"
out="$build/screenshots"
work=$(mktemp -d -p "$build" e2e-help.XXXXXX) || exit 1
mkdir -p "$out"

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb openbox xdotool identify; do
    command -v "$tool" >/dev/null || { echo "skipping: $tool is not installed"; exit 0; }
done
[ -x "$tests_bin" ] || fail "missing $tests_bin"

# Xvfb picks a free display itself and tells us which; no lock files in /tmp needed.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolock -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
export TMPDIR="$work"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Pictures taken from inside the test program, which can show the About window directly.
QUORVIN_SCREENSHOT_DIR="$out" "$tests_bin" --gtest_filter='HelpScreenshots.*' \
    >"$work/screens.log" 2>&1 || { cat "$work/screens.log"; fail "screenshot tests failed"; }

check_png() { # file min-width min-height
    [ -s "$1" ] || fail "no picture $1"
    read -r w h < <(identify -format '%w %h\n' "$1")
    [ "$w" -ge "$2" ] && [ "$h" -ge "$3" ] || fail "$1 is ${w}x${h}, expected at least $2x$3"
    # A blank grab is one colour; a real window has many.
    colours=$(identify -format '%k' "$1")
    [ "$colours" -gt 16 ] || fail "$1 looks blank ($colours colours)"
}
check_png "$out/help-viewer.png" 400 300
for shot in "$out"/*.png; do echo "picture: $shot"; done

if [ "${QUORVIN_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
    mkdir -p "$source_dir/docs/screenshots"
    cp "$out"/*.png "$source_dir/docs/screenshots/"
fi
echo "PASS"
