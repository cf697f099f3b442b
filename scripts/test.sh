#!/usr/bin/env bash
# Builds Lumaro and runs every test: the C++ unit tests, the page tests in
# Node and headless Chromium, the end-to-end runs of the real program under
# Xvfb in network sandboxes (these need root, for the namespaces), then the
# Windows build under Wine, the sanitizers, fuzzing, and the package and install checks. This is what CI runs.
#
#   scripts/test.sh           everything
#   scripts/test.sh --quick   the unit, page and end-to-end tests alone
#
# LUMARO_BUILD_DIR (default build) names the build folder; runs for two
# folders of one checkout may go at the same time.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
scripts/setup.sh --test
scripts/build.sh
build="${LUMARO_BUILD_DIR:-build}"

(cd "$build" && ctest --output-on-failure -j "$(nproc)")

export LUMARO_BUILD_DIR="$build"
node --test --test-concurrency="$(nproc)" tests/lib/ tests/page/ tests/url/
# Each end-to-end file runs its own display and sandbox; two at a time keeps
# a two-core machine responsive. The desktop compositors run alone after
# them: a nested compositor on a loaded machine now and then loses a click.
desktops=tests/e2e/desktops.test.mjs
node --test --test-concurrency=2 $(ls tests/e2e/*.test.mjs | grep -vx "$desktops")
node --test "$desktops"
((quick)) && exit 0
scripts/test-windows.sh  # cross-built with MinGW-w64, run under Wine
scripts/sanitize.sh
scripts/fuzz.sh
for check in check-package check-install; do scripts/$check.sh; done  # the Debian package, and installing it into a fresh root
