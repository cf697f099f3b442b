#!/usr/bin/env bash
# Builds Lumaro and runs its tests. This is what CI runs (everything).
#
#   scripts/test.sh                everything: the lanes below, then the Windows build
#                                  under Wine, the sanitizers, fuzzing, and the package
#                                  and install checks (root)
#   scripts/test.sh --quick        the C++ unit tests and the page tests in Node and
#                                  headless Chromium (no root; seconds on a built tree)
#   scripts/test.sh --e2e          the end-to-end runs of the real program under Xvfb and
#                                  Wayland compositors in network sandboxes (root, for the
#                                  namespaces; minutes)
#   scripts/test.sh --quick --e2e  both lanes
#
# LUMARO_BUILD_DIR (default build) names the build folder; runs for two
# folders of one checkout may go at the same time. LUMARO_TIME_FACTOR raises
# the end-to-end tests' time limits on a slow machine (they raise them
# themselves for few cores and a busy machine).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
e2e=0
for argument in "$@"; do
  case "$argument" in
    --quick) quick=1 ;;
    --e2e) e2e=1 ;;
    *) echo "usage: scripts/test.sh [--quick] [--e2e]" >&2; exit 2 ;;
  esac
done
all=0
((quick || e2e)) || all=1
scripts/setup.sh --test
scripts/build.sh
build="${LUMARO_BUILD_DIR:-build}"
export LUMARO_BUILD_DIR="$build"
cores=$(nproc)

if ((all || quick)); then
  (cd "$build" && ctest --output-on-failure -j "$cores")
  node --test --test-concurrency="$cores" tests/lib/ tests/page/ tests/url/
fi
if ((all || e2e)); then
  # Each end-to-end file runs its own display and sandbox: two at a time
  # where there are cores for it, one at a time on two. The desktop
  # compositors run alone after them. A test that hangs past 15 minutes
  # fails rather than holding CI.
  concurrency=$((cores >= 4 ? 2 : 1))
  desktops=tests/e2e/desktops.test.mjs
  node --test --test-timeout=900000 --test-concurrency="$concurrency" $(ls tests/e2e/*.test.mjs | grep -vx "$desktops")
  node --test --test-timeout=900000 "$desktops"
fi
((all)) || exit 0
scripts/test-windows.sh  # cross-built with MinGW-w64, run under Wine
scripts/sanitize.sh
scripts/fuzz.sh
for check in check-package check-install; do scripts/$check.sh; done  # the Debian package, and installing it into a fresh root
scripts/check-fresh-root.sh  # set-up, build, package, install and start on fresh minimal bookworm and trixie
scripts/test-in-root.sh trixie  # the Debian 13 lane: quick lane, sandbox, players and viewer in a trixie root
