#!/usr/bin/env bash
# The kernel reclaim on real kernels: Debian's 6.1 and 6.12 booted in qemu, a user laid out as a
# desktop's service manager lays one out, the guest program run in each place the method is or is
# not offered, and the program itself as `quorvin --free-now --method=kernel`.
# Usage: kernel_reclaim.sh GUEST-PROGRAM RUN-AS-HELPER QUORVIN
# Exit 77 (a listed skip) where no machine can be booted here.
set -uo pipefail
# shellcheck source=lib_vm.sh
. "$(dirname "$0")/lib_vm.sh"
guest=$1
runas=$2
quorvin=$3
vm_test_setup

# The window runs on Qt's offscreen platform: no display server in the machine.
QT_PLATFORMS=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/platforms
if [ ! -e "$QT_PLATFORMS/libqoffscreen.so" ]; then
    echo "FAIL: Qt's offscreen platform plugin is not in $QT_PLATFORMS"
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One boot per kernel, all cases in it. 6.1 does not know "swappiness=", 6.12 does.
cases="delegated not-writable session swap calm calm-cache-only program program-refused"
vm_add_boot linux-image-amd64 "" "CACHE_ONLY=" $cases
vm_add_boot linux-image-6.12-amd64 "" "CACHE_ONLY=cache-only" $cases
cat >"$work/run.sh" <<'RUN'
as_user $MANAGER/init.scope /vm/vm_kernel_reclaim delegated /mnt/fill.bin $CACHE_ONLY
drop_caches
chown 0:0 $MANAGER/memory.reclaim
as_user $MANAGER/init.scope /vm/vm_kernel_reclaim not-writable /mnt/fill.bin
chown 1000:1000 $MANAGER/memory.reclaim
drop_caches
chown 1000:1000 $SLICE/memory.reclaim
as_user $SLICE/session-2.scope /vm/vm_kernel_reclaim session /mnt/fill.bin
drop_caches
mkswap /dev/vdb >/dev/null && swapon /dev/vdb
as_user $MANAGER/init.scope /vm/vm_kernel_reclaim swap /mnt/fill.bin $CACHE_ONLY

# The program's window beside a user's work, below a level it cannot reach: calm (no more
# reclaims than its hold-off allows, twice the target of 256 MB swapped out a minute at most),
# and Cache only kept where the kernel cannot keep it itself.
. /vm/calm.sh
calm calm 60 0 512
calm calm-cache-only 40 1 16
swapoff /dev/vdb

# The program itself, started in the session as a desktop starts it.
drop_caches
as_user $MANAGER/app.slice /bin/dd if=/mnt/fill.bin of=/dev/null bs=1M count=128 2>/dev/null
before=$(cat $MANAGER/memory.current)
out=$(as_user $MANAGER/app.slice /vm/quorvin --free-now=64 --method=kernel 2>&1)
rc=$?
after=$(cat $MANAGER/memory.current)
echo "VMTEST quorvin: exit $rc: $out"
echo "VMTEST quorvin: session $((before >> 20)) -> $((after >> 20)) MiB"
case "$out" in "freed 0.1 of 0.1 GB asked from the session in "*) ok=1 ;; *) ok=0 ;; esac
if [ $rc -eq 0 ] && [ $ok -eq 1 ] && [ $((before - after)) -ge $((58 << 20)) ]; then
    echo "VMTEST case program passed"
else
    echo "VMTEST case program failed"
fi
out=$(as_user $SLICE/session-2.scope /vm/quorvin --free-now=64 --method=kernel 2>&1)
rc=$?
echo "VMTEST quorvin outside the manager: exit $rc: $out"
case "$out" in *"does not run under your own service manager"*) ok=1 ;; *) ok=0 ;; esac
if [ $rc -eq 1 ] && [ $ok -eq 1 ]; then
    echo "VMTEST case program-refused passed"
else
    echo "VMTEST case program-refused failed"
fi
RUN
VM_SWAP_MIB=256
# The user's session bus in the machine: the daemon, its configuration, a client to ask, and
# the user's entry, which the daemon looks up.
vm_user_tree "$work/root"
vm_run_boots "$work" "$work/run.sh" "$guest" "$runas" "$quorvin" "$VM_DIR/calm.sh" "+$work/root" \
    "@$QT_PLATFORMS/libqoffscreen.so" @/usr/bin/dbus-daemon @/usr/share/dbus-1/session.conf \
    @/usr/bin/dbus-send || exit $?
vm_verdicts || exit 1
echo "PASS: the kernel reclaim on both kernels"
