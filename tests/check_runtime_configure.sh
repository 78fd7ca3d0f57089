#!/usr/bin/env bash
# A machine with only what running needs (no GoogleTest, no Google Benchmark) configures the
# program without options and gets no test programs; asking for the tests there is an error,
# never a silent build without them. GoogleTest and Google Benchmark are hidden from CMake.
# Usage: check_runtime_configure.sh <source folder> <scratch folder>
set -uo pipefail
src=${1:?source folder}
scratch=${2:?scratch folder}
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
rm -rf "$scratch"
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$src" -B "$scratch/plain" -G Ninja "${hide[@]}" >"$scratch.log" 2>&1 ||
    { cat "$scratch.log"; fail "a plain configure without GoogleTest"; }
targets=$(ninja -C "$scratch/plain" -t targets all) || fail "listing the targets"
grep -q '^quorvin:' <<<"$targets" || fail "no program target"
if grep -E '^(tests/test_|bench/gbench_)[a-z_]*:' <<<"$targets"; then
    fail "test or Google Benchmark programs configured without their libraries"
fi

for option in QUORVIN_TESTS QUORVIN_GBENCH; do
    if cmake -S "$src" -B "$scratch/$option" -G Ninja "${hide[@]}" -D$option=ON >"$scratch.log" 2>&1; then
        fail "$option=ON configured without its library"
    fi
done
rm -rf "$scratch" "$scratch.log"
echo "runtime-only configure: the program alone, and asking for the tests is refused"
