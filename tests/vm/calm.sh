# shellcheck shell=sh
# Sourced by the test machine's run script (busybox sh, after init.sh's helpers): the program
# itself, started in the session with the kernel's method and a level it can never reach, beside
# a user's program at work (300 MiB of its own touched every second, a 64 MiB mapping of a file in
# use), on a session bus of the user's own, measured for a while: what the machine swapped out,
# the reclaims the program started (its reclaim log), what the kernel reclaimed from the session,
# whether the program answers on the bus at the end, and what CPU it took.

# calm_scene NAME SECONDS CACHE-ONLY(0|1) LEVEL-MB: the scene for SECONDS with Auto Recover Level1
# at LEVEL-MB (0: off) and a target of 256 MB; prints its figures and leaves them in swapmib,
# requests, stealmib, cpu (per cent of one processor), running (1 when the program still ran) and
# answered (1 when it answered on the bus at the end).
calm_scene() {
    name=$1
    secs=$2
    cacheonly=$3
    level=$4
    home=/tmp/home-$name
    rm -rf "$home"
    mkdir -p "$home/.config/velto-quorvin"
    cat >"$home/.config/velto-quorvin/quorvin.ini" <<INI
[Settings]
Target_Free_RAM1=256
Target_Free_RAM2=0
Auto Recover Level1=$level
Auto Recover Level2=0
Auto Recover Timer=0
[Extras]
Reclaim by=kernel
Cache only=$cacheonly
Keep a reclaim log=1
INI
    chown -R 1000:1000 "$home"
    drop_caches
    /vm/vm_run_as 1000 "$MANAGER/app.slice" /vm/vm_kernel_reclaim busy /mnt/fill.bin 300 64 \
        $((secs + 600)) >"/tmp/busy-$name.out" &
    worker=$!
    # Its memory written and its mapping read once, however long the machine takes for that.
    for _ in $(seq 1200); do
        grep -q '^VMTEST busy ready' "/tmp/busy-$name.out" && break
        sleep 0.1
    done
    swap0=$(awk '/^pswpout / {print $2}' /proc/vmstat)
    steal0=$(awk '/^pgsteal / {print $2}' "$MANAGER/memory.stat")
    t0=$(cut -d' ' -f1 /proc/uptime)
    bus=$(/vm/vm_run_as 1000 "$MANAGER/app.slice" /usr/bin/dbus-daemon --session --fork \
        --print-address=1 --print-pid=1)
    address=$(echo "$bus" | head -n 1)
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR=/tmp QT_QPA_PLATFORM=offscreen \
        DBUS_SESSION_BUS_ADDRESS="$address" \
        /vm/vm_run_as 1000 "$MANAGER/app.slice" /vm/quorvin >"/tmp/quorvin-$name.log" 2>&1 &
    program=$!
    sleep "$secs"
    t1=$(cut -d' ' -f1 /proc/uptime)
    swap1=$(awk '/^pswpout / {print $2}' /proc/vmstat)
    steal1=$(awk '/^pgsteal / {print $2}' "$MANAGER/memory.stat")
    ticks=$(awk '{print $14 + $15}' "/proc/$program/stat" 2>/dev/null)
    # However slow the machine, a program that is not stuck answers well within the reply's limit.
    answer=$(env DBUS_SESSION_BUS_ADDRESS="$address" /vm/vm_run_as 1000 "$MANAGER/app.slice" \
        /usr/bin/dbus-send --session --print-reply --reply-timeout=25000 \
        --dest=org.veltoquorvin.Quorvin /org/veltoquorvin/Quorvin \
        org.freedesktop.DBus.Properties.Get string:org.veltoquorvin.Quorvin string:AvailableKiB 2>&1)
    answered=0
    case "$answer" in *"variant"*"int"*) answered=1 ;; esac
    running=0
    kill -0 "$program" 2>/dev/null && running=1
    # The seconds the program ran, for the reclaims it may have started.
    ran=$(awk -v a="$t0" -v b="$(cut -d' ' -f1 /proc/uptime)" 'BEGIN {printf "%.0f", b - a + 1}')
    kill "$program" "$worker" 2>/dev/null
    sleep 2
    kill -9 "$program" "$worker" 2>/dev/null
    wait "$program" "$worker" 2>/dev/null
    kill "$(echo "$bus" | sed -n 2p)" 2>/dev/null
    swapmib=$(((swap1 - swap0) * 4 / 1024))
    stealmib=$(((steal1 - steal0) * 4 / 1024))
    requests=$(grep -c '"trigger":"level"' "$home/.local/state/velto-quorvin/reclaims.jsonl" 2>/dev/null)
    requests=${requests:-0}
    # CPU in per cent of one processor; clock ticks are hundredths of a second.
    cpu=$(awk -v t="${ticks:-0}" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", t / (b - a)}')
    perminute=$(awk -v m="$swapmib" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f", m * 60 / (b - a)}')
    echo "VMTEST calm $name: ${secs} s, swapped out $swapmib MiB ($perminute MiB a minute)," \
        "$requests reclaims started, the session reclaimed $stealmib MiB, the program $cpu% of a" \
        "CPU, running $running, answered on the bus $answered"
    [ "$answered" -eq 1 ] || echo "VMTEST calm $name: the bus said: $answer"
    if [ "$running" -ne 1 ]; then
        echo "VMTEST calm $name: the program's output:"
        sed 's/^/VMTEST   /' "/tmp/quorvin-$name.log" | head -20
    fi
}

# calm CASE SECONDS CACHE-ONLY(0|1) MAX-SWAP-OUT-MIB: the scene below a level of 900 MB, and one
# "VMTEST case CASE" verdict on what the machine's speed does not change. Passes when the program
# still runs and answers on the bus, it reclaimed something (without Cache only), it started no
# more reclaims than its hold-off allows in SECONDS (30 s after the first, twice as long after
# each further one) and the machine swapped out at most MAX-SWAP-OUT-MIB. Its CPU is a benchmark's figure
# (bench/vm_reclaim.sh).
calm() {
    calm_scene "$1" "$2" "$3" 900
    maxswap=$4
    # The first reclaim at once, the next after each hold-off, in the seconds the program ran.
    allowed=$(awk -v s="$ran" 'BEGIN {n = 1; h = 30; t = h; while (t <= s) {n++; h = (h * 2 > 300) ? 300 : h * 2; t += h} print n}')
    ok=1
    [ "$running" -eq 1 ] && [ "$answered" -eq 1 ] || ok=0
    # With Cache only there may be no page cache to spare at all.
    [ "$cacheonly" -eq 1 ] || [ "$stealmib" -gt 0 ] || ok=0
    [ "$requests" -le "$allowed" ] || { echo "VMTEST calm $name: more than $allowed reclaims"; ok=0; }
    [ "$swapmib" -le "$maxswap" ] || { echo "VMTEST calm $name: more than $maxswap MiB swapped out"; ok=0; }
    if [ "$ok" -eq 1 ]; then
        echo "VMTEST case $name passed"
    else
        echo "VMTEST case $name failed"
    fi
}
