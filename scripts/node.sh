#!/usr/bin/env bash
# Runs node with the arguments given, as the node lanes run it: the machine's
# own where it is 20.11 or later, else the one scripts/setup.sh --quick
# installed (scripts/lib/node.sh). For the scripts run by hand, also through
# sudo, whose own PATH would find the machine's node:
#
#   sudo LUMARO_BUILD_DIR=build scripts/node.sh bench/run.mjs --runs 7
#   scripts/node.sh fuzz/url_differential.mjs
set -euo pipefail
source "$(dirname "$0")/lib/node.sh"
use_lumaro_node
exec node "$@"
