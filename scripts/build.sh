#!/usr/bin/env bash
# Configures and builds into build/ (or $QUORVIN_BUILD_DIR); extra arguments go to cmake.
# $QUORVIN_TARGET names one target to build instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QUORVIN_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" ${QUORVIN_TARGET:+--target "$QUORVIN_TARGET"}
