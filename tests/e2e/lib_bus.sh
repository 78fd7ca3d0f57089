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

# Succeeds once the "gdbus monitor" writing to file $1 watches the program's signals: it tells
# the name's owner only after its match rule is in place.
monitor_ready() { grep -aq "^The name $BUS_NAME is owned by" "$1"; }

# Succeeds once the program answers on the bus: it read one of its properties.
bus_answers() { bus_is Percent '^[0-9]+$'; }
