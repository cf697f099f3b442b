#!/usr/bin/env bash
# Installs what Lumaro needs on Debian 12 or 13, lane by lane; only missing
# packages are installed, as root or through sudo. Flags may be combined.
#
#   scripts/setup.sh           building and running: compiler, CMake, Ninja, the
#                              -dev packages, the GStreamer codecs, the sandbox
#   scripts/setup.sh --quick   also the quick lane's: Node and npm, headless
#                              Chromium, openssl, and node_modules (npm ci)
#   scripts/setup.sh --e2e     also the end-to-end lane's: Node, Chromium, X and
#                              Wayland servers, window tools, sound servers,
#                              network namespaces, ffmpeg, and node_modules
#   scripts/setup.sh --demo    also scripts/demo.sh's: Node, iproute2, openssl
#   scripts/setup.sh --test    everything scripts/test.sh runs: the lanes above,
#                              the Windows build under Wine, clang's sanitizers,
#                              the package checks and the install check's
#                              debootstrap, the benchmarks' perf
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0 e2e=0 demo=0 test=0
for argument in "$@"; do
  case "$argument" in
    --quick) quick=1 ;;
    --e2e) e2e=1 ;;
    --demo) demo=1 ;;
    --test) test=1 quick=1 e2e=1 demo=1 ;;
    *) echo "usage: scripts/setup.sh [--quick] [--e2e] [--demo] [--test]" >&2; exit 2 ;;
  esac
done

packages=(
  # build
  cmake ninja-build g++ pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev librsvg2-dev libbrotli-dev
  nlohmann-json3-dev libidn2-dev libgtest-dev libegl-dev libgles-dev libx11-dev libxss-dev
  # H.264/AAC playback for the player
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # the web engine's sandbox
  bubblewrap xdg-dbus-proxy
)
# The page tests' certificates (tests/lib/certificates.mjs) and headless
# Chromium, the control that tells a broken page from our fault.
((quick)) && packages+=(openssl chromium)
if ((e2e)); then
  packages+=(
    # displays, window managers and compositors, and the tools that look at them
    xvfb openbox wmctrl xdotool x11-utils x11-xserver-utils x11-apps imagemagick
    weston sway grim mutter xwayland dbus-daemon python3-gi
    # sound servers: PulseAudio, and PipeWire with its PulseAudio service
    pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
    # network namespaces, certificates, mounts and users, test streams, the players' control
    iproute2 openssl util-linux mount ffmpeg chromium
  )
fi
((demo)) && packages+=(iproute2 openssl util-linux)
if ((test)); then
  packages+=(
    # sanitizers and fuzzing: clang and its runtime (libclang-rt-dev follows
    # the release's clang: 14 on Debian 12, 19 on Debian 13)
    clang libclang-rt-dev
    # the package (CPack: file, dpkg-shlibdeps) and its checks; the install check's root
    file dpkg-dev desktop-file-utils appstream lintian debootstrap
    # the Windows build and its tests (scripts/test-windows.sh)
    g++-mingw-w64-x86-64-posix wine wine64 icoutils
    # the benchmark's profiles (bench/)
    linux-perf
  )
fi
# Node from wherever the machine has it; else Debian's. npm only where
# node_modules is needed.
if ((quick || e2e || demo)); then
  command -v node >/dev/null || packages+=(nodejs)
  ((quick || e2e)) && { command -v npm >/dev/null || packages+=(npm); }
fi
scripts/install-packages.sh "${packages[@]}"

# The Windows build's Brotli decoder, from Debian's source package.
((test)) && scripts/setup-windows-brotli.sh

# npm ci empties node_modules first: only when it does not hold what the lock
# file names (a copy of the lock file is kept there after each install). The
# lock on the lock file keeps two runs in one checkout from installing at once.
if ((quick || e2e)); then
  flock package-lock.json sh -c '
    cmp -s package-lock.json node_modules/.installed-package-lock.json && exit 0
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json node_modules/.installed-package-lock.json'
fi
