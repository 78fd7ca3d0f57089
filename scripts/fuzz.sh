#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 20 s) on a
# scratch copy of its seed corpus. A crash, a sanitizer report or a broken round trip fails.
#   scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
dir=${QUORVIN_FUZZ_BUILD_DIR:-build-fuzz}
werror=OFF
[ "${CI:-}" = true ] && werror=ON # every compiler warning is an error in CI
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DQUORVIN_FUZZ=ON -DQUORVIN_WERROR=$werror >/dev/null
cmake --build "$dir" --target fuzz_all
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for bin in "$dir"/tests/fuzz/fuzz_*; do
    [ -f "$bin" ] && [ -x "$bin" ] || continue
    name=$(basename "$bin")
    seeds=tests/fuzz/corpus/${name#fuzz_}
    mkdir -p "$scratch/$name"
    echo "== $name for ${secs}s"
    "$bin" -max_total_time="$secs" -print_final_stats=1 -artifact_prefix="$scratch/$name-" \
        "$scratch/$name" "$seeds" 2>"$scratch/$name.log" || {
        tail -n 40 "$scratch/$name.log"
        echo "FAIL: $name"
        exit 1
    }
    grep -E '^stat::number_of_executed_units' "$scratch/$name.log" || true
done
echo "fuzzing: all targets ran clean"
