#!/usr/bin/env bash
# Builds Lumaro and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec "${LUMARO_BUILD_DIR:-build}/bin/lumaro"
