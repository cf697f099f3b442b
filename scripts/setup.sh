#!/usr/bin/env bash
# Installs what Lumaro needs on Debian 12: `setup.sh` for building and
# running, `setup.sh --test` also for the tests. Only missing packages are
# installed; as root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev
  nlohmann-json3-dev libidn2-dev libgtest-dev
  # H.264/AAC playback for the player
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    xvfb openbox wmctrl xdotool x11-utils imagemagick chromium iproute2 openssl
    util-linux mount clang libclang-rt-14-dev
    desktop-file-utils appstream lintian debootstrap dpkg-dev file
  )
  command -v node >/dev/null || packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  as_root=()
  [[ $(id -u) == 0 ]] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ "${1:-}" == "--test" ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
