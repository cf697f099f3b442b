#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) into build-fuzz/ (named
# after the build folder: $LUMARO_BUILD_DIR-fuzz, default build) and runs
# each for FUZZ_SECONDS (default 60). Fails when a target finds a crash, a
# hang or a broken contract; the input is then in build-fuzz/artifacts/.
#
#   scripts/fuzz.sh                  every target
#   FUZZ_SECONDS=3600 scripts/fuzz.sh fuzz_url
#
# Each target starts from its seeds in fuzz/corpus/<target>/ and keeps what it
# finds in build-fuzz/corpus/<target>/, so later runs go on from there.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build's packages, and clang with libFuzzer and the sanitizers (the release's own).
scripts/setup.sh
scripts/install-packages.sh clang libclang-rt-dev
build="${LUMARO_BUILD_DIR:-build}"
build="${build%/}-fuzz"
seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
((${#targets[@]})) || targets=(fuzz_bundle fuzz_command fuzz_download_name fuzz_url)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMARO_FUZZ=ON -DLUMARO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# libFuzzer runs as one process on one core: as many targets at a time as
# there are cores, each still for the full time, each log in its own file.
# The results are printed in the targets' order once all have ended.
fuzz_target() {  # fuzz_target TARGET: runs it, its output in $build/TARGET.log
  local target=$1 corpus="$build/corpus/$1" artifacts="$build/artifacts/$1" dict=()
  mkdir -p "$corpus" "$artifacts"
  [[ -f "fuzz/$target.dict" ]] && dict=(-dict="fuzz/$target.dict")
  "$build/bin/$target" "$corpus" "fuzz/corpus/$target" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 2>"$build/$target.log"
}
cores=$(nproc)
declare -A running=()
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= cores)); do wait -n || true; done
  fuzz_target "$target" &
  running[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  echo "== $target for ${seconds}s"
  if ! wait "${running[$target]}"; then
    tail -n 60 "$build/$target.log" >&2
    failed+=("$target")
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$build/$target.log" || true
done

if ((${#failed[@]})); then
  echo "fuzz.sh: failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
