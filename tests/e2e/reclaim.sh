#!/usr/bin/env bash
# "Free Now!" in the real program: with a target of 256.0 MB a click makes the program commit
# that much memory (its peak resident size grows by it), gives it all back (its resident size
# returns), shows no error, and the window keeps ticking. A target larger than the memory that
# can be committed safely is refused with the error box, and nothing stays held.
QUORVIN=$1
. "$(dirname "$0")/lib_x.sh"
. "$(dirname "$0")/lib_settings.sh"
start_x
fresh_config
mkdir -p "$XDG_CONFIG_HOME/velto-quorvin"
ini=$XDG_CONFIG_HOME/velto-quorvin/quorvin.ini
printf '[Settings]\nTarget_Free_RAM1=256\nTarget_Free_RAM2=0\n' >"$ini"

# Succeeds once the peak has grown by the target and the resident size is back where it was.
given_back() {
    rss1=$(kb "$APP_PID" VmRSS)
    hwm1=$(kb "$APP_PID" VmHWM)
    [ $((hwm1 - hwm0)) -ge $((250 * 1024)) ] && [ $((rss1 - rss0)) -lt $((16 * 1024)) ]
}

start_app
wait_until 10 hwm_steady "$APP_PID" || fail "the program's peak size kept rising after start-up"
rss0=$(kb "$APP_PID" VmRSS)
hwm0=$(kb "$APP_PID" VmHWM)
# Free Now! sits at 16,192 (80 x 20) in the window.
xdotool mousemove --window "$win" 50 202 click 1
wait_until 20 given_back
boxes=$(xdotool search --onlyvisible --name 'KB Free$' 2>/dev/null | wc -l)
[ "$boxes" -eq 0 ] || fail "an error box opened for a target that fits"
[ $((hwm1 - hwm0)) -ge $((250 * 1024)) ] || fail "peak grew by $((hwm1 - hwm0)) KiB only"
[ $((rss1 - rss0)) -lt $((16 * 1024)) ] || fail "resident size stayed $((rss1 - rss0)) KiB higher"
close_app "fitting target"
echo "reclaim of 256.0 MB: peak +$(((hwm1 - hwm0) / 1024)) MiB, resident back within $(((rss1 - rss0) / 1024)) MiB"

# A target beyond all memory: refused up front.
total_mb=$(awk '/^MemTotal:/ {print int($2 / 1024)}' /proc/meminfo)
printf '[Settings]\nTarget_Free_RAM1=%d\nTarget_Free_RAM2=0\n' $((total_mb * 2)) >"$ini"
start_app
wait_until 10 hwm_steady "$APP_PID" || fail "the program's peak size kept rising after start-up"
hwm0=$(kb "$APP_PID" VmHWM)
xdotool mousemove --window "$win" 50 202 click 1
gone_box() { ! xdotool search --onlyvisible --name 'KB Free$' >/dev/null 2>&1; }
error_box() {
    box=$(xdotool search --onlyvisible --name 'KB Free$' 2>/dev/null | head -n 1)
    [ -n "$box" ]
}
box=""
wait_until 5 error_box || { import -window root /tmp/reclaim-fail.png; fail "no error box for a target beyond memory"; }
hwm1=$(kb "$APP_PID" VmHWM)
[ $((hwm1 - hwm0)) -lt $((64 * 1024)) ] || fail "a refused run still committed $((hwm1 - hwm0)) KiB"
xdotool windowactivate --sync "$box" key Return
wait_until 5 gone_box || fail "Return did not close the error box"
close_app "refused target"
echo "PASS: reclaim commits and returns the target; a target beyond memory is refused holding nothing"
