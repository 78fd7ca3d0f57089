#!/usr/bin/env bash
# Freeing page cache three ways on real kernels (Debian's 6.1 and 6.12 in qemu, TCG): the kernel's
# reclaim through the session's memory.reclaim, the program's ballast engine, and root's
# drop_caches as the reference, side by side, each from the same filled page cache.
#
#   bench/vm_reclaim.sh [BUILD-DIR] [FILL-MiB] [ASK-MiB] [RUNS]
#
# Needs what the VM test needs (scripts/deps.sh --tests) and a build with the tests.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
fill=${2:-256}
ask=${3:-64}
runs=${4:-3}
# shellcheck source=../tests/vm/lib_vm.sh
. "$src/tests/vm/lib_vm.sh"
guest=$build/bench/bench_vm_reclaim
runas=$build/tests/vm/vm_run_as
vm_bench_setup "$build" "$guest" "$runas"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/run.sh" <<RUN
for i in \$(seq $runs); do
    drop_caches
    as_user \$MANAGER/init.scope /vm/bench_vm_reclaim kernel /mnt/fill.bin $fill $ask
    drop_caches
    as_user \$MANAGER/init.scope /vm/bench_vm_reclaim ballast /mnt/fill.bin $fill $ask
    drop_caches
    as_user \$MANAGER/init.scope /vm/bench_vm_reclaim ballast-raw /mnt/fill.bin $fill $ask
    drop_caches
    /vm/bench_vm_reclaim drop_caches /mnt/fill.bin $fill $ask
done
RUN

echo "Page cache filled with $fill MiB read from an ext4 disk; the kernel and the ballast asked"
echo "for $ask MiB, drop_caches drops it all. Medians of $runs runs; qemu TCG, 2 CPUs, 1 GiB."
vm_add_boot linux-image-amd64 "" ""
vm_add_boot linux-image-6.12-amd64 "" ""
# One machine at a time: the figures are times.
VM_PARALLEL=1 vm_run_boots "$work" "$work/run.sh" "$guest" "$runas" >&2 || exit 1
for i in "${!VM_BOOTS[@]}"; do
    log=$work/console-$i.log
    echo
    echo "$(grep -a '^VMTEST kernel' "$log" | tr -d '\r' | cut -d' ' -f2-)" \
        "(boot to power-off $(cat "$work/secs-$i") s)"
    grep -a '^VMBENCH' "$log" | tr -d '\r' >"$work/figures"
    grep -a -e 'error' -e 'held' "$work/figures" | sed 's/^VMBENCH /  /' | sort -u -k1,1
    awk -v ask="$ask" -f "$src/bench/vm_figures.awk" -f <(printf '%s\n' '
        END {
            printf "  %-12s %10s %10s %10s %12s %s\n", "method", "asked MiB", "freed MiB", "seconds", "ms per MiB", "own RSS MiB before/peak/after"
            for (k = 1; k <= n; k++) {
                m = order[k]
                g[m] = median(v[m, "gained_mib"]); s[m] = median(v[m, "seconds"])
                split(v[m, "rss_mib"], r, " ")
                per = g[m] >= 1 ? sprintf("%12.3f", 1000 * s[m] / g[m]) : sprintf("%12s", "(none freed)")
                printf "  %-12s %10.0f %10.1f %10.4f %s %s\n", m, median(v[m, "asked_mib"]), g[m], s[m], per, r[1]
            }
            if (("kernel" in g) && ("drop_caches" in g) && s["drop_caches"] > 0) {
                pk = 1000 * s["kernel"] / g["kernel"]; pd = 1000 * s["drop_caches"] / g["drop_caches"]
                printf "  kernel method: freed %.0f%% of the %d MiB asked; %.2fx drop_caches'"'"' time per MiB freed (goal: >= 90%%, <= 2x)\n", 100 * g["kernel"] / ask, ask, pk / pd
            }
        }') "$work/figures"
done
