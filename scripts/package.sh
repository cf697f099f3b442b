#!/usr/bin/env bash
# Builds the Debian package of Lumaro (installed under /usr) in build-pkg/
# (named after the build folder: $LUMARO_BUILD_DIR-pkg, default build), or
# $LUMARO_PACKAGE_DIR, and prints the path of the .deb. The folder is its own
# so that the /usr layout and the release flags never touch the test build.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LUMARO_BUILD_DIR:-build}"
build="${LUMARO_PACKAGE_DIR:-${build%/}-pkg}"
# What building needs, and CPack's: dpkg-shlibdeps and dpkg-buildflags
# (dpkg-dev) and file, which CPackDeb runs on every installed file. Their
# output goes to stderr: stdout is the package's path.
scripts/setup.sh >&2
scripts/install-packages.sh file dpkg-dev

# Debian's own compiler and linker flags, as a Debian build would use them.
eval "$(dpkg-buildflags --export=sh)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DLUMARO_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/lumaro_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$PWD/$build"/lumaro_*.deb
