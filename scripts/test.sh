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
# Each lane first installs what it runs (scripts/setup.sh with the same
# flags; --test for everything). Every runner of a lane runs, and says how
# long it took; the run fails after them, naming what failed (the times are
# repeated at the end), and each node runner ends with the list of its
# failed tests above its closing counts.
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
# Each lane installs what it runs: everything for the whole run.
setup=()
((all)) && setup=(--test)
((quick)) && setup+=(--quick)
((e2e)) && setup+=(--e2e)
begun=$SECONDS
scripts/setup.sh "${setup[@]}"
scripts/build.sh
times=("set-up and build: passed in $((SECONDS - begun)) s")
echo "test: ${times[-1]}" >&2
# The node that setup.sh found or installed, for this script and its children.
source scripts/lib/node.sh
use_lumaro_node
build="${LUMARO_BUILD_DIR:-build}"
export LUMARO_BUILD_DIR="$build"
cores=$(nproc)

# node's own reporter for where its output goes (spec on a terminal, TAP
# elsewhere: its closing "# pass N" and "# fail N"), and the list of failed
# tests above those closing lines.
reporter=tap
[[ -t 1 ]] && reporter=spec
node_test() {
  node --test --test-reporter=./tests/lib/failed-tests-reporter.mjs --test-reporter-destination=stdout \
    --test-reporter="$reporter" --test-reporter-destination=stdout "$@"
}
# Every runner runs, each timed; the run fails after, naming what failed.
failed=()
step() {  # step NAME COMMAND...: runs COMMAND, noting its time and, if it fails, NAME
  local begun=$SECONDS outcome=passed
  "${@:2}" || { outcome=FAILED; failed+=("$1"); }
  times+=("$1: $outcome in $((SECONDS - begun)) s")
  echo "test: ${times[-1]}" >&2
}
unit_tests() { (cd "$build" && ctest --output-on-failure -j "$cores"); }
if ((all || quick)); then
  step "the unit tests (ctest)" unit_tests
  step "the page and URL tests" node_test --test-concurrency="$cores" tests/lib/ tests/page/ tests/url/
fi
if ((all || e2e)); then
  # Each end-to-end file runs its own display and sandbox: two at a time
  # where there are cores for it, one at a time on two. The desktop
  # compositors run alone after them. A test that hangs past 15 minutes
  # fails rather than holding CI.
  concurrency=$((cores >= 4 ? 2 : 1))
  desktops=tests/e2e/desktops.test.mjs
  step "the end-to-end tests" node_test --test-timeout=900000 --test-concurrency="$concurrency" \
    $(ls tests/e2e/*.test.mjs | grep -vx "$desktops")
  step "the desktops' end-to-end tests" node_test --test-timeout=900000 "$desktops"
fi
if ((all)); then
  step "the Windows tests" scripts/test-windows.sh  # cross-built with MinGW-w64, run under Wine
  step "the sanitizers" scripts/sanitize.sh
  step "fuzzing" scripts/fuzz.sh
  # The Debian package, built once for both of its checks: what it installs,
  # and installing it into a fresh root.
  deb=""
  build_package() { deb=$(scripts/package.sh); }
  step "the Debian package (scripts/package.sh)" build_package
  if [[ -n "$deb" ]]; then
    for check in check-package check-install; do step "scripts/$check.sh" scripts/$check.sh "$deb"; done
  fi
  step "scripts/check-fresh-root.sh" scripts/check-fresh-root.sh  # set-up to start, on fresh bookworm and trixie
  step "the Debian 13 lane (scripts/test-in-root.sh)" scripts/test-in-root.sh trixie
fi
printf 'test: %s\n' "${times[@]}" >&2
if ((${#failed[@]})); then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
