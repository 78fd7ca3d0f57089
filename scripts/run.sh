#!/usr/bin/env bash
# Installs what running needs when it is missing, builds the program alone, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
QUORVIN_TARGET=quorvin bash scripts/build.sh
exec "${QUORVIN_BUILD_DIR:-build}/quorvin"
