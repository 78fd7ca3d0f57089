#!/usr/bin/env bash
# The kernel reclaim on real kernels: Debian's 6.1 and 6.12 booted in qemu, a user laid out as a
# desktop's service manager lays one out, the guest program run in each place the method is or is
# not offered. Usage: kernel_reclaim.sh GUEST-PROGRAM RUN-AS-HELPER
# Exit 77 (a listed skip) where no machine can be booted here.
set -uo pipefail
# shellcheck source=lib_vm.sh
. "$(dirname "$0")/lib_vm.sh"
guest=$1
runas=$2
VM_CACHE=${QUORVIN_BUILD_DIR:-${TMPDIR:-/tmp}}/vm-cache
mkdir -p "$VM_CACHE"

missing=$(vm_missing_tool)
if [ -n "$missing" ]; then
    echo "SKIP: $missing is not installed (scripts/deps.sh --tests installs it)"
    exit $VM_SKIP
fi
vm_disk "$VM_CACHE/disk.img" || { echo "FAIL: cannot make the disk image"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# META:EXPECTATION — 6.1 does not know "swappiness=", 6.12 does.
for kernel in linux-image-amd64: linux-image-6.12-amd64:cache-only; do
    meta=${kernel%%:*}
    cacheOnly=${kernel#*:}
    if ! kdir=$(vm_fetch_kernel "$meta"); then
        echo "SKIP: cannot fetch the kernel package behind $meta"
        exit $VM_SKIP
    fi
    cat >"$work/run.sh" <<RUN
as_user \$MANAGER/init.scope /vm/vm_kernel_reclaim delegated /mnt/fill.bin $cacheOnly
drop_caches
chown 0:0 \$MANAGER/memory.reclaim
as_user \$MANAGER/init.scope /vm/vm_kernel_reclaim not-writable /mnt/fill.bin
chown 1000:1000 \$MANAGER/memory.reclaim
drop_caches
chown 1000:1000 \$SLICE/memory.reclaim
as_user \$SLICE/session-2.scope /vm/vm_kernel_reclaim session /mnt/fill.bin
drop_caches
mkswap /dev/vdb >/dev/null && swapon /dev/vdb
as_user \$MANAGER/init.scope /vm/vm_kernel_reclaim swap /mnt/fill.bin $cacheOnly
RUN
    vm_initramfs "$work/initrd" "$kdir" "$work/run.sh" "$guest" "$runas"
    log=$work/console-$meta.log
    truncate -s 0 "$work/swap.img" && truncate -s 256M "$work/swap.img"
    secs=$(vm_boot "$kdir" "$work/initrd" "$VM_CACHE/disk.img" "$log" "$work/swap.img")
    grep -a '^VMTEST' "$log" | tr -d '\r'
    echo "$meta ($(basename "$kdir")): ${secs} s from qemu's start to its exit"
    ok=1
    grep -aq '^VMTEST end' "$log" || { echo "FAIL: $meta did not run to the end"; ok=0; }
    for c in delegated not-writable session swap; do
        grep -aq "^VMTEST case $c passed" "$log" || { echo "FAIL: $meta: case $c"; ok=0; }
    done
    if grep -aq 'FAIL' "$log"; then ok=0; fi
    if [ $ok -eq 0 ]; then
        echo "--- console of $meta ---"
        tail -n 60 "$log"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "PASS: the kernel reclaim on both kernels"
exit $failed
