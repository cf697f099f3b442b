#!/bin/sh
# Renders shell/logo.svg into the application icons under icons/.
# Needs Debian's librsvg2-bin (rsvg-convert), imagemagick (convert) and
# icoutils (icotool).
# 32x32.png must stay an 8-bit RGBA PNG: the host embeds its raw pixels as the
# default window icon. icon.ico holds PNG-compressed entries, 32 px first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
logo="$root/shell/logo.svg"
icons="$root/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# rsvg-convert drops the alpha channel of an opaque image; PNG32: puts it back.
render() {
  rsvg-convert --width "$1" --height "$1" --format png --output "$work/plain.png" "$logo"
  convert "$work/plain.png" -strip "PNG32:$2"
}

render 32 "$icons/32x32.png"
render 128 "$icons/128x128.png"
render 256 "$icons/128x128@2x.png"

set --
for size in 32 16 24 48 64 256; do
  render "$size" "$work/$size.png"
  set -- "$@" --raw="$work/$size.png"
done
icotool --create --output="$icons/icon.ico" "$@"
