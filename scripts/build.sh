#!/usr/bin/env bash
# Configures and builds Lumaro into build/ (or $LUMARO_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LUMARO_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMARO_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
