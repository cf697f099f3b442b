#!/usr/bin/env bash
# Cross-builds the Windows folder ($LUMARO_BUILD_DIR-windows, default
# build-windows) with MinGW-w64 and runs its tests under Wine: the unit tests, then
# lumaro.exe in Xvfb (the notice, the stand-in loaders, the whole course with
# the stand-in runtime) and its resources.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v wine >/dev/null || [[ ! -x /usr/lib/wine/wine64 ]]; then
  echo "skipped: the Windows tests need wine64 (scripts/setup.sh --test installs it)"
  exit 0
fi
source scripts/lib/node.sh
use_lumaro_node  # for the windowed tests, run by node
build="${LUMARO_BUILD_DIR:-build}-windows"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build "$build" -j "$(nproc)"

# One Wine prefix for the whole run: its first start takes the longest.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumaro-wine-$$-XXXX")
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true  # this prefix's server only
  rm -rf "$prefix"
}
trap cleanup EXIT
timeout 180 wineboot -i
timeout 120 wineserver -w

# Left out under Wine: its IdnToAscii refuses one domain row that libidn2
# converts (explained in docs/windows.md; tests/windows covers
# what Windows does).
timeout 300 wine "$build/bin/lumaro_windows_tests.exe" --gtest_filter=-UrlParse.SerializesTrickyInputs
# Wine's desktop process keeps the display of the first program of a
# session: let this one (without a display) end before the windowed runs.
timeout 120 wineserver -w

# One file at a time, each in a Wine session of its own: the session's
# desktop stays on the display of its first program, and each file has its
# own X server.
status=0
for file in tests/windows/*.test.mjs; do
  timeout 600 node --test "$file" || status=1
  timeout 120 wineserver -w
done
exit "$status"
