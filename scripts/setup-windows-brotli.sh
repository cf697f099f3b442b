#!/usr/bin/env bash
# Debian has no Brotli built for MinGW: the Windows build compiles the decoder
# from Debian's own source package of it (the version the Linux build links),
# unpacked once into $LUMARO_BROTLI_SOURCE (default /usr/local/src/lumaro/brotli).
# Called by scripts/setup.sh --test; as root, or through sudo.
set -euo pipefail
fail() { echo "setup-windows-brotli: $*" >&2; exit 1; }
target="${LUMARO_BROTLI_SOURCE:-/usr/local/src/lumaro/brotli}"
[[ -f "$target/c/include/brotli/decode.h" ]] && exit 0
as_root=()
[[ $(id -u) == 0 ]] || as_root=(sudo)

# A source index of its own, so the machine's apt configuration stays as it is.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/get"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n "$codename" ]] || fail "/etc/os-release names no VERSION_CODENAME"
# dpkg-source unpacks the package; the keyring checks the archive's index.
"$(dirname "$0")/install-packages.sh" dpkg-dev debian-archive-keyring
# The archive this machine's own apt sources name for its release: a
# deb822 stanza (/etc/apt/sources.list.d/*.sources) whose Suites hold the
# codename, else a "deb" line of /etc/apt/sources.list for it (debootstrap
# writes only that file).
shopt -s nullglob
stanza_files=(/etc/apt/sources.list.d/*.sources)
shopt -u nullglob
archive=
if ((${#stanza_files[@]})); then
  archive=$(awk -v suite="$codename" '
    function done_stanza() { if (uris != "" && has_suite && !found) { split(uris, list, " "); print list[1]; found = 1 } uris = ""; has_suite = 0 }
    FNR == 1 { done_stanza() }
    /^[[:space:]]*$/ { done_stanza(); next }
    /^[[:space:]]*#/ { next }
    tolower($1) == "uris:" { $1 = ""; uris = $0 }
    tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) has_suite = 1 }
    END { done_stanza() }
  ' "${stanza_files[@]}") || fail "could not read ${stanza_files[*]}"
fi
if [[ -z "$archive" && -f /etc/apt/sources.list ]]; then
  archive=$(awk -v suite="$codename" '
    $1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ } if ($(i + 1) == suite) { print $i; exit } }
  ' /etc/apt/sources.list) || fail "could not read /etc/apt/sources.list"
fi
if [[ -z "$archive" ]]; then
  echo "setup-windows-brotli: no apt source for '$codename' in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list;" >&2
  echo "add the machine's Debian archive there, then run this again" >&2
  exit 1
fi
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $codename main" > "$work/sources.list"
apt_options=(-q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$work/lists" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update >"$work/update.log" 2>&1 \
  || { cat "$work/update.log" >&2; fail "apt-get update of the source index ($archive $codename) failed"; }
version=$(dpkg-query -W -f='${source:Version}' libbrotli-dev 2>/dev/null || true)
(cd "$work/get" && apt-get "${apt_options[@]}" source --download-only "brotli${version:+=$version}" >"$work/source.log" 2>&1) \
  || { cat "$work/source.log" >&2; fail "apt-get source brotli${version:+=$version} from $archive failed"; }
# apt has checked the files against the signed index already.
dpkg-source --no-check -x "$work"/get/brotli_*.dsc "$work/brotli" >"$work/unpack.log" 2>&1 \
  || { cat "$work/unpack.log" >&2; fail "dpkg-source could not unpack $(ls "$work"/get/brotli_*.dsc)"; }
{ "${as_root[@]}" mkdir -p "$(dirname "$target")" && "${as_root[@]}" rm -rf "$target" \
  && "${as_root[@]}" cp -r "$work/brotli" "$target"; } || fail "could not copy the source to $target"
echo "setup-windows-brotli: Brotli's source is in $target" >&2
