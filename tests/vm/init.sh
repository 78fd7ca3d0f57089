#!/bin/busybox sh
# The test machine's first process: mounts what a desktop's system manager would, lays out the
# cgroups of a logged-in user as the system's service manager does, reads the boot's settings
# (/vm/boot.sh), runs /vm/run.sh and powers the machine off. Output goes to the console, which
# the host reads.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp

while read -r m; do
    insmod "/vm/modules/$m.ko" 2>/dev/null
done </vm/modules/order
# The disk appears once its driver has probed it, which a busy host can hold up for seconds.
for _ in $(seq 300); do
    [ -b /dev/vda ] && break
    sleep 0.1
done
mount -t ext4 -o ro,noload /dev/vda /mnt || echo "VMTEST FAIL: the disk did not mount"

CG=/sys/fs/cgroup
SLICE=$CG/user.slice/user-1000.slice
MANAGER=$SLICE/user@1000.service
mount -t cgroup2 -o nsdelegate cgroup2 $CG
mkdir -p $MANAGER/init.scope $MANAGER/app.slice $SLICE/session-2.scope
for g in $CG $CG/user.slice $SLICE $MANAGER; do
    echo +memory >$g/cgroup.subtree_control
done
# What the service manager hands to the user: the manager's folder, the files the kernel names as
# safe to delegate, and everything below it.
chown 1000:1000 $MANAGER
for f in $(cat /sys/kernel/cgroup/delegate); do
    [ -e $MANAGER/$f ] && chown 1000:1000 $MANAGER/$f
done
chown -R 1000:1000 $MANAGER/init.scope $MANAGER/app.slice

drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}
# as_user CGROUP PROGRAM ARGS...: runs a program as uid 1000 inside the given cgroup.
as_user() {
    group=$1
    shift
    /vm/vm_run_as 1000 "$group" "$@"
}

[ -e /vm/boot.sh ] && . /vm/boot.sh
echo "VMTEST kernel $(uname -r)"
echo "VMTEST cmdline $(cat /proc/cmdline)"
echo "VMTEST delegate $(cat /sys/kernel/cgroup/delegate | tr '\n' ' ')"
. /vm/run.sh
echo "VMTEST end"
poweroff -f
