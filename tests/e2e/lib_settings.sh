# Helpers for the end-to-end tests of the settings file: starting and closing the program, and
# finding where its settings file lives. Needs lib_x.sh and $QUORVIN.

# Starts the program and waits until the window manager has framed its window and the program
# has shown its first figure (its start-up is over and its event loop runs); sets APP_PID, win.
start_app() {
    "$QUORVIN" &
    APP_PID=$!
    win=$(wait_window "Velto Quorvin3x 1.0" 10) || fail "main window did not appear"
    wait_until 10 framed "$win" || fail "the window manager did not frame the main window"
    wait_until 10 shows_figure "$win" || fail "the main window shows no free-memory figure"
}

# Closes the window through the window manager and expects exit code 0; $1 names the step. Returns
# once the X server has dropped the window too (a loaded one can lag behind the program's end), so
# that the next start never takes it for its own.
close_app() {
    wm_close "$win"
    wait_exit "$APP_PID" 20
    local rc=$?
    APP_PID=""
    [ "$rc" -eq 0 ] || fail "$1: exit code $rc"
    wait_until 10 window_gone "$win" || fail "$1: the window stayed after the program ended"
}

# Succeeds once the X server no longer shows window $1.
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# One run closed as usual writes the settings file; sets ini to where it lives.
find_settings_file() {
    start_app
    close_app "first run"
    ini=$(find "$XDG_CONFIG_HOME" "$HOME" -name quorvin.ini -type f 2>/dev/null | head -n 1)
    [ -n "$ini" ] || fail "closing the window wrote no settings file quorvin.ini"
}

# Writes the settings file the next start reads (escapes such as \n in $1 are line breaks); sets ini.
store_settings() {
    ini=$XDG_CONFIG_HOME/velto-quorvin/quorvin.ini
    mkdir -p "${ini%/*}"
    printf '%b' "$1" >"$ini"
}

# Prints the id of a visible window of the program started by start_app other than its main
# window (the error box).
other_window() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [ "$id" != "$win" ] && { echo "$id"; return 0; }
    done
    return 1
}
