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

# One Wine prefix for the whole run: its first start takes the longest, on
# one core mostly, so it is made while the other cores cross-build.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumaro-wine-$$-XXXX")
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
booting=""
cleanup() {
  wineserver -k 2>/dev/null || true  # this prefix's server only
  [[ -z "$booting" ]] || wait "$booting" 2>/dev/null || true
  rm -rf "$prefix" "$prefix.boot.log"
}
trap cleanup EXIT
(timeout 180 wineboot -i && timeout 120 wineserver -w) >"$prefix.boot.log" 2>&1 &
booting=$!

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build "$build" -j "$(nproc)"
if ! wait "$booting"; then
  cat "$prefix.boot.log" >&2
  echo "test-windows: the Wine prefix could not be made (wineboot -i)" >&2
  exit 1
fi
booting=""
cat "$prefix.boot.log"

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
