#!/usr/bin/env bash
# Proves the way in for a new user on a minimal Debian: in a fresh root of
# each SUITE (default bookworm and trixie), with the committed tree as a clone
# has it (git archive HEAD), an ordinary user who may use sudo (as the
# installer makes the first user) runs scripts/setup.sh, scripts/build.sh
# (without a network: nothing is fetched at build time) and
# scripts/package.sh; the package is then installed and started in a second
# fresh root of the same release (scripts/check-install.sh). Each step is
# timed. The suites' walks go side by side, each its own run of this script.
#
#   scripts/check-fresh-root.sh [SUITE...]
#
# As root; the roots and their cache are those of scripts/lib/debian-root.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian-root.sh
root_private_mounts "$0" "$@"
root_begin
suites=("$@")
((${#suites[@]})) || suites=(bookworm trixie)
for suite in "${suites[@]}"; do root_check_suite "$suite"; done

timed() {  # timed SUITE STEP COMMAND...: runs COMMAND, saying how long it took
  local begun=$SECONDS status=0
  echo "$root_name: $1: $2" >&2
  "${@:3}" || status=$?
  echo "$root_name: $1: $2 $( ((status == 0)) && echo passed || echo FAILED) in $((SECONDS - begun)) s" >&2
  return "$status"
}

# The package of SUITE, built in a fresh root of it, copied to OUT.
make_package() {  # make_package SUITE OUT
  local root="$root_work/$1" tree=/home/builder/lumaro deb
  root_unpack "$1" "$root"
  root_mount "$root" "$1"
  # The scripts' apt-get uses the packages folder that the roots share.
  root_lock "$1"
  root_run "$root" apt-get update -q >&2
  root_run "$root" apt-get install -y -q --no-install-recommends sudo >&2
  root_run "$root" useradd --create-home builder
  echo 'builder ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/builder"
  mkdir "$root$tree"
  git archive HEAD | tar -x -C "$root$tree"
  root_run "$root" chown -R builder:builder "$tree"
  timed "$1" setup.sh root_run "$root" --user builder sh -c "cd $tree && scripts/setup.sh" >&2
  root_unlock
  timed "$1" build.sh root_run "$root" --offline --user builder sh -c "cd $tree && scripts/build.sh" >&2
  root_lock "$1"  # package.sh installs CPack's tools
  timed "$1" package.sh root_run "$root" --user builder sh -c "cd $tree && scripts/package.sh >/tmp/package-path"
  root_unlock
  deb=$(cat "$root/tmp/package-path")
  cp "$root$deb" "$2"
}

if ((${#suites[@]} == 1)); then
  suite=${suites[0]}
  out="$root_work/$suite-deb"
  mkdir "$out"
  make_package "$suite" "$out"
  timed "$suite" "install and start" scripts/check-install.sh --suite "$suite" "$out"/lumaro_*.deb
  exit 0
fi

# Several suites: each walk in a run of this script of its own, side by side.
# Much of a walk is apt-get and dpkg on one core, while another walk's build
# takes the other. Each walk writes to its log, shown as it grows with every
# line marked by its suite; the step times are repeated at the end, and the
# walk fails after all have ended.
walks=()
for suite in "${suites[@]}"; do
  log="$root_work/$suite.log"
  # A session of its own, so that the clean-up can end a walk's whole group.
  setsid "$0" "$suite" >"$log" 2>&1 &
  root_track $!
  walks+=($!)
  tail -n +1 -F --pid=$! "$log" 2>/dev/null | sed -u "s/^/[$suite] /" >&2 &
done
failed=()
for i in "${!suites[@]}"; do
  wait "${walks[i]}" || failed+=("${suites[i]}")
done
wait  # the logs' last lines
for suite in "${suites[@]}"; do
  grep -h "^$root_name: $suite: .* in [0-9]* s$" "$root_work/$suite.log" >&2 || true
done
if ((${#failed[@]})); then
  echo "$root_name: the walk failed on ${failed[*]}" >&2
  exit 1
fi
