#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root with apt-get, as a
# user would, then starts the installed /usr/bin/lumaro there, as an ordinary
# user under Xvfb with openbox and without a network, up to its splash window;
# checks its WM_CLASS and that its web processes run in the engine's sandbox,
# and closes it, expecting exit status 0.
#
#   scripts/check-install.sh [lumaro_X_arch.deb]   (default: scripts/package.sh)
#
# As root. The first run bootstraps the root from this machine's own Debian
# mirror and keeps it as a tarball in $LUMARO_INSTALL_CACHE (default
# /var/cache/lumaro-check-install), along with the packages that apt fetches.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) == 0 ]] || { echo "check-install.sh needs root (debootstrap, chroot, mounts)" >&2; exit 1; }

# Every mount below is made in a private mount namespace: none can leak into
# the host's table, and all vanish with the script however it ends.
if [[ -z "${LUMARO_PRIVATE_MOUNTS:-}" ]]; then
  LUMARO_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private "$0" "$@"
fi

started=$SECONDS
deb=$(realpath "${1:-$(scripts/package.sh)}")
cache="${LUMARO_INSTALL_CACHE:-/var/cache/lumaro-check-install}"
tarball="$cache/bookworm-minbase.tar.gz"
work=$(mktemp -d /var/tmp/lumaro-install.XXXXXX)
root="$work/root"
mounts=()
pids=()

cleanup() {
  local status=$? pid target i
  trap '' INT TERM  # a second signal must not cut the clean-up short
  # Last started first, so the display goes after its clients.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    target=${mounts[i]}
    umount -R "$target" 2>/dev/null || umount -R -l "$target" || true
  done
  # Only a root with nothing mounted in it may be removed.
  if findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "still mounted under $root; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  echo "check-install: $( ((status == 0)) && echo passed || echo FAILED) in $((SECONDS - started)) s" >&2
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_into() {  # mount_into TARGET MOUNT-ARGS...
  mkdir -p "$1"
  mount "${@:2}" "$1"
  mounts+=("$1")
}

# The Debian archives that this machine's apt uses, as one-line sources.
debian_sources() {
  apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Identifier: Packages' | awk '$1 == "Debian" && $2 == "deb" { print "deb", $3, $4, $5 }' | sort -u
}

# One run at a time uses the cache: the bootstrap writes it, and apt-get in
# the root locks the packages folder that it shares.
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9

if [[ ! -f "$tarball" ]]; then
  mirror=$(debian_sources | awk '$3 == "bookworm" { print $2; exit }')
  [[ -n "$mirror" ]] || { echo "no Debian bookworm source in this machine's apt configuration" >&2; exit 1; }
  debootstrap --variant=minbase bookworm "$work/bootstrap" "$mirror" >&2
  tar -C "$work/bootstrap" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$work/bootstrap"
fi

mkdir -p "$root" "$cache/archives"
tar -C "$root" -xzf "$tarball"
debian_sources > "$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No services start inside the chroot.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d" && chmod 755 "$root/usr/sbin/policy-rc.d"
cp "$deb" "$root/tmp/"

mount_into "$root/proc" -t proc proc
mount_into "$root/sys" -t sysfs sysfs
mount_into "$root/dev" --rbind /dev
mount_into "$root/var/cache/apt/archives" --bind "$cache/archives"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -q >&2
in_root apt-get install -y -q "/tmp/$(basename "$deb")" >&2
in_root apt-get autoclean -q >/dev/null  # the cache keeps only current versions
exec 9>&-
# The codecs come along as Recommends, as they do for a user.
installed=$(in_root dpkg-query -W -f '${Package} ${Version} ${Status}\n' lumaro \
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad)
echo "$installed" >&2
[[ $(grep -c ' install ok installed$' <<<"$installed") == 4 ]] || { echo "not all installed" >&2; exit 1; }
in_root useradd --create-home viewer

# The display runs outside the root; its socket is bound into it.
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
display=":$(cat "$work/display")"
export DISPLAY="$display" HOME="$work"
setsid openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
mount_into "$root/tmp/.X11-unix" --bind /tmp/.X11-unix

# No network inside (unshare --net): the splash keeps looking for a mirror,
# and nothing leaves the machine. The root becomes the root of a mount
# namespace (pivot_root): inside a chroot the kernel makes no user namespaces,
# so the engine's sandbox could not start there as it does on a real system.
mkdir -p "$root/.old-root"
setsid unshare --net --mount --propagation private sh -c '
  mount --rbind "$1" "$1" && cd "$1" && pivot_root . .old-root && umount -l /.old-root &&
  exec setpriv --reuid=viewer --regid=viewer --init-groups /usr/bin/env -i \
    HOME=/home/viewer USER=viewer DISPLAY="$2" PATH=/usr/bin:/bin /usr/bin/lumaro' \
  sh "$root" "$display" >"$work/lumaro.log" 2>&1 &
lumaro=$!
pids+=("$lumaro")

window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Lumaro$' 2>/dev/null | head -1) && [[ -n "$window" ]] && break
  kill -0 "$lumaro" 2>/dev/null || { cat "$work/lumaro.log" >&2; echo "lumaro ended before its splash window" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$window" ]] || { cat "$work/lumaro.log" >&2; echo "no splash window within 60 s" >&2; exit 1; }
class=$(xprop -id "$window" WM_CLASS)
echo "splash window $window: $class" >&2
[[ "$class" == *'"com.lumaro.desktop"'* ]] || { echo "unexpected WM_CLASS" >&2; exit 1; }

# Every web process below the program: a seccomp filter, no new privileges,
# a mount namespace of its own.
web_processes() {
  local pid ancestor
  for pid in $(pgrep -x WebKitWebProces); do
    ancestor=$pid
    while [[ -n "$ancestor" && "$ancestor" != 1 ]]; do
      ancestor=$(ps -o ppid= -p "$ancestor" | tr -d ' ')
      [[ "$ancestor" == "$lumaro" ]] && { echo "$pid"; break; }
    done
  done
}
processes=""
for _ in $(seq 200); do
  processes=$(web_processes) && [[ -n "$processes" ]] && break
  sleep 0.1
done
[[ -n "$processes" ]] || { cat "$work/lumaro.log" >&2; echo "no web process within 20 s" >&2; exit 1; }
own_namespace=$(readlink "/proc/$lumaro/ns/mnt")
for pid in $processes; do
  status=$(grep -E '^(Seccomp|NoNewPrivs):' "/proc/$pid/status" | tr -s '\t\n' '  ')
  namespace=$(readlink "/proc/$pid/ns/mnt")
  echo "web process $pid: ${status}mount namespace $namespace (lumaro's $own_namespace)" >&2
  [[ "$status" == *"NoNewPrivs: 1 "* && "$status" == *"Seccomp: 2 "* && "$namespace" != "$own_namespace" ]] ||
    { cat "$work/lumaro.log" >&2; echo "web process $pid is not in the engine's sandbox" >&2; exit 1; }
done

wmctrl -i -c "$window"
for _ in $(seq 150); do kill -0 "$lumaro" 2>/dev/null || break; sleep 0.1; done
kill -0 "$lumaro" 2>/dev/null && { echo "lumaro still running 15 s after its window was closed" >&2; exit 1; }
status=0
wait "$lumaro" || status=$?
((status == 0)) || { cat "$work/lumaro.log" >&2; echo "lumaro exited with status $status" >&2; exit 1; }
echo "installed lumaro started, showed its splash window and exited with status 0" >&2
