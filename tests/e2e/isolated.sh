#!/usr/bin/env bash
# Runs a command inside the namespaces that unshare made for one end-to-end test (Linux only):
# brings up its loopback device and gives it a /tmp of its own, where its Xvfb keeps the display's
# lock file and socket (/tmp/.X*-lock, /tmp/.X11-unix) and mktemp its files. The folders named
# before "--" (the checkout and the build folder) stay reachable at their paths, and at their real
# paths, where these lie under /tmp: each is bound into the new /tmp from the old one.
#
#   isolated.sh DIR... -- COMMAND [ARG...]
set -euo pipefail

keep=()
while (($#)) && [ "$1" != -- ]; do
  keep+=("$1")
  shift
done
(($# >= 2)) || { echo "usage: isolated.sh DIR... -- COMMAND [ARG...]" >&2; exit 2; }
shift

# Each path to make reachable (a folder as named, and its real path) with the folder it shows.
targets=()
sources=()
for dir in "${keep[@]}"; do
  real="$(realpath -e -- "$dir")"
  for path in "$dir" "$real"; do
    case "$path" in
      /tmp/*) targets+=("$path"); sources+=("$real") ;;
    esac
  done
done

ip link set lo up
# The old /tmp stays open, so that its folders can still be named once the new one covers it.
exec 9</tmp
mount -t tmpfs -o mode=1777 tmpfs /tmp
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  source="${sources[$i]}"
  case "$source" in
    /tmp/*) source="/proc/self/fd/9/${source#/tmp/}" ;;
  esac
  # Already there through a folder bound before it.
  [ "$target" -ef "$source" ] && continue
  mkdir -p -- "$target"
  # Not canonicalized: mount would resolve the old /tmp's path to the new one.
  mount --no-canonicalize --bind "$source" "$target"
done
exec 9<&-
export TMPDIR=/tmp
exec "$@"
