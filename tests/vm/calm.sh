# shellcheck shell=sh
# Sourced by the test machine's run script (busybox sh, after init.sh's helpers): the program
# itself, started in the session with the kernel's method and a level it can never reach, beside
# a user's program at work (300 MiB of its own touched every second, a 64 MiB mapping of a file in
# use), measured for a while: what the machine swapped out, what CPU the program took, what the
# kernel reclaimed from the session.

# calm CASE SECONDS CACHE-ONLY(0|1) MAX-SWAP-OUT-MIB: one "VMTEST case CASE" verdict. Passes when
# the program still runs, it reclaimed something (without Cache only), the machine swapped out at
# most MAX-SWAP-OUT-MIB in SECONDS and the program stayed below a quarter of a CPU.
calm() {
    name=$1
    secs=$2
    cacheonly=$3
    maxswap=$4
    home=/tmp/home-$name
    mkdir -p "$home/.config/velto-quorvin"
    cat >"$home/.config/velto-quorvin/quorvin.ini" <<INI
[Settings]
Target_Free_RAM1=256
Target_Free_RAM2=0
Auto Recover Level1=900
Auto Recover Level2=0
Auto Recover Timer=0
[Extras]
Reclaim by=kernel
Cache only=$cacheonly
INI
    chown -R 1000:1000 "$home"
    drop_caches
    /vm/vm_run_as 1000 "$MANAGER/app.slice" /vm/vm_kernel_reclaim busy /mnt/fill.bin 300 64 \
        $((secs + 30)) &
    worker=$!
    sleep 5 # its memory is written and its mapping read
    swap0=$(awk '/^pswpout / {print $2}' /proc/vmstat)
    steal0=$(awk '/^pgsteal / {print $2}' "$MANAGER/memory.stat")
    t0=$(cut -d' ' -f1 /proc/uptime)
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR=/tmp QT_QPA_PLATFORM=offscreen \
        /vm/vm_run_as 1000 "$MANAGER/app.slice" /vm/quorvin >"/tmp/quorvin-$name.log" 2>&1 &
    program=$!
    sleep "$secs"
    t1=$(cut -d' ' -f1 /proc/uptime)
    swap1=$(awk '/^pswpout / {print $2}' /proc/vmstat)
    steal1=$(awk '/^pgsteal / {print $2}' "$MANAGER/memory.stat")
    ticks=$(awk '{print $14 + $15}' "/proc/$program/stat" 2>/dev/null)
    running=0
    kill -0 "$program" 2>/dev/null && running=1
    kill "$program" "$worker" 2>/dev/null
    sleep 2
    kill -9 "$program" "$worker" 2>/dev/null
    wait "$program" "$worker" 2>/dev/null
    swapmib=$(((swap1 - swap0) * 4 / 1024))
    stealmib=$(((steal1 - steal0) * 4 / 1024))
    # CPU in per cent of one processor; clock ticks are hundredths of a second.
    cpu=$(awk -v t="${ticks:-0}" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", t / (b - a)}')
    perminute=$(awk -v m="$swapmib" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f", m * 60 / (b - a)}')
    echo "VMTEST calm $name: ${secs} s, swapped out $swapmib MiB ($perminute MiB a minute)," \
        "the program $cpu% of a CPU, the session reclaimed $stealmib MiB, running $running"
    if [ "$running" -ne 1 ]; then
        echo "VMTEST calm $name: the program's output:"
        sed 's/^/VMTEST   /' "/tmp/quorvin-$name.log" | head -20
    fi
    ok=$(awk -v c="$cpu" 'BEGIN {print (c < 25) ? 1 : 0}')
    # With Cache only there may be no page cache to spare at all.
    [ "$cacheonly" -eq 1 ] || [ "$stealmib" -gt 0 ] || ok=0
    if [ "$running" -eq 1 ] && [ "$swapmib" -le "$maxswap" ] && [ "$ok" -eq 1 ]; then
        echo "VMTEST case $name passed"
    else
        echo "VMTEST case $name failed"
    fi
}
