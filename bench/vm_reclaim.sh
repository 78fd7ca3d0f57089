#!/usr/bin/env bash
# Freeing page cache three ways on real kernels (Debian's 6.1 and 6.12 in qemu, TCG): the kernel's
# reclaim through the session's memory.reclaim, the program's ballast engine, and root's
# drop_caches as the reference, side by side, each from the same filled page cache. Then the
# program's window with the kernel's method below a level it cannot reach, beside a user's
# program at work (the VM test's calm scene, tests/vm/calm.sh), for CALM-SECONDS: the CPU it
# takes (goal: under a quarter of a CPU), the reclaims it starts and what the machine swaps out,
# beside the same window with no level in the same machine.
#
#   bench/vm_reclaim.sh [BUILD-DIR] [FILL-MiB] [ASK-MiB] [RUNS] [CALM-SECONDS]
#
# Needs what the VM test needs (scripts/deps.sh --tests) and a build with the tests.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
fill=${2:-256}
ask=${3:-64}
runs=${4:-3}
calmSeconds=${5:-60}
# shellcheck source=../tests/vm/lib_vm.sh
. "$src/tests/vm/lib_vm.sh"
guest=$build/bench/bench_vm_reclaim
runas=$build/tests/vm/vm_run_as
worker=$build/tests/vm/vm_kernel_reclaim
quorvin=$build/quorvin
vm_bench_setup "$build" "$guest" "$runas" "$worker" "$quorvin"
QT_PLATFORMS=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/platforms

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
. /vm/calm.sh
mkswap /dev/vdb >/dev/null && swapon /dev/vdb
for i in \$(seq $runs); do
    for scene in calm:900 window:0; do
        calm_scene "bench-\${scene%%:*}-\$i" $calmSeconds 0 "\${scene#*:}"
        echo "VMBENCH-CALM \${scene%%:*} cpu_pct=\$cpu requests=\$requests swap_mib=\$swapmib reclaimed_mib=\$stealmib running=\$running"
    done
done
RUN

echo "Page cache filled with $fill MiB read from an ext4 disk; the kernel and the ballast asked"
echo "for $ask MiB, drop_caches drops it all. Medians of $runs runs; qemu TCG, 2 CPUs, 1 GiB."
echo "Then the window below an unreachable level (900 MB, a target of 256 MB, the kernel's method)"
echo "beside 300 MiB at work and a 64 MiB mapping in use, and with no level, $calmSeconds s each, 256 MiB of swap."
vm_add_boot linux-image-amd64 "" ""
vm_add_boot linux-image-6.12-amd64 "" ""
vm_user_tree "$work/root"
# One machine at a time: the figures are times.
VM_PARALLEL=1 VM_SWAP_MIB=256 VM_TIMEOUT=$((runs * (2 * calmSeconds + 120) + 600)) \
    vm_run_boots "$work" "$work/run.sh" "$guest" "$runas" "$worker" "$quorvin" "$VM_DIR/calm.sh" \
    "+$work/root" "@$QT_PLATFORMS/libqoffscreen.so" @/usr/bin/dbus-daemon @/usr/share/dbus-1/session.conf \
    @/usr/bin/dbus-send >&2 || exit 1
for i in "${!VM_BOOTS[@]}"; do
    log=$work/console-$i.log
    echo
    echo "$(grep -a '^VMTEST kernel' "$log" | tr -d '\r' | cut -d' ' -f2-)" \
        "(boot to power-off $(cat "$work/secs-$i") s)"
    grep -a '^VMBENCH ' "$log" | tr -d '\r' >"$work/figures"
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
    grep -a '^VMBENCH-CALM ' "$log" | tr -d '\r' | sed 's/^VMBENCH-CALM /VMBENCH /' >"$work/calm"
    sed 's/^VMBENCH /  run: /' "$work/calm"
    awk -f "$src/bench/vm_figures.awk" -f <(printf '%s\n' '
        END {
            printf "  %-8s %10s %9s %12s %14s\n", "window", "CPU %", "reclaims", "swap out MiB", "reclaimed MiB"
            for (k = 1; k <= n; k++) {
                m = order[k]; c[m] = median(v[m, "cpu_pct"])
                printf "  %-8s %10.1f %9.0f %12.0f %14.0f\n", m, c[m], median(v[m, "requests"]), median(v[m, "swap_mib"]), median(v[m, "reclaimed_mib"])
            }
            if (("calm" in c) && ("window" in c))
                printf "  below the level: %.1f%% of a CPU, %.1f points over the window with no level (goal: < 25%%)\n", c["calm"], c["calm"] - c["window"]
        }') "$work/calm"
done
