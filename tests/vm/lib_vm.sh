# Shared by the tests and benchmarks that run inside a small virtual machine: a Debian kernel
# fetched as a package, an initramfs with busybox and the programs under test, an ext4 disk whose
# reads give real page cache, and qemu under TCG (no KVM needed). Source it; set VM_CACHE first
# (vm_test_setup and vm_bench_setup do).
#
# A test is a list of boots. A boot is one kernel package and one kernel command line, booted
# once; it runs all of the test's cases for that pair, one after the other, in the one machine.
# Adding a case is adding it to the run script and to the cases its boots expect; adding a kernel
# or a command line is one more vm_add_boot line:
#
#   vm_test_setup
#   vm_add_boot linux-image-amd64 psi=1 "" lean-cold lean-rss     # META APPEND VARS CASE...
#   vm_add_boot linux-image-6.12-amd64 "" "CACHE_ONLY=1" calm
#   vm_run_boots "$work" "$work/run.sh" PROGRAM... || exit $?     # 77: a listed skip
#   vm_verdicts                                                    # 1 when any boot failed
#
# The run script (busybox sh) is sourced by init.sh after its helpers and after the boot's own
# settings: VM_BOOT ("META APPEND"), the command line in VM_APPEND and the boot's VARS
# (blank-separated NAME=VALUE words), so that one script serves every boot and branches where a
# kernel or a command line asks for it. Each case prints "VMTEST case NAME passed" (or failed).
# Boots run VM_PARALLEL at a time (4 unless set: the machines mostly wait on their scenes, two of
# them took a third of one host core between them); every boot of a test shares its programs, and
# its initramfs is that common part followed by the kernel's modules and the boot's settings.
# shellcheck shell=bash

VM_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VM_SKIP=77

# The tools a boot needs, or the first one missing.
vm_missing_tool() {
    local t
    for t in qemu-system-x86_64 mkfs.ext4 cpio apt-get apt-cache dpkg-deb xz ldd; do
        command -v "$t" >/dev/null || { echo "$t"; return; }
    done
    if [ ! -x /bin/busybox ] || ldd /bin/busybox >/dev/null 2>&1; then
        echo "busybox-static"
    fi
}

# vm_fetch_kernel META: the folder (in VM_CACHE) holding the kernel and the modules it needs for
# the disk, fetched once from the package that META (e.g. linux-image-amd64) stands for.
vm_fetch_kernel() {
    local meta=$1 pkg dir deb lock
    pkg=$(apt-cache depends "$meta" 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
    if [ -z "$pkg" ] && [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq >/dev/null 2>&1
        pkg=$(apt-cache depends "$meta" 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
    fi
    [ -n "$pkg" ] || return 1
    dir=$VM_CACHE/$pkg
    # Tests that run at the same time fetch each package once, one after the other.
    exec {lock}>"$VM_CACHE/.fetch.lock" && flock "$lock"
    if [ ! -e "$dir/.done" ]; then
        mkdir -p "$VM_CACHE/debs"
        (cd "$VM_CACHE/debs" && apt-get download -qq "$pkg") >/dev/null 2>&1 || return 1
        deb=$(ls "$VM_CACHE/debs/${pkg}_"*.deb 2>/dev/null | head -1)
        [ -n "$deb" ] || return 1
        rm -rf "$dir"
        mkdir -p "$dir"
        dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$dir" --wildcards './boot/vmlinuz-*' \
            './lib/modules/*/kernel/drivers/block/*' './lib/modules/*/kernel/drivers/virtio/*' \
            './lib/modules/*/kernel/fs/*' './lib/modules/*/kernel/lib/*' \
            './lib/modules/*/kernel/crypto/*' || return 1
        rm -f "$deb"
        touch "$dir/.done"
    fi
    exec {lock}>&-
    echo "$dir"
}

# vm_modules KERNEL-DIR DEST: copies the modules the virtio disk and ext4 need (with what they
# depend on, uncompressed) to DEST and writes DEST/order, dependencies first.
vm_modules() {
    local mdir dest=$2
    mdir=$(echo "$1"/lib/modules/*)
    local -A seen=()
    local -a order=()
    _vm_visit() {
        local name=$1 f deps d
        [ -n "${seen[$name]:-}" ] && return 0
        seen[$name]=1
        f=$(find "$mdir" \( -name "$name.ko" -o -name "$name.ko.xz" -o -name "${name//_/-}.ko" \
            -o -name "${name//_/-}.ko.xz" \) | head -1)
        [ -n "$f" ] || return 0 # built into the kernel
        case $f in
        *.xz) xz -dc "$f" >"$dest/$name.ko" ;;
        *) cp "$f" "$dest/$name.ko" ;;
        esac
        deps=$(tr '\0' '\n' <"$dest/$name.ko" | sed -n 's/^depends=//p' | head -1)
        for d in ${deps//,/ }; do
            _vm_visit "$d"
        done
        order+=("$name")
    }
    local m
    for m in virtio_pci virtio_blk crc32c_generic ext4; do
        _vm_visit "$m"
    done
    printf '%s\n' "${order[@]}" >"$dest/order"
}

# vm_disk IMAGE: an ext4 image holding /fill.bin, 320 MiB of file data, made once.
vm_disk() {
    local image=$1 d lock rc=0
    # Tests that run at the same time make the image once, one after the other.
    exec {lock}>"$image.lock" && flock "$lock"
    if [ ! -e "$image" ]; then
        d=$(mktemp -d)
        yes 'page cache to reclaim' | head -c 320M >"$d/fill.bin"
        mkfs.ext4 -q -F -L quorvin -d "$d" "$image.tmp" 360M >/dev/null && mv "$image.tmp" "$image"
        rc=$?
        rm -rf "$d"
    fi
    exec {lock}>&-
    return $rc
}

# vm_initramfs_common OUT RUN-SCRIPT PROGRAM...: the part of an uncompressed initramfs that every
# kernel shares: busybox, the init, the run script and each program (in /vm; one written @PATH
# keeps its own path, as a plugin must) with the shared libraries it loads. One written +FOLDER is
# a tree laid into the machine's root as it stands (files at the paths a program looks for them).
vm_initramfs_common() {
    local out=$1 run=$2 stage p lib
    shift 2
    stage=$(mktemp -d)
    chmod 755 "$stage" # the root of the machine: every user walks through it
    mkdir -p "$stage"/{bin,vm,proc,sys,dev,mnt,tmp}
    cp /bin/busybox "$stage/bin/busybox"
    install -m 755 "$VM_DIR/init.sh" "$stage/init"
    install -m 644 "$run" "$stage/vm/run.sh"
    for p in "$@"; do
        if [ "${p#+}" != "$p" ]; then
            cp -a "${p#+}/." "$stage/"
            continue
        elif [ "${p#@}" != "$p" ]; then
            p=${p#@}
            cp -rL --parents "$p" "$stage"
        else
            cp -L "$p" "$stage/vm/"
        fi
        [ -d "$p" ] && continue
        for lib in $(ldd "$p" 2>/dev/null | grep -o '/[^ ]*'); do
            [ -e "$stage$lib" ] || cp -L --parents "$lib" "$stage"
        done
    done
    (cd "$stage" && find . | cpio -o -H newc --quiet) >"$out"
    rm -rf "$stage"
}

# vm_initramfs_boot OUT COMMON KERNEL-DIR [SETTINGS]: the initramfs of one boot: the common part
# followed by a second archive with the kernel's modules and /vm/boot.sh, the boot's settings
# (shell assignments, one a line), which init.sh reads before the run script. The kernel unpacks
# the archives one after the other.
vm_initramfs_boot() {
    local out=$1 common=$2 kdir=$3 settings=${4:-} stage
    stage=$(mktemp -d)
    chmod 755 "$stage"
    mkdir -p "$stage/vm/modules"
    vm_modules "$kdir" "$stage/vm/modules"
    printf '%s\n' "$settings" >"$stage/vm/boot.sh"
    { cat "$common"; (cd "$stage" && find vm | cpio -o -H newc --quiet); } >"$out"
    rm -rf "$stage"
}

# vm_user_tree DIR: a tree for the machine's root (give it as +DIR) with the entries of root and
# of the user (uid 1000) that programs look up, such as the session bus's daemon.
vm_user_tree() {
    mkdir -p "$1/etc"
    printf 'root:x:0:0:root:/root:/bin/sh\nuser:x:1000:1000:user:/home/user:/bin/sh\n' >"$1/etc/passwd"
    printf 'root:x:0:\nuser:x:1000:\n' >"$1/etc/group"
}

# vm_boot KERNEL-DIR INITRD DISK LOG [SWAP-IMAGE]: boots, runs, powers off; the console goes to
# LOG. A swap image, when given, is the machine's second disk (/dev/vdb). Prints the seconds from
# qemu's start to its exit. VM_APPEND adds to the kernel's command line; VM_TIMEOUT (seconds,
# 420 unless set) ends a machine that does not power off; VM_MEMORY is its memory (1024 MiB).
vm_boot() {
    local kdir=$1 initrd=$2 disk=$3 log=$4 start end
    local -a swap=()
    [ -n "${5:-}" ] && swap=(-drive "file=$5,if=virtio,format=raw")
    start=$(date +%s.%N)
    timeout "${VM_TIMEOUT:-420}" qemu-system-x86_64 -accel tcg -cpu max -m "${VM_MEMORY:-1024}" -smp 2 -nodefaults -display none \
        -no-reboot -monitor none -serial "file:$log" \
        -kernel "$(echo "$kdir"/boot/vmlinuz-*)" -initrd "$initrd" \
        -append "console=ttyS0 loglevel=3 panic=-1 rdinit=/init ${VM_APPEND:-}" \
        -drive "file=$disk,if=virtio,format=raw,readonly=on" "${swap[@]}" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.1f\n", e - s}'
}

# vm_test_setup: for a test script, before its boots: VM_CACHE in the build folder, and the
# disk image. Exits with a listed skip where a tool is missing, with a failure where the disk
# cannot be made.
vm_test_setup() {
    VM_CACHE=${QUORVIN_BUILD_DIR:-${TMPDIR:-/tmp}}/vm-cache
    mkdir -p "$VM_CACHE"
    local missing
    missing=$(vm_missing_tool)
    if [ -n "$missing" ]; then
        echo "SKIP: $missing is not installed (scripts/deps.sh --tests installs it)"
        exit $VM_SKIP
    fi
    vm_disk "$VM_CACHE/disk.img" || { echo "FAIL: cannot make the disk image"; exit 1; }
}

# vm_add_boot META APPEND VARS CASE...: one more boot of the test: the kernel that the package META
# stands for, booted with APPEND added to its command line, the run script seeing VARS (blank-
# separated NAME=VALUE words, no quotes or blanks inside), and the cases it must pass.
VM_BOOTS=()
vm_add_boot() {
    local meta=$1 append=$2 vars=$3
    shift 3
    VM_BOOTS+=("$meta|$append|$vars|$*")
}

# vm_run_boots WORK RUN-SCRIPT PROGRAM...: fetches the kernels, makes the initramfs of each boot
# (the programs as vm_initramfs_common takes them) and boots them, VM_PARALLEL at a time (4
# unless set), each with a swap disk of its own of VM_SWAP_MIB where that is set. Boot i's
# console goes to WORK/console-i.log and its seconds to WORK/secs-i. Returns 77 (after saying
# which) where a kernel cannot be fetched, 1 where an initramfs cannot be made.
vm_run_boots() {
    local work=$1 run=$2 i meta append vars kdir settings swap running=0
    shift 2
    local -a kdirs=()
    for i in "${!VM_BOOTS[@]}"; do
        IFS='|' read -r meta append vars _ <<<"${VM_BOOTS[$i]}"
        if ! kdir=$(vm_fetch_kernel "$meta"); then
            echo "SKIP: cannot fetch the kernel package behind $meta"
            return $VM_SKIP
        fi
        kdirs[i]=$kdir
    done
    vm_initramfs_common "$work/common.cpio" "$run" "$@" || { echo "FAIL: cannot make the initramfs"; return 1; }
    for i in "${!VM_BOOTS[@]}"; do
        IFS='|' read -r meta append vars _ <<<"${VM_BOOTS[$i]}"
        settings="VM_BOOT='$meta${append:+ $append}'"$'\n'"VM_APPEND='$append'"
        [ -n "$vars" ] && settings+=$'\n'"$(tr ' ' '\n' <<<"$vars")"
        vm_initramfs_boot "$work/initrd-$i" "$work/common.cpio" "${kdirs[i]}" "$settings" ||
            { echo "FAIL: cannot make the initramfs of boot $i"; return 1; }
    done
    rm -f "$work/common.cpio"
    for i in "${!VM_BOOTS[@]}"; do
        IFS='|' read -r meta append vars _ <<<"${VM_BOOTS[$i]}"
        if [ "$running" -ge "${VM_PARALLEL:-4}" ]; then
            wait -n
            running=$((running - 1))
        fi
        swap=""
        if [ -n "${VM_SWAP_MIB:-}" ]; then
            swap=$work/swap-$i.img
            rm -f "$swap"
            truncate -s "${VM_SWAP_MIB}M" "$swap"
        fi
        (VM_APPEND=$append vm_boot "${kdirs[i]}" "$work/initrd-$i" "$VM_CACHE/disk.img" \
            "$work/console-$i.log" $swap >"$work/secs-$i"
            rm -f "$work/initrd-$i" $swap) &
        running=$((running + 1))
    done
    wait
    VM_WORK=$work
}

# vm_verdicts: after vm_run_boots, each boot's verdict (vm_verdict); 1 when any boot failed.
vm_verdicts() {
    local i meta append vars cases kernel failed=0
    for i in "${!VM_BOOTS[@]}"; do
        IFS='|' read -r meta append vars cases <<<"${VM_BOOTS[$i]}"
        kernel=$(grep -a -m1 '^VMTEST kernel' "$VM_WORK/console-$i.log" 2>/dev/null | tr -d '\r' | cut -d' ' -f3)
        # shellcheck disable=SC2086 # the cases are words
        vm_verdict "$meta${kernel:+ ($kernel)}${append:+, booted with $append}" "$VM_WORK/console-$i.log" \
            "$(cat "$VM_WORK/secs-$i")" $cases || failed=1
    done
    return $failed
}

# vm_verdict BOOT LOG SECONDS CASE...: prints what the machine said and how long it ran; fails
# (with the console's end) unless it ran to the end, passed every case and said no FAIL.
vm_verdict() {
    local boot=$1 log=$2 secs=$3 ok=1 c
    shift 3
    echo "=== $boot"
    grep -a '^VMTEST' "$log" | tr -d '\r'
    echo "$boot: ${secs} s from qemu's start to its exit"
    grep -aq '^VMTEST end' "$log" || { echo "FAIL: $boot did not run to the end"; ok=0; }
    for c in "$@"; do
        grep -aq "^VMTEST case $c passed" "$log" || { echo "FAIL: $boot: case $c"; ok=0; }
    done
    if grep -aq 'FAIL' "$log"; then ok=0; fi
    if [ $ok -eq 0 ]; then
        echo "--- console of $boot ---"
        tail -n 60 "$log"
        return 1
    fi
}

# vm_bench_setup BUILD-DIR PROGRAM...: for a benchmark, before its boots: VM_CACHE in the build
# folder, the programs built, the tools there and the disk image made; says what is missing and
# exits 1 otherwise.
vm_bench_setup() {
    local build=$1 p missing
    shift
    VM_CACHE=$build/vm-cache
    mkdir -p "$VM_CACHE"
    for p in "$@"; do
        [ -x "$p" ] || { echo "build $p first (ninja -C $build)" >&2; exit 1; }
    done
    missing=$(vm_missing_tool)
    [ -z "$missing" ] || { echo "$missing is not installed" >&2; exit 1; }
    vm_disk "$VM_CACHE/disk.img" || exit 1
}
