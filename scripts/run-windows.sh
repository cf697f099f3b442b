#!/usr/bin/env bash
# Runs the Windows build under Wine on the current display, with the stand-in
# WebView2 runtime (tests/windows/webview2_runtime_standin.cpp) beside it: the
# splash (magenta where its view would draw), the hand-off, the hidden site
# window, its reload and reveal; close the site window to end it (status 0).
# Builds $LUMARO_BUILD_DIR-windows (default build-windows) first when needed.
# LUMARO_STANDIN_SITE, _NEVER_COMPLETE, _FAIL: see the stand-in; the runtime's
# calls are written to $build/run/calls.log.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${DISPLAY:-}" ]]; then
  echo "run-windows: no DISPLAY to show the windows on" >&2
  exit 1
fi
# CMake and Ninja, MinGW-w64, Wine, and Brotli's source for the cross build.
scripts/setup.sh
scripts/install-packages.sh g++-mingw-w64-x86-64-posix wine wine64
scripts/setup-windows-brotli.sh
# The folder as given: relative to the checkout, or absolute.
build="${LUMARO_BUILD_DIR:-build}"
build="${build%/}-windows"
[[ "$build" == /* ]] || build="$PWD/$build"
[[ -f "$build/build.ninja" ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build "$build" --target lumaro standin_runtime

# The program alone in a folder with the stand-in as its WebView2Loader.dll.
run="$build/run"
mkdir -p "$run"
cp "$build/bin/lumaro.exe" "$build/standins/runtime/WebView2Loader.dll" "$run/"
rm -f "$run/calls.log"

export WINEPREFIX="${WINEPREFIX:-$build/wine-prefix}" WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=" LUMARO_STANDIN_LOG="$run/calls.log"
[[ -d "$WINEPREFIX" ]] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
status=0
wine "$run/lumaro.exe" || status=$?
echo "lumaro.exe ended with status $status; the runtime's calls: $run/calls.log"
exit "$status"
