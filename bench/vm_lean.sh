#!/usr/bin/env bash
# Keeping the session lean beside the blunt ways, on real kernels (Debian's 6.1 and 6.12 in qemu,
# TCG, booted with psi=1): a session with cold page cache read once, a working set mapped and
# read every second and an idle program; then nothing, `quorvin --lean` for a while, the
# ballast's one reclaim (`quorvin --free-now=MB --method=ballast`) or root's drop_caches; then a
# 500 MiB allocation, the next program starting. Both kernels boot side by side.
#
#   bench/vm_lean.sh [BUILD-DIR] [RUNS] [LEAN-SECONDS]
#
# Figures, medians of RUNS: the page cache given back (of the session's file pages), the working
# set's major faults from the start of the method to 30 s after its end, the session's "some" stall during, the allocation's time
# and the system's "full" stall during it. Needs what the VM test needs and a build with the
# tests.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
runs=${2:-3}
leanSeconds=${3:-120}
cold=256
ballastMiB=256
# shellcheck source=../tests/vm/lib_vm.sh
. "$src/tests/vm/lib_vm.sh"
guest=$build/tests/vm/vm_lean
runas=$build/tests/vm/vm_run_as
quorvin=$build/quorvin
vm_bench_setup "$build" "$guest" "$runas" "$quorvin"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/run.sh" <<RUN
some_total() { sed -n 's/^some .*total=\([0-9]*\).*/\1/p' \$MANAGER/memory.pressure; }
file_bytes() { awk '\$1 == "file" {print \$2}' \$MANAGER/memory.stat; }
uptime_us() { awk '{printf "%.0f\n", \$1 * 1000000}' /proc/uptime; }
faults() { cat /tmp/ws.faults 2>/dev/null || echo 0; }
for i in \$(seq $runs); do
    for method in none lean ballast drop_caches; do
        drop_caches
        rm -f /tmp/ws.faults
        # Started without as_user, so that \$! is the program and not a shell around it.
        /vm/vm_run_as 1000 \$MANAGER/app.slice /vm/vm_lean idle 16 100000 &
        idle=\$!
        /vm/vm_run_as 1000 \$MANAGER/app.slice /vm/vm_lean workset /mnt/fill.bin $cold 64 100000 /tmp/ws.faults >/dev/null &
        workset=\$!
        as_user \$MANAGER/app.slice /bin/dd if=/mnt/fill.bin of=/dev/null bs=1M count=$cold 2>/dev/null
        sleep 5
        file0=\$(file_bytes); some0=\$(some_total); t0=\$(uptime_us); f0=\$(faults)
        case \$method in
        lean)
            /vm/vm_run_as 1000 \$MANAGER/app.slice /vm/quorvin --lean >/dev/null 2>&1 &
            lean=\$!
            sleep $leanSeconds
            kill -TERM \$lean; wait \$lean ;;
        ballast) echo "VMBENCH-NOTE ballast: \$(as_user \$MANAGER/app.slice /vm/quorvin --free-now=$ballastMiB --method=ballast 2>&1)" ;;
        drop_caches) sync; echo 3 >/proc/sys/vm/drop_caches ;;
        esac
        t1=\$(uptime_us); file1=\$(file_bytes); some1=\$(some_total)
        sleep 30
        f2=\$(faults)
        a=\$(as_user \$MANAGER/app.slice /vm/vm_lean alloc 500)
        echo "VMBENCH \$method given_mib=\$(( (file0 - file1) >> 20 )) faults=\$((f2 - f0)) stall_pct=\$(awk -v s=\$((some1 - some0)) -v t=\$((t1 - t0)) 'BEGIN {printf "%.3f", (t > 0 ? 100 * s / t : 0)}') \$a"
        kill \$workset \$idle 2>/dev/null
        wait \$workset \$idle 2>/dev/null
    done
done
RUN

echo "Session: $cold MiB of cold page cache, a 64 MiB working set read every second, 16 MiB idle;"
echo "lean for $leanSeconds s, the ballast asked for $ballastMiB MiB. Medians of $runs runs; qemu TCG, 2 CPUs, 768 MiB."
pids=()
for meta in linux-image-amd64 linux-image-6.12-amd64; do
    kdir=$(vm_fetch_kernel "$meta") || { echo "cannot fetch $meta" >&2; exit 1; }
    vm_initramfs "$work/initrd-$meta" "$kdir" "$work/run.sh" "$guest" "$runas" "$quorvin"
    (VM_APPEND=psi=1 VM_MEMORY=768 VM_TIMEOUT=$((runs * (leanSeconds + 400) + 120)) \
        vm_boot "$kdir" "$work/initrd-$meta" "$VM_CACHE/disk.img" "$work/console-$meta.log" \
        >"$work/secs-$meta") &
    pids+=($!)
done
wait "${pids[@]}"
for meta in linux-image-amd64 linux-image-6.12-amd64; do
    log=$work/console-$meta.log
    echo
    echo "$(grep -a '^VMTEST kernel' "$log" | tr -d '\r' | cut -d' ' -f2-) (boot to power-off $(cat "$work/secs-$meta") s)"
    grep -a '^VMBENCH ' "$log" | tr -d '\r' >"$work/figures"
    grep -a '^VMBENCH-NOTE' "$log" | tr -d '\r' | sed 's/^VMBENCH-NOTE /  /' | head -n 2
    awk -f "$src/bench/vm_figures.awk" -f <(printf '%s\n' '
        END {
            printf "  %-12s %14s %16s %12s %14s %16s\n", "", "cache back MiB", "ws faults", "stall some %", "500 MiB alloc s", "its full stall ms"
            for (k = 1; k <= n; k++) {
                m = order[k]
                g[m] = median(v[m, "given_mib"]); f[m] = median(v[m, "faults"]); s[m] = median(v[m, "seconds"])
                printf "  %-12s %14.0f %16.0f %12.3f %14.3f %16.1f\n", m, g[m], f[m], median(v[m, "stall_pct"]), s[m], median(v[m, "full_ms"])
            }
            if (("lean" in s) && ("drop_caches" in s) && s["drop_caches"] > 0) {
                printf "  lean: allocation %.2fx the time after drop_caches (goal <= 1.2x); working-set faults %.0f against %.0f (ballast) and %.0f (drop_caches) (goal <= a tenth of each)\n", s["lean"] / s["drop_caches"], f["lean"], f["ballast"], f["drop_caches"]
            }
        }') "$work/figures"
done
