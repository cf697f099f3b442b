#!/usr/bin/env bash
# Proves the way in for a new user on a minimal Debian: in a fresh root of
# each SUITE (default bookworm and trixie), with the committed tree as a clone
# has it (git archive HEAD), an ordinary user who may use sudo (as the
# installer makes the first user) runs scripts/setup.sh, scripts/build.sh
# (without a network: nothing is fetched at build time) and
# scripts/package.sh; the package is then installed and started in a second
# fresh root of the same release (scripts/check-install.sh). Each step is
# timed.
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

for suite in "${suites[@]}"; do
  out="$root_work/$suite-deb"
  mkdir "$out"
  make_package "$suite" "$out"
  timed "$suite" "install and start" scripts/check-install.sh --suite "$suite" "$out"/lumaro_*.deb
done
