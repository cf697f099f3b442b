#!/usr/bin/env bash
# Installs the Debian package into a fresh root of a Debian release with
# apt-get, as a user would, then starts the installed /usr/bin/lumaro there,
# as an ordinary user under Xvfb with openbox and without a network, up to its
# splash window; checks its WM_CLASS and that its web processes run in the
# engine's sandbox, and closes it, expecting exit status 0.
#
#   scripts/check-install.sh [--suite SUITE] [lumaro_X_arch.deb]
#
# SUITE defaults to this machine's release, the package to scripts/package.sh.
# A package's dependencies are those of the release it was built on: a
# package for another release is built in a root of it
# (scripts/check-fresh-root.sh does so and calls this). As root; the roots
# and their cache are those of scripts/lib/debian-root.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian-root.sh
root_private_mounts "$0" "$@"

release=$(. /etc/os-release && echo "$VERSION_CODENAME")
suite=$release
if [[ "${1:-}" == "--suite" ]]; then
  suite=$2
  shift 2
fi
root_check_suite "$suite"
[[ -n "${1:-}" || "$suite" == "$release" ]] ||
  { echo "a package for $suite is built on $suite: name it (scripts/check-fresh-root.sh $suite does)" >&2; exit 2; }
scripts/install-packages.sh xvfb openbox xdotool wmctrl x11-utils procps
root_begin
deb=$(realpath "${1:-$(scripts/package.sh)}")
root="$root_work/root"

root_unpack "$suite" "$root"
cp "$deb" "$root/tmp/"
root_mount "$root" "$suite"

# apt-get in the root locks the packages folder that the roots share.
root_lock "$suite"
root_run "$root" apt-get update -q >&2
root_run "$root" apt-get install -y -q "/tmp/$(basename "$deb")" >&2
root_run "$root" apt-get autoclean -q >/dev/null  # the cache keeps only current versions
root_unlock
# The codecs come along as Recommends, as they do for a user.
installed=$(root_run "$root" dpkg-query -W -f '${Package} ${Version} ${Status}\n' lumaro \
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad)
echo "$installed" >&2
[[ $(grep -c ' install ok installed$' <<<"$installed") == 4 ]] || { echo "not all installed" >&2; exit 1; }
root_run "$root" useradd --create-home viewer

# The display runs outside the root; its socket is bound into it.
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$root_work/display" &
root_track $!
for _ in $(seq 100); do [[ -s "$root_work/display" ]] && break; sleep 0.1; done
display=":$(cat "$root_work/display")"
export DISPLAY="$display" HOME="$root_work"
setsid openbox --sm-disable >/dev/null 2>&1 &
root_track $!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
root_mount_into "$root/tmp/.X11-unix" --bind /tmp/.X11-unix

# No network inside: the splash keeps looking for a mirror, and nothing
# leaves the machine.
root_run "$root" --offline --session --user viewer --env DISPLAY="$display" /usr/bin/lumaro \
  >"$root_work/lumaro.log" 2>&1 &
started=$!
root_track "$started"
log() { cat "$root_work/lumaro.log" >&2; }

window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Lumaro$' 2>/dev/null | head -1) && [[ -n "$window" ]] && break
  kill -0 "$started" 2>/dev/null || { log; echo "lumaro ended before its splash window" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$window" ]] || { log; echo "no splash window within 60 s" >&2; exit 1; }
class=$(xprop -id "$window" WM_CLASS)
echo "splash window $window: $class" >&2
[[ "$class" == *'"com.lumaro.desktop"'* ]] || { echo "unexpected WM_CLASS" >&2; exit 1; }
lumaro=$(xprop -id "$window" _NET_WM_PID | awk '{ print $NF }')
[[ "$lumaro" =~ ^[0-9]+$ ]] || { echo "the splash window names no process: $lumaro" >&2; exit 1; }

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
[[ -n "$processes" ]] || { log; echo "no web process within 20 s" >&2; exit 1; }
own_namespace=$(readlink "/proc/$lumaro/ns/mnt")
for pid in $processes; do
  status=$(grep -E '^(Seccomp|NoNewPrivs):' "/proc/$pid/status" | tr -s '\t\n' '  ')
  namespace=$(readlink "/proc/$pid/ns/mnt")
  echo "web process $pid: ${status}mount namespace $namespace (lumaro's $own_namespace)" >&2
  [[ "$status" == *"NoNewPrivs: 1 "* && "$status" == *"Seccomp: 2 "* && "$namespace" != "$own_namespace" ]] ||
    { log; echo "web process $pid is not in the engine's sandbox" >&2; exit 1; }
done
# The program says so when it has to start pages without the sandbox.
! grep "run without the engine's sandbox" "$root_work/lumaro.log" >&2 ||
  { echo "lumaro runs its pages without the sandbox" >&2; exit 1; }

wmctrl -i -c "$window"
for _ in $(seq 150); do kill -0 "$started" 2>/dev/null || break; sleep 0.1; done
kill -0 "$started" 2>/dev/null && { echo "lumaro still running 15 s after its window was closed" >&2; exit 1; }
status=0
wait "$started" || status=$?
((status == 0)) || { log; echo "lumaro exited with status $status" >&2; exit 1; }
echo "installed lumaro started on $suite, showed its splash window and exited with status 0" >&2
