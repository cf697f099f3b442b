#!/usr/bin/env bash
# The Debian 13 lane: in a fresh root of SUITE (default trixie, with its
# updates and security fixes: the engine Debian 13 users run), with the
# committed tree (git archive HEAD), runs scripts/setup.sh for the quick and
# end-to-end lanes, the quick lane (build, unit and page tests), and the
# end-to-end files that tell one
# engine from another: the sandbox, the players and the viewer. The root is
# entered with pivot_root, so the engine's sandbox works there as on a user's
# system, and the sandbox file proves it.
#
#   scripts/test-in-root.sh [SUITE]
#
# The root after set-up is cached (scripts/lib/debian-root.sh), keyed by the
# set-up scripts: a later run skips the packages. LUMARO_TIME_FACTOR passes
# through. As root. Each step is timed; all run, and the lane fails after if
# one failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian-root.sh
root_private_mounts "$0" "$@"
root_begin
suite=${1:-trixie}
root_check_suite "$suite"
root="$root_work/root"
tree="$root_work/tree"
# LUMARO_ROOT_E2E names other end-to-end files, e.g.
#   LUMARO_ROOT_E2E=tests/e2e/players.test.mjs scripts/test-in-root.sh sid
read -r -a e2e_files <<<"${LUMARO_ROOT_E2E:-tests/e2e/sandbox.test.mjs tests/e2e/players.test.mjs tests/e2e/viewer.test.mjs}"
times=()
failed=0

timed() {  # timed STEP COMMAND...: runs COMMAND, noting its time and whether it passed
  local begun=$SECONDS outcome=passed
  echo "$root_name: $suite: $1" >&2
  "${@:2}" || { outcome=FAILED; failed=1; }
  times+=("$suite $1: $outcome in $((SECONDS - begun)) s")
  echo "${times[-1]}" >&2
}

mkdir "$tree"
git archive HEAD | tar -x -C "$tree"
key=$(cat "$tree"/scripts/setup.sh "$tree"/scripts/install-packages.sh | sha256sum)
begun=$SECONDS
root_provision "$suite" "$root" "$key" "$tree" scripts/setup.sh --quick --e2e
times+=("$suite set-up (scripts/setup.sh --quick --e2e, or its cached root): passed in $((SECONDS - begun)) s")
echo "${times[-1]}" >&2
root_mount_into "$root/src" --bind "$tree"

in_tree() {  # in_tree COMMAND: a shell command in the tree, in the root
  local environment=()
  [[ -n "${LUMARO_TIME_FACTOR:-}" ]] && environment=(--env LUMARO_TIME_FACTOR="$LUMARO_TIME_FACTOR")
  root_run "$root" "${environment[@]}" sh -c "cd /src && $1"
}
timed "quick lane (scripts/test.sh --quick)" in_tree 'scripts/test.sh --quick'
concurrency=$(($(nproc) >= 4 ? 2 : 1))
timed "end to end (${e2e_files[*]})" \
  in_tree "scripts/node.sh --test --test-timeout=900000 --test-concurrency=$concurrency ${e2e_files[*]}"
printf '%s\n' "${times[@]}" >&2
exit "$failed"
