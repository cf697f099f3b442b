#!/usr/bin/env bash
# Builds Lumaro's tests under the sanitizers, with clang, each in a folder of
# its own named after the build folder ($LUMARO_BUILD_DIR, default build), so
# that runs for two build folders of one checkout keep apart, and runs them:
#   build-asan/  every unit test under AddressSanitizer + UndefinedBehaviorSanitizer
#   build-tsan/  the shell's cross-thread tests (ShellThreads*) under
#                ThreadSanitizer, on the real GLib event loop, repeated
# Exits non-zero on any sanitizer report or failing test.
# GLib, GTK and WebKitGTK are not instrumented; see cmake/tsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build's packages, and clang with its sanitizer runtime (the release's own).
scripts/setup.sh
scripts/install-packages.sh clang libclang-rt-dev
root="$PWD"
jobs="$(nproc)"
build="${LUMARO_BUILD_DIR:-build}"
build="${build%/}"
asan="$build-asan"
tsan="$build-tsan"

configure() {  # folder, sanitizer
  CC=clang CXX=clang++ cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMARO_SANITIZE="$2" >/dev/null
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: unit tests"
configure "$asan" address
cmake --build "$asan" -j "$jobs" --target lumaro_unit_tests url_probe
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$asan/bin/lumaro_unit_tests" --gtest_brief=1

echo "== ThreadSanitizer: shell cross-thread tests"
configure "$tsan" thread
cmake --build "$tsan" -j "$jobs" --target lumaro_unit_tests
tsan_tests="$tsan/bin/lumaro_unit_tests"
if ! "$tsan_tests" --gtest_list_tests --gtest_filter='ShellThreads*' | grep -q '^  '; then
  echo "sanitize.sh: no ShellThreads tests in $tsan_tests" >&2
  exit 1
fi
# This ThreadSanitizer maps its shadow memory at fixed places, which the
# kernel's larger address randomisation can collide with; run without it then.
no_aslr=()
if [[ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]]; then
  no_aslr=(setarch "$(uname -m)" -R)
fi
# Races depend on timing: repeat, each run a new loop and new threads.
TSAN_OPTIONS="suppressions=$root/cmake/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
  "${no_aslr[@]}" "$tsan_tests" --gtest_filter='ShellThreads*' --gtest_repeat=20 --gtest_brief=1

echo "sanitize.sh: no sanitizer reports"
