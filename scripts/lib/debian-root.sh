# Fresh Debian roots for the checks that must see what a user's system has:
# made with debootstrap from this machine's own Debian mirror, cached as
# tarballs, and entered with pivot_root in a mount namespace of their own.
# Sourced by the scripts that use it, as root:
#
#   source scripts/lib/debian-root.sh
#   root_private_mounts "$0" "$@"    # re-executes the script in a private mount namespace
#   root_begin                       # a work folder, and clean-up on every exit
#   root_unpack trixie "$root_work/root"
#   root_mount "$root_work/root" trixie
#   root_run "$root_work/root" apt-get update
#
# Every mount is made in the script's private mount namespace, so none can
# leak into the host's table and all of them go with the script however it
# ends; root_begin's clean-up also unmounts them in order and removes the
# work folder, so a root never outlives its run.
#
# The cache ($LUMARO_ROOT_CACHE, default /var/cache/lumaro-roots) holds one
# base tarball per suite (debootstrap's minbase), the packages that apt
# fetched there (one folder per suite), and the roots that root_provision
# made (a tarball keyed by a hash of what made it). A tarball older than
# $LUMARO_ROOT_MAX_AGE days (default 7) is made again, so a cached root does
# not keep a security update away for long.

root_cache="${LUMARO_ROOT_CACHE:-/var/cache/lumaro-roots}"
root_max_age="${LUMARO_ROOT_MAX_AGE:-7}"
root_work=""
root_mounts=()
root_pids=()
root_folders=()
root_started=$SECONDS
root_name=$(basename "$0" .sh)

root_private_mounts() {  # root_private_mounts "$0" "$@"
  [[ $(id -u) == 0 ]] || { echo "$root_name needs root (debootstrap, namespaces, mounts)" >&2; exit 1; }
  [[ -n "${LUMARO_PRIVATE_MOUNTS:-}" ]] && return
  "$(dirname "${BASH_SOURCE[0]}")/../install-packages.sh" debootstrap zstd util-linux mount
  LUMARO_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private "$@"
}

root_begin() {
  root_work=$(mktemp -d /var/tmp/lumaro-root.XXXXXX)
  trap root_cleanup EXIT
  trap 'exit 130' INT TERM
}

root_cleanup() {
  local status=$? pid target i
  trap '' INT TERM  # a second signal must not cut the clean-up short
  # Last started first, so a display goes after its clients.
  for ((i = ${#root_pids[@]} - 1; i >= 0; i--)); do
    pid=${root_pids[i]}
    kill -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  # What a test left running in a root (a server, a display that a harness
  # started in a session of its own) would keep its mounts busy.
  for target in "${root_folders[@]}"; do root_kill_processes "$target"; done
  for ((i = ${#root_mounts[@]} - 1; i >= 0; i--)); do
    target=${root_mounts[i]}
    mountpoint -q "$target" || continue
    umount -R "$target" 2>/dev/null || umount -R -l "$target" || true
  done
  # Only a folder with nothing mounted in it may be removed.
  if [[ -n "$root_work" ]]; then
    if findmnt -rn -o TARGET | grep -q "^$root_work"; then
      echo "still mounted under $root_work; left in place" >&2
    else
      rm -rf --one-file-system "$root_work"
    fi
  fi
  echo "$root_name: $( ((status == 0)) && echo passed || echo FAILED) in $((SECONDS - root_started)) s" >&2
  exit "$status"
}

# Ends every process whose root folder is FOLDER, until none is left.
root_kill_processes() {  # root_kill_processes FOLDER
  local link pids round
  for round in 1 2 3 4 5; do
    pids=()
    for link in /proc/[0-9]*/root; do
      [[ "$link" -ef "$1" ]] && pids+=("${link//[^0-9]/}")
    done
    ((${#pids[@]})) || return 0
    kill -KILL "${pids[@]}" 2>/dev/null || true
    sleep 0.2
  done
  echo "$root_name: processes ${pids[*]} in $1 outlived SIGKILL" >&2
}

root_track() {  # root_track PID: ended (with its process group) on exit
  root_pids+=("$1")
}

root_mount_into() {  # root_mount_into TARGET MOUNT-ARGS...
  mkdir -p "$1"
  mount "${@:2}" "$1"
  root_mounts+=("$1")
}

# The archives this machine's apt takes Debian from: "MIRROR SECURITY-MIRROR".
root_mirrors() {
  apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
    awk '$1 == "Debian" && $2 == "deb" {
           if ($4 ~ /-security$/) security = $3; else if ($4 !~ /-/) mirror = $3
         }
         END { if (mirror == "" || security == "") exit 1; print mirror, security }'
}

# One-line apt sources for SUITE with its updates and security fixes, as a
# user's system has them (debootstrap writes only the suite itself). Debian's
# unstable has neither.
root_sources() {  # root_sources SUITE
  local mirror security
  read -r mirror security < <(root_mirrors) ||
    { echo "no Debian source and security source in this machine's apt configuration" >&2; return 1; }
  if [[ "$1" == sid || "$1" == unstable ]]; then
    printf 'deb %s %s main\n' "$mirror" "$1"
  else
    printf 'deb %s %s main\n' "$mirror" "$1" "$mirror" "$1-updates" "$security" "$1-security"
  fi
}

# A suite is a release's code name: it names files in the cache and is
# handed to debootstrap, so nothing else may pass.
root_check_suite() {  # root_check_suite SUITE
  [[ "$1" =~ ^[a-z]+$ ]] || { echo "$root_name: not a Debian code name: '$1'" >&2; exit 2; }
}

# Holds the cache of SUITE on file descriptor 9: one run at a time writes a
# tarball or runs apt-get on the packages folder that the roots share.
root_lock() {  # root_lock SUITE
  root_check_suite "$1"
  mkdir -p "$root_cache"
  exec 9>"$root_cache/$1.lock"
  flock 9
}
root_unlock() { exec 9>&-; }

root_fresh() {  # root_fresh TARBALL: present and young enough
  [[ -f "$1" && -z $(find "$1" -mtime "+$root_max_age") ]]
}

# The path of SUITE's base tarball, made first if need be (under a lock of
# its own, so that two runs do not bootstrap the same suite at once).
root_base_tarball() {  # root_base_tarball SUITE
  local tarball="$root_cache/$1-minbase.tar.zst"
  mkdir -p "$root_cache"
  (
    flock 8
    root_fresh "$tarball" && exit 0
    read -r mirror _ < <(root_mirrors)
    echo "$root_name: bootstrapping a $1 root from $mirror" >&2
    debootstrap --variant=minbase "$1" "$root_work/bootstrap" "$mirror" >&2
    root_pack "$root_work/bootstrap" "$tarball"
    rm -rf --one-file-system "$root_work/bootstrap"
  ) 8>"$root_cache/$1-minbase.lock"
  echo "$tarball"
}

# Packs FOLDER's own files: not the kernel's file systems, the shared
# packages folder or anything else mounted there.
root_pack() {  # root_pack FOLDER TARBALL
  tar -C "$1" --zstd --one-file-system --exclude='./var/cache/apt/archives/*' -cf "$2.part" . &&
    mv "$2.part" "$2"
}

# Unpacks SUITE's base root (or TARBALL) into FOLDER, with the apt sources of
# a user's system, the host's network settings, and no services started.
root_unpack() {  # root_unpack SUITE FOLDER [TARBALL]
  local tarball=${3:-}
  root_check_suite "$1"
  [[ -n "$tarball" ]] || tarball=$(root_base_tarball "$1")
  mkdir -p "$2"
  root_folders+=("$2")
  tar -C "$2" --zstd -xf "$tarball"
  root_sources "$1" >"$2/etc/apt/sources.list"
  cp /etc/resolv.conf "$2/etc/resolv.conf"
  # The certificate authorities this machine adds to Debian's, like its name
  # servers: the root reaches the registries (npm's is HTTPS) as the host does.
  mkdir -p "$2/usr/local/share/ca-certificates"
  cp -r /usr/local/share/ca-certificates/. "$2/usr/local/share/ca-certificates/"
  printf '#!/bin/sh\nexit 101\n' >"$2/usr/sbin/policy-rc.d" && chmod 755 "$2/usr/sbin/policy-rc.d"
}

# The kernel's file systems, a /run of its own (ip netns, the sessions'
# runtime folders) and SUITE's shared packages folder.
root_mount() {  # root_mount FOLDER SUITE
  mkdir -p "$root_cache/archives-$2/partial"
  root_mount_into "$1/proc" -t proc proc
  root_mount_into "$1/sys" -t sysfs sysfs
  root_mount_into "$1/dev" --rbind /dev
  root_mount_into "$1/run" -t tmpfs -o mode=755 tmpfs
  root_mount_into "$1/var/cache/apt/archives" --bind "$root_cache/archives-$2"
  mkdir -p "$1/.old-root"
}

# Runs a command in FOLDER as the root of a mount namespace of its own
# (pivot_root), not a chroot: in a chroot the kernel makes no user
# namespaces, so the engine's sandbox could not start there as it does on a
# user's system. The environment is a clean one; --offline gives the command
# a network namespace with nothing in it; --user NAME runs it as that user;
# --session starts it in a session (and process group) of its own.
root_run() {  # root_run FOLDER [--offline] [--session] [--user NAME] [--env NAME=VALUE]... COMMAND...
  local folder=$1 network=() session=() user=() environment=(PATH=/usr/sbin:/usr/bin:/sbin:/bin
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive HOME=/root)
  shift
  while (($#)); do
    case "$1" in
      --offline) network=(--net); shift ;;
      --session) session=(setsid); shift ;;
      --user)
        user=(setpriv --reuid="$2" --regid="$2" --init-groups)
        environment+=(HOME="/home/$2" USER="$2")
        shift 2 ;;
      --env) environment+=("$2"); shift 2 ;;
      *) break ;;
    esac
  done
  "${session[@]}" unshare --mount --propagation private "${network[@]}" sh -c '
    root=$1 && shift &&
    mount --rbind "$root" "$root" && cd "$root" && pivot_root . .old-root && umount -l /.old-root &&
    cd / && exec "$@"' sh "$folder" "${user[@]}" /usr/bin/env -i "${environment[@]}" "$@"
}

# A root of SUITE in FOLDER on which COMMAND has run as root, in the folder
# TREE (a copy of the project, seen as /src while COMMAND runs), cached as a
# tarball keyed by SUITE, KEY and COMMAND: a later run unpacks that and
# skips COMMAND. The cache stays locked while COMMAND may run apt-get.
root_provision() {  # root_provision SUITE FOLDER KEY TREE COMMAND...
  local suite=$1 folder=$2 tree=$4 key tarball
  key=$(printf '%s\n' "$3" "${@:5}" | sha256sum | cut -c1-16)
  tarball="$root_cache/$suite-$key.tar.zst"
  root_lock "$suite"
  if root_fresh "$tarball"; then
    root_unpack "$suite" "$folder" "$tarball"
    root_mount "$folder" "$suite"
  else
    root_unpack "$suite" "$folder"
    root_mount "$folder" "$suite"
    root_mount_into "$folder/src" --bind "$tree"
    # A failed set-up is never cached (a caller's "||" would turn off set -e here).
    root_run "$folder" sh -c 'cd /src && exec "$@"' sh "${@:5}" >&2 ||
      { echo "$root_name: ${*:5} failed in the $suite root" >&2; return 1; }
    umount "$folder/src" && rmdir "$folder/src"
    root_pack "$folder" "$tarball" || return 1
    # One provisioned root per suite is kept: the newest.
    find "$root_cache" -maxdepth 1 -name "$suite-*.tar.zst" ! -name "$suite-minbase.tar.zst" \
      ! -path "$tarball" -delete
  fi
  root_unlock
}
