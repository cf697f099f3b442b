#!/usr/bin/env bash
# Builds Lumaro and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh  # installs what building and running need first
exec "${LUMARO_BUILD_DIR:-build}/bin/lumaro"
