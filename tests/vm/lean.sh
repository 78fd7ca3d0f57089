#!/usr/bin/env bash
# Keeping the session lean on real kernels: Debian's 6.1 and 6.12 booted in qemu (with PSI, which
# Debian's kernels keep off unless booted with psi=1), a scripted desktop session (cold page cache
# read once, a working set mapped and read every second, an idle program) and `quorvin --lean` in
# it for 90 s, then SIGTERM.
# Usage: lean.sh GUEST-PROGRAM RUN-AS-HELPER QUORVIN
# Exit 77 (a listed skip) where no machine can be booted here.
set -uo pipefail
# shellcheck source=lib_vm.sh
. "$(dirname "$0")/lib_vm.sh"
guest=$1
runas=$2
quorvin=$3
vm_test_setup

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The session: 136 MiB of the file read once (cold), the next 64 MiB mapped and read every second
# (the working set, 16384 pages), 16 MiB of an idle program's own memory.
cat >"$work/run.sh" <<'RUN'
stat_of() { awk -v k="$1" '$1 == k {print $2}' $MANAGER/memory.stat; }
some_total() { sed -n 's/^some .*total=\([0-9]*\).*/\1/p' $MANAGER/memory.pressure; }
uptime_us() { awk '{printf "%.0f\n", $1 * 1000000}' /proc/uptime; }
drop_caches
as_user $MANAGER/app.slice /bin/dd if=/mnt/fill.bin of=/dev/null bs=1M count=136 2>/dev/null
as_user $MANAGER/app.slice /vm/vm_lean idle 16 110 &
as_user $MANAGER/app.slice /vm/vm_lean workset /mnt/fill.bin 136 64 100 >/tmp/workset.out &
workset=$!
sleep 5
file0=$(stat_of file)
some0=$(some_total)
t0=$(uptime_us)
echo "VMTEST lean: session $(($(cat $MANAGER/memory.current) >> 20)) MiB, file $((file0 >> 20)) MiB, pressure: $(head -1 $MANAGER/memory.pressure)"
# Not through as_user: a function in the background is a shell of its own, and $! would be it.
/vm/vm_run_as 1000 $MANAGER/app.slice /vm/quorvin --lean >/tmp/lean.out 2>&1 &
lean=$!
sleep 90
hwm=$(awk '/^VmHWM/ {print $2}' /proc/$lean/status)
kill -TERM $lean
wait $lean
rc=$?
t1=$(uptime_us)
file1=$(stat_of file)
some1=$(some_total)
wait $workset
sed 's/^/VMTEST lean output: /' /tmp/lean.out
cat /tmp/workset.out
echo "VMTEST lean: file $((file0 >> 20)) -> $((file1 >> 20)) MiB, session $(($(cat $MANAGER/memory.current) >> 20)) MiB, stall $((some1 - some0)) us in $((t1 - t0)) us, peak RSS ${hwm:-?} KiB, exit $rc"
majfaults=$(sed -n 's/^VMTEST workset majfaults=\([0-9]*\).*/\1/p' /tmp/workset.out)
seconds=$(sed -n 's/^VMTEST workset .*seconds=\([0-9]*\).*/\1/p' /tmp/workset.out)
check() { if [ "$2" -eq 1 ]; then echo "VMTEST case $1 passed"; else echo "VMTEST case $1 failed"; fi; }
# At least 80 % of the cold 136 MiB given back.
check cold $(( (file0 - file1) >= (136 << 20) * 8 / 10 ))
# At most 2 % of the working set's pages a minute in major faults.
check workset $(( ${majfaults:-999999} * 60 * 100 <= 16384 * 2 * ${seconds:-1} ))
check stall $(( (some1 - some0) * 100 <= (t1 - t0) ))
check rss $(( ${hwm:-999999} < 100 * 1024 ))
check sigterm $(( rc == 0 ))
case "$(cat /tmp/lean.out)" in *"lean: gave back "*) check report 1 ;; *) check report 0 ;; esac
RUN
failed=0
for meta in linux-image-amd64 linux-image-6.12-amd64; do
    if ! kdir=$(vm_fetch_kernel "$meta"); then
        echo "SKIP: cannot fetch the kernel package behind $meta"
        exit $VM_SKIP
    fi
    vm_initramfs "$work/initrd" "$kdir" "$work/run.sh" "$guest" "$runas" "$quorvin"
    log=$work/console-$meta.log
    secs=$(VM_APPEND="psi=1" VM_TIMEOUT=400 vm_boot "$kdir" "$work/initrd" "$VM_CACHE/disk.img" "$log")
    vm_verdict "$meta ($(basename "$kdir"))" "$log" "$secs" \
        cold workset stall rss sigterm report || failed=1
done
[ $failed -eq 0 ] && echo "PASS: keeping the session lean on both kernels"
exit $failed
