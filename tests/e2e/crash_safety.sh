#!/usr/bin/env bash
# The settings file survives the real program being killed (SIGKILL) at random moments while it
# saves: "Always on Top" is clicked over and over, each click saving and reloading the settings,
# and the program is killed a random moment after its first save, a couple of hundred times over.
# After every kill the file is whole: each line as it was seeded, except that "Always on Top"
# holds 0 or 1, the comments and the other program's section untouched, nothing torn, lost,
# doubled or added.
#   QUORVIN_CRASH_KILLS (default 200) sets the number of kills; QUORVIN_CRASH_SEED the random seed.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
kills=${QUORVIN_CRASH_KILLS:-200}
RANDOM=${QUORVIN_CRASH_SEED:-2026}
start_x 1024x768x24
fresh_config

find_settings_file

seed="$TMP_HOME/seed.ini"
cat >"$seed" <<'INI'
; Settings of the memory watcher, edited by hand once
[Settings]
Target_Free_RAM1=5
Target_Free_RAM2=3
Auto Recover Level1=2
Auto Recover Level2=0
Auto Recover Timer=7
Run at windows Startup=0
Always on Top=0
Start Minimized=0
Top=100
Left=150

[Other Tool]
; this section belongs to someone else
Colour=teal
Size=3
INI
cp "$seed" "$ini"

# The file as it must read after a kill: the seed with "Always on Top" at 0 or 1. Prints the
# value found; fails the test on any other difference.
check_file() {
    [ -f "$ini" ] || fail "kill $1: the settings file is gone"
    local on
    on=$(sed -n 's/^Always on Top=\([01]\)$/\1/p' "$ini")
    [ "$(printf '%s' "$on" | wc -l)" -eq 0 ] && [ -n "$on" ] ||
        fail "kill $1: no single readable Always on Top line: $(grep -n 'Always' "$ini" | tr '\n' ' ')"
    if ! sed "s/^Always on Top=.*/Always on Top=$on/" "$seed" | cmp -s - "$ini"; then
        sed "s/^Always on Top=.*/Always on Top=$on/" "$seed" | diff - "$ini" >&2
        fail "kill $1: the settings file is not the seeded one with Always on Top=$on"
    fi
    echo "$on"
}

# 400 clicks on CheckBox2 of the program's window as it is at each click, 15 ms apart.
clicks() {
    local id
    for _ in $(seq 400); do
        id=$(find_window "Velto Quorvin3x 1.0") &&
            xdotool mousemove --window "$id" 30 152 click 1 2>>"$TMP_HOME/clicks.err"
        sleep 0.015
    done
}

# Succeeds once no window of the program is shown.
no_window() { ! find_window "Velto Quorvin3x 1.0" >/dev/null; }

# Succeeds once the settings file is no longer the one stamped $1 (inode and time of change).
saved_since() { [ "$(stat -c "%i %y" "$ini" 2>/dev/null)" != "$1" ]; }

toggled_runs=0 last_on=0
started=$SECONDS
for n in $(seq "$kills"); do
    stamp=$(stat -c "%i %y" "$ini")
    : >"$TMP_HOME/clicks.err"
    "$QUORVIN" &
    APP_PID=$!
    win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "kill $n: the window did not appear"
    wait_until 10 framed "$win" || fail "kill $n: the window manager did not frame the window"
    # Clicks on CheckBox2 as fast as the window takes them, each one saving the settings and
    # reloading them. The window is made anew on each click and may still be placed when the first
    # one goes out (a loaded machine draws that out), so each click looks for the window afresh.
    clicks &
    clicker=$!
    # The first click's save: from then on each click saves, however slowly the program started.
    wait_until 10 saved_since "$stamp" ||
        fail "kill $n: the clicks saved nothing; the window $(find_window "Velto Quorvin3x 1.0" |
            xargs -r xwininfo -id | grep -E 'Absolute|IsViewable' | tr -s ' \n' ' '), the pointer" \
            "$(xdotool getmouselocation), xdotool said: $(sort -u "$TMP_HOME/clicks.err" | head -3)"
    # The random moment of the kill is the test: somewhere among the saves, a different one each run.
    sleep "0.$(printf '%03d' $((RANDOM % 500 + 20)))"
    kill -KILL "$APP_PID"
    wait "$APP_PID" 2>/dev/null
    APP_PID=""
    kill "$clicker" 2>/dev/null
    wait "$clicker" 2>/dev/null
    # The X server drops the killed program's window (made anew by each click) in its own time,
    # which a loaded machine draws out: the next run must not take it for its own.
    wait_until 10 no_window || fail "kill $n: the killed program's window stayed"
    on=$(check_file "$n") || exit 1
    [ "$on" != "$last_on" ] && toggled_runs=$((toggled_runs + 1))
    last_on=$on
done

leftovers=$(find "$(dirname "$ini")" -mindepth 1 -maxdepth 1 ! -name quorvin.ini | wc -l)
echo "kills: $kills in $((SECONDS - started)) s, each after the run's first save;" \
    "runs that changed Always on Top: $toggled_runs; other files left beside it: $leftovers"
# A kill in the instant between the new text getting its temporary name and the rename over the
# settings file leaves that complete copy behind; untidy, not harmful, so it is only counted.
echo "PASS: $kills kills during saves left the settings file whole every time"
