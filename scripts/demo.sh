#!/usr/bin/env bash
# Builds Lumaro and runs it on this desktop against a local mirror and player
# page in a private network sandbox (root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --demo
scripts/build.sh
as_root=()
[[ $(id -u) == 0 ]] || as_root=(sudo -E)
exec "${as_root[@]}" node scripts/demo.mjs
