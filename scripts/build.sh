#!/usr/bin/env bash
# Configures and builds Lumaro into build/ (or $LUMARO_BUILD_DIR). A new
# folder gets Ninja; one configured before keeps the generator it has.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh  # the compiler, the tools and the -dev packages; quick when they are there
build="${LUMARO_BUILD_DIR:-build}"
generator=()
[[ -f "$build/CMakeCache.txt" ]] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE="${LUMARO_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
