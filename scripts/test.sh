#!/usr/bin/env bash
# Builds Lumaro and runs every test: the C++ unit tests, the page tests in
# Node and headless Chromium, and the end-to-end runs of the real program
# under Xvfb in network sandboxes (these need root, for the namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
scripts/build.sh
build="${LUMARO_BUILD_DIR:-build}"

(cd "$build" && ctest --output-on-failure -j "$(nproc)")

export LUMARO_BUILD_DIR="$build"
node --test --test-concurrency="$(nproc)" tests/page/ tests/url/
# Each end-to-end file runs its own display and sandbox; two at a time keeps
# a two-core machine responsive.
node --test --test-concurrency=2 tests/e2e/
scripts/sanitize.sh
scripts/fuzz.sh
for check in check-package check-install; do scripts/$check.sh; done  # the Debian package, and installing it into a fresh root
