#!/usr/bin/env bash
# Installs what Lumaro needs on Debian 12: `setup.sh` for building and
# running, `setup.sh --test` also for the tests. Only missing packages are
# installed; as root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev librsvg2-dev libbrotli-dev
  nlohmann-json3-dev libidn2-dev libgtest-dev libegl-dev libgles-dev libx11-dev libxss-dev
  # H.264/AAC playback for the player
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # the web engine's sandbox
  bubblewrap xdg-dbus-proxy
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    xvfb openbox wmctrl xdotool x11-utils x11-xserver-utils x11-apps imagemagick chromium iproute2 openssl
    weston sway grim mutter xwayland dbus-daemon ffmpeg python3-gi
    util-linux mount clang libclang-rt-14-dev
    # localedef's data, for the unit test of colours under a decimal comma
    locales
    desktop-file-utils appstream lintian debootstrap dpkg-dev file
    # the Windows build and its tests (scripts/test-windows.sh)
    g++-mingw-w64-x86-64-posix wine wine64 icoutils
    # the benchmark's test streams and profiles (bench/)
    ffmpeg linux-perf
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
  # Another apt-get (a second setup) may hold the lock: wait for it.
  wait_for_lock=(-o DPkg::Lock::Timeout=300)
  "${as_root[@]}" apt-get "${wait_for_lock[@]}" update -q
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${wait_for_lock[@]}" install -y -q \
    --no-install-recommends "${missing[@]}"
fi

# The Windows build's Brotli decoder, from Debian's source package.
[[ "${1:-}" == "--test" ]] && scripts/setup-windows-brotli.sh

# npm ci empties node_modules first: only when it does not hold what the lock
# file names (a copy of the lock file is kept there after each install). The
# lock on the lock file keeps two runs in one checkout from installing at once.
if [[ "${1:-}" == "--test" ]]; then
  flock package-lock.json sh -c '
    cmp -s package-lock.json node_modules/.installed-package-lock.json && exit 0
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json node_modules/.installed-package-lock.json'
fi
