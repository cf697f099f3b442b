#!/usr/bin/env bash
# Builds Lumaro and runs it on this desktop against a local mirror and player
# page in a private network sandbox (root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --demo
scripts/build.sh
source scripts/lib/node.sh
use_lumaro_node
as_root=()
[[ $(id -u) == 0 ]] || as_root=(sudo -E)
# By its full path: sudo sets a PATH of its own.
exec "${as_root[@]}" "$(command -v node)" scripts/demo.mjs
