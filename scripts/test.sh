#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs every test.
# The tests are asked for outright, so a missing GoogleTest stops the configure. Under CI=true
# every compiler warning is an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
werror=OFF
[ "${CI:-}" = true ] && werror=ON
bash scripts/build.sh -DQUORVIN_TESTS=ON -DQUORVIN_GBENCH=ON -DQUORVIN_WERROR=$werror
cd "${QUORVIN_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)"
