#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet,
# as root or through sudo: the one place the scripts ask apt-get for
# something (scripts/setup.sh, package.sh, check-package.sh). Everything it
# prints goes to stderr, so a caller's stdout stays its own.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
((${#missing[@]})) || exit 0
# A package named twice is asked for once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
as_root=()
if [[ $(id -u) != 0 ]]; then
  command -v sudo >/dev/null || {
    echo "install-packages: needs root or sudo to install: ${missing[*]}" >&2
    exit 1
  }
  as_root=(sudo)
fi
# Another apt-get (a second setup, or another checkout's) may hold the lock: wait for it.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
echo "installing: ${missing[*]}" >&2
"${as_root[@]}" apt-get "${wait_for_lock[@]}" update -q >&2 \
  || { echo "install-packages: apt-get update failed" >&2; exit 1; }
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install -y -q \
  --no-install-recommends "${missing[@]}" >&2 \
  || { echo "install-packages: apt-get could not install: ${missing[*]}" >&2; exit 1; }
