# Helpers for the end-to-end tests of the program on the session bus. Needs lib_x.sh.
BUS_NAME=org.veltoquorvin.Quorvin
BUS_PATH=/org/veltoquorvin/Quorvin
BUS_IFACE=org.veltoquorvin.Quorvin

# One property's value as plain text (no quotes, no type).
bus_get() {
    gdbus call --session -d "$BUS_NAME" -o "$BUS_PATH" -m org.freedesktop.DBus.Properties.Get \
        "$BUS_IFACE" "$1" 2>/dev/null | sed -E "s/^\(<(int64 |uint32 )?'?([^'>]*)'?>,\)$/\2/"
}

# Whether property $1's value matches the extended regular expression $2.
bus_is() { [[ "$(bus_get "$1")" =~ $2 ]]; }

# Runs a command every 0.1 s until it succeeds or $1 seconds have passed; its last output goes to
# stdout, and its exit code is returned.
wait_until() {
    local secs=$1 out rc
    shift
    for _ in $(seq $((secs * 10))); do
        out=$("$@" 2>/dev/null)
        rc=$?
        if [ "$rc" -eq 0 ]; then
            [ -n "$out" ] && printf '%s\n' "$out"
            return 0
        fi
        sleep 0.1
    done
    [ -n "$out" ] && printf '%s\n' "$out"
    return "$rc"
}

# A figure of /proc/PID/status in KiB.
kb() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }

# Waits until the process's peak resident size has held still for half a second.
settle_hwm() {
    local last="" now
    for _ in $(seq 50); do
        now=$(kb "$1" VmHWM)
        [ "$now" = "$last" ] && return 0
        last=$now
        sleep 0.5
    done
}
