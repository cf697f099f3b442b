#!/usr/bin/env bash
# Builds the Debian package (or takes the one named) and checks what it
# installs: the desktop entry and the AppStream metainfo with their
# validators, each icon against the size its folder names, the version
# everywhere it is written, and the package with lintian (errors fail;
# warnings and notes are shown).
#
#   scripts/check-package.sh [lumaro_X_arch.deb]
#
# The package defaults to the one scripts/package.sh builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh desktop-file-utils appstream lintian file
deb=$(realpath "${1:-$(scripts/package.sh)}")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"
id=com.lumaro.desktop

desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"

for size in 32x32 128x128 256x256; do
  icon="$share/icons/hicolor/$size/apps/$id.png"
  file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," \
    || { echo "$icon is not a $size PNG: $(file -b "$icon")" >&2; exit 1; }
done

version=$(dpkg-deb -f "$deb" Version)
changelog=$(zcat "$share/doc/lumaro/changelog.gz" | dpkg-parsechangelog -l - -S Version)
release=$(grep -o -m1 '<release version="[^"]*"' "$share/metainfo/$id.metainfo.xml" | cut -d'"' -f2)
[[ "$changelog" == "$version" && "$release" == "$version" ]] \
  || { echo "version $version, but changelog $changelog and metainfo release $release" >&2; exit 1; }

lintian --display-info --fail-on error "$deb"
echo "package checks passed: $deb"
