#!/usr/bin/env bash
# Debian has no Brotli built for MinGW: the Windows build compiles the decoder
# from Debian's own source package of it (the version the Linux build links),
# unpacked once into $LUMARO_BROTLI_SOURCE (default /usr/local/src/lumaro/brotli).
# Called by scripts/setup.sh --test; as root, or through sudo.
set -euo pipefail
target="${LUMARO_BROTLI_SOURCE:-/usr/local/src/lumaro/brotli}"
[[ -f "$target/c/include/brotli/decode.h" ]] && exit 0
as_root=()
[[ $(id -u) == 0 ]] || as_root=(sudo)

# A source index of its own, so the machine's apt configuration stays as it is.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/get"
source_list=$(grep -h '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1 | awk '{print $2}')
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${source_list:-http://deb.debian.org/debian} $codename main" \
  > "$work/sources.list"
apt_options=(-q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$work/lists" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update >/dev/null
version=$(dpkg-query -W -f='${source:Version}' libbrotli-dev 2>/dev/null || true)
(cd "$work/get" && apt-get "${apt_options[@]}" source --download-only "brotli${version:+=$version}" >/dev/null)
# apt has checked the files against the signed index already.
dpkg-source --no-check -x "$work"/get/brotli_*.dsc "$work/brotli" >/dev/null
"${as_root[@]}" mkdir -p "$(dirname "$target")"
"${as_root[@]}" rm -rf "$target"
"${as_root[@]}" cp -r "$work/brotli" "$target"
