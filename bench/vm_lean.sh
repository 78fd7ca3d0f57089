#!/usr/bin/env bash
# Keeping the session lean beside the blunt ways, on real kernels (Debian's 6.1 and 6.12 in qemu,
# TCG, booted with psi=1, with 512 MiB of swap as a desktop has): a session with cold page cache
# read once, a working set read every second (half mapped, half with read()) and an idle
# program; then nothing, `quorvin --lean` for a while, the ballast's one reclaim (`quorvin
# --free-now=MB --method=ballast`, as much as the next program needs) or root's drop_caches;
# then a 500 MiB allocation, the next program starting. Both kernels boot side by side; each run
# takes the methods in another order, so that no method always follows the same one.
#
#   bench/vm_lean.sh [BUILD-DIR] [RUNS] [LEAN-SECONDS]
#
# Figures, medians of RUNS: the page cache given back (of the session's file pages); the working
# set's pages that had to come back from the disk, from the start of the method to 30 s after its
# end; what the machine swapped out meanwhile; the session's "some" stall during the method; the
# allocation's time and the share of it the kernel gave as huge pages (under TCG a 4 KiB page
# fault costs far more than its share of a 2 MiB one), the same for the same allocation again at
# once with the memory just freed (the machine's pace at that moment: a busy host slows every
# figure alike) and the first time over that one, the memory the kernel had to reclaim for the
# allocation and the system's "full" stall during it. Needs what the
# VM test needs and a build with the tests.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
runs=${2:-3}
leanSeconds=${3:-120}
cold=256
mapped=32
readMiB=32
allocMiB=500
ballastMiB=$allocMiB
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
swapped_out() { awk '\$1 == "pswpout" {print \$2}' /proc/vmstat; }
mkswap /dev/vdb >/dev/null && swapon /dev/vdb
echo "VMBENCH-NOTE transparent huge pages: \$(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null); \$(grep -E '^(MemTotal|SwapTotal)' /proc/meminfo | tr -s ' \n' ' ')"
methods="none lean ballast drop_caches"
for i in \$(seq $runs); do
    # Run i starts at the i-th method and wraps round.
    order=\$(echo \$methods \$methods | cut -d' ' -f\$(( (i - 1) % 4 + 1 ))-\$(( (i - 1) % 4 + 4 )))
    for method in \$order; do
        swapoff /dev/vdb && swapon /dev/vdb
        drop_caches
        rm -f /tmp/ws.faults
        # Started without as_user, so that \$! is the program and not a shell around it.
        /vm/vm_run_as 1000 \$MANAGER/app.slice /vm/vm_lean idle 16 100000 &
        idle=\$!
        # As root, which alone may ask the kernel which pages of a file it cannot write are in
        # memory; the cgroup, not the user, decides what its pages are charged to.
        /vm/vm_run_as 0 \$MANAGER/app.slice /vm/vm_lean workset /mnt/fill.bin $cold $mapped 100000 /tmp/ws.faults $readMiB >/dev/null &
        workset=\$!
        as_user \$MANAGER/app.slice /bin/dd if=/mnt/fill.bin of=/dev/null bs=1M count=$cold 2>/dev/null
        sleep 5
        file0=\$(file_bytes); some0=\$(some_total); t0=\$(uptime_us); f0=\$(faults); w0=\$(swapped_out)
        case \$method in
        lean)
            /vm/vm_run_as 1000 \$MANAGER/app.slice /vm/quorvin --lean >/tmp/lean.out 2>&1 &
            lean=\$!
            sleep $leanSeconds
            kill -TERM \$lean; wait \$lean
            echo "VMBENCH-NOTE lean run \$i: \$(tail -n 1 /tmp/lean.out); after it: session \$((\$(cat \$MANAGER/memory.current) >> 20)) MiB, \$(awk '\$1 ~ /^(anon|file|active_file|inactive_file)\$/ {printf "%s %d MiB ", \$1, \$2 / 1048576}' \$MANAGER/memory.stat)" ;;
        ballast) echo "VMBENCH-NOTE ballast: \$(as_user \$MANAGER/app.slice /vm/quorvin --free-now=$ballastMiB --method=ballast 2>&1)" ;;
        drop_caches) sync; echo 3 >/proc/sys/vm/drop_caches ;;
        esac
        t1=\$(uptime_us); file1=\$(file_bytes); some1=\$(some_total)
        sleep 30
        f2=\$(faults); w2=\$(swapped_out)
        a=\$(as_user \$MANAGER/app.slice /vm/vm_lean alloc $allocMiB)
        echo "VMBENCH \$method given_mib=\$(( (file0 - file1) >> 20 )) faults=\$((f2 - f0)) swap_mib=\$(( (w2 - w0) * 4 / 1024 )) stall_pct=\$(awk -v s=\$((some1 - some0)) -v t=\$((t1 - t0)) 'BEGIN {printf "%.3f", (t > 0 ? 100 * s / t : 0)}') \$a"
        kill \$workset \$idle 2>/dev/null
        wait \$workset \$idle 2>/dev/null
    done
done
RUN

echo "Session: $cold MiB of cold page cache, a working set read every second ($mapped MiB mapped, $readMiB MiB"
echo "with read(), $(( (mapped + readMiB) * 256 )) pages), 16 MiB idle; lean for $leanSeconds s, the ballast asked for $ballastMiB MiB;"
echo "then $allocMiB MiB allocated. Medians of $runs runs; qemu TCG, 2 CPUs, 768 MiB, 512 MiB of swap."
vm_add_boot linux-image-amd64 psi=1 ""
vm_add_boot linux-image-6.12-amd64 psi=1 ""
VM_MEMORY=768 VM_SWAP_MIB=512 VM_TIMEOUT=$((runs * (leanSeconds + 400) + 120)) \
    vm_run_boots "$work" "$work/run.sh" "$guest" "$runas" "$quorvin" >&2 || exit 1
for i in "${!VM_BOOTS[@]}"; do
    log=$work/console-$i.log
    echo
    echo "$(grep -a '^VMTEST kernel' "$log" | tr -d '\r' | cut -d' ' -f2-) (boot to power-off $(cat "$work/secs-$i") s)"
    grep -a '^VMBENCH ' "$log" | tr -d '\r' >"$work/figures"
    sed 's/^VMBENCH /  run: /' "$work/figures"
    grep -a '^VMBENCH-NOTE' "$log" | tr -d '\r' | sed 's/^VMBENCH-NOTE /  /'
    awk -f "$src/bench/vm_figures.awk" -f <(printf '%s\n' '
        END {
            printf "  %-12s %10s %10s %9s %8s %8s %6s %8s %6s %8s %11s %9s\n", "", "cache back", "ws pages", "swap out", "stall", "alloc", "huge", "its ref", "huge", "alloc /", "reclaimed", "full"
            printf "  %-12s %10s %10s %9s %8s %8s %6s %8s %6s %8s %11s %9s\n", "method", "MiB", "from disk", "MiB", "some %", "s", "%", "s", "%", "its ref", "for it MiB", "stall ms"
            for (k = 1; k <= n; k++) {
                m = order[k]
                # The allocation over its reference, run by run, before the median.
                split(v[m, "seconds"], a, " "); split(v[m, "ref_seconds"], b, " "); r = ""
                for (j = 1; j in a; j++) r = r " " (b[j] > 0 ? a[j] / b[j] : 0)
                v[m, "ratio"] = r
                g[m] = median(v[m, "given_mib"]); f[m] = median(v[m, "faults"]); s[m] = median(v[m, "seconds"]); q[m] = median(v[m, "ratio"])
                printf "  %-12s %10.0f %10.0f %9.0f %8.3f %8.3f %6.0f %8.3f %6.0f %8.2f %11.0f %9.1f\n", m, g[m], f[m], median(v[m, "swap_mib"]), median(v[m, "stall_pct"]), s[m], median(v[m, "huge_pct"]), median(v[m, "ref_seconds"]), median(v[m, "ref_huge_pct"]), q[m], median(v[m, "reclaimed_mib"]), median(v[m, "full_ms"])
            }
            if (("lean" in s) && ("drop_caches" in s) && s["drop_caches"] > 0 && q["drop_caches"] > 0) {
                # Lean over drop_caches within each run, minutes apart, before the median.
                split(v["lean", "seconds"], a, " "); split(v["drop_caches", "seconds"], b, " "); r = ""
                for (j = 1; j in a; j++) r = r " " (b[j] > 0 ? a[j] / b[j] : 0)
                printf "  lean: allocation %.2fx the time after drop_caches (within each run:%s; their median %.2fx), %.2fx against the reference of its moment (goal <= 1.2x);\n", s["lean"] / s["drop_caches"], r, median(r), q["lean"] / q["drop_caches"]
                printf "  working-set pages from disk %.0f against %.0f (ballast) and %.0f (drop_caches) (goal <= a tenth of each)\n", f["lean"], f["ballast"], f["drop_caches"]
            }
        }') "$work/figures"
done
