#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs every test.
# The tests are asked for outright, so a missing GoogleTest stops the configure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
bash scripts/build.sh -DQUORVIN_TESTS=ON -DQUORVIN_GBENCH=ON
cd "${QUORVIN_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)"
