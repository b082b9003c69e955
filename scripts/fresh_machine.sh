#!/usr/bin/env bash
# Tries the README's two commands as a new machine's owner would: bootstraps a minimal Debian
# root of the given release (debootstrap minbase, plus git) with this machine's apt sources and
# settings, clones the committed main branch of this repository into it (or REF), and runs there,
# as root and without a display, `scripts/setup.sh`, then `scripts/demo.sh` and `scripts/test.sh`
# as the README has them. Prints each phase's time and each command's status and last lines (the
# whole logs stay in build/fresh-RELEASE-*.log), copies the demo's pictures to
# build/fresh-RELEASE-demo/, then unmounts what it mounted and removes the root, also on failure
# or Ctrl-C. The status is 0 when all three ended with 0. Takes 20 to 30 minutes (debootstrap
# 1 to 2, the set-up 1 to 4, the demo 1 to 6, the test command 16 to 17; the longer times beside
# other builds) and up to 3.2 GB in /var/tmp; run as root.
#
#   scripts/fresh_machine.sh bookworm|trixie [REF]      REF: a branch or commit (default: main,
#                                                       or $FRESH_REF)
#
# The root is /var/tmp/quenmoor-fresh-RELEASE, outside the checkout, so that no cleaning of the
# checkout can reach the binds of this machine's /dev in it. A run holds the lock
# /var/tmp/quenmoor-fresh-RELEASE.lock: a second run of one release refuses to start while the
# first goes on, and a root left by a run that was killed outright (where no cleanup ran) is
# unmounted and removed when the next run of its release starts. Only the set-up uses the network
# (it installs the packages); the demo and the test command each run in a network namespace of
# their own, with only a loopback device, so their fixed ports are not this machine's and two runs
# (bookworm and trixie) go on side by side without waiting on each other.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fail() { echo "fresh_machine: $*" >&2; exit 1; }

suite="${1:-}"
case "$suite" in
  bookworm | trixie) ;;
  *) echo "usage: scripts/fresh_machine.sh bookworm|trixie [REF]" >&2; exit 2 ;;
esac
ref="${2:-${FRESH_REF:-main}}"
[ "$(id -u)" = 0 ] || fail "needs root (debootstrap, mount, chroot)"
sha="$(git -C "$here" rev-parse --verify --quiet "$ref^{commit}")" || fail "no commit $ref"
repo="$(git -C "$here" rev-parse --path-format=absolute --git-common-dir)"
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || fail "no $sources to take the apt sources from"
mirror="$(awk '$1 == "URIs:" { print $2; exit }' "$sources")"
host_suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
[ -n "$mirror" ] && [ -n "$host_suite" ] || fail "cannot read the mirror from $sources or the release from /etc/os-release"

start=$SECONDS
phase_start=$SECONDS
phase() {
  echo "[$(date +%T)] $*"
  phase_start=$SECONDS
}
took() { printf '%dm%02ds' $(((SECONDS - $1) / 60)) $(((SECONDS - $1) % 60)); }

logs="$here/build"
mkdir -p "$logs"
root="/var/tmp/quenmoor-fresh-$suite"
lock="$root.lock"
demo_pictures="$logs/fresh-$suite-demo"
child=""
# background LOG COMMAND...: runs the command, its output to LOG, and waits for it, so that a
# signal to this script (Ctrl-C, kill) ends the run at once instead of after the command.
background() {
  local log="$1" status=0
  shift
  # Without the lock's descriptor: a command left running by a run killed outright must not keep
  # the lock, so that the next run can end it and clean up.
  "$@" >"$log" 2>&1 </dev/null 8>&- &
  child=$!
  wait "$child" || status=$?
  child=""
  return "$status"
}
# The mount points below the root (and the root itself), deepest first.
mounts_below() { findmnt -rn -o TARGET | awk -v r="$root/" 'index($0 "/", r) == 1' | sort -r; }
# remove_root: ends what still runs in the root, unmounts everything below it, deepest first, and
# removes it only when nothing is mounted there any more; 1 when something stays mounted.
remove_root() {
  local link pid signal target left
  [ -e "$root" ] || return 0
  for signal in TERM KILL; do
    find /proc -mindepth 2 -maxdepth 2 -name root -lname "$root" 2>/dev/null |
      while read -r link; do
        pid="${link#/proc/}"
        kill "-$signal" "${pid%/root}" 2>/dev/null
      done
    sleep 1
  done
  for target in $(mounts_below); do
    umount "$target" 2>/dev/null || umount -l "$target"
  done
  left="$(mounts_below)"
  if [ -n "$left" ]; then
    echo "fresh_machine: still mounted, so $root is left in place: $left" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}
# Ends what still runs (after a signal), and removes the root.
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  set +e
  [ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
  if [ -e "$root" ] && remove_root; then
    echo "[$(date +%T)] removed $root (whole run $(took "$start"))"
  fi
  exit "$status"
}

exec 8>"$lock"
flock -n 8 || fail "another $suite run holds $lock; wait for it to end"
# No path below uses a character that findmnt escapes or find's -lname reads as a pattern.
if [ -e "$root" ]; then
  phase "a run that was killed left $root: unmounting and removing it"
  remove_root || fail "could not clean up $root"
fi
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! command -v debootstrap >/dev/null; then
  phase "installing debootstrap"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

mkdir -m 755 "$root"
phase "debootstrap $suite (minbase, git) into $root from $mirror"
if ! background "$logs/fresh-$suite-debootstrap.log" \
     debootstrap --variant=minbase --include=git "$suite" "$root" "$mirror"; then
  tail -n 20 "$logs/fresh-$suite-debootstrap.log" >&2
  fail "debootstrap failed (log: $logs/fresh-$suite-debootstrap.log)"
fi
echo "  took $(took "$phase_start")"

phase "apt sources and settings of this machine ($host_suite replaced by $suite), $ref ($sha) cloned"
sed -E "s/\\b$host_suite\\b/$suite/g" "$sources" >"$root/etc/apt/sources.list.d/debian.sources"
rm -f "$root/etc/apt/sources.list"  # debootstrap's own line would name the archive twice
cp /etc/apt/apt.conf.d/* "$root/etc/apt/apt.conf.d/"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# An installed system names localhost; debootstrap writes no hosts file.
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
git clone --quiet --no-hardlinks --no-checkout "$repo" "$root/root/quenmoor"
git -C "$root/root/quenmoor" checkout --quiet --detach "$sha"
# What the tests need of a running system: processes, devices, terminals, shared memory. The
# binds are made private, so that what is mounted below them stays out of this machine's /dev.
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --make-private "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --make-private "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
echo "  took $(took "$phase_start")"

# run NAME WRAPPER COMMAND: the command in the clone, as root, with a fresh login's environment
# (no display), started through WRAPPER (see below).
results=()
failed=0
run() {
  local log="$logs/fresh-$suite-$1.log" status=0 wrapper="$2"
  shift 2
  phase "$1   (log: $log)"
  background "$log" "$wrapper" chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/quenmoor && $1" || status=$?
  ((status == 0)) || failed=1
  results+=("$(printf '%-16s status %d after %s' "$1" "$status" "$(took "$phase_start")")")
  echo "  status $status after $(took "$phase_start"); its last lines:"
  tail -n 25 "$log" | sed 's/^/  | /'
}
# This machine's network, for the packages.
online() { "$@"; }
# A network of its own: the fixed ports of the demo and the tests are then the namespace's, not
# this machine's. The set-up has installed every package by then, so the two commands' own set-up
# needs no network.
alone() { unshare --net /bin/sh -c 'ip link set lo up && exec "$@"' alone "$@"; }
run setup online scripts/setup.sh
if ((failed == 0)); then
  run demo alone scripts/demo.sh
  # Out of the root before it is removed.
  rm -rf "$demo_pictures"
  mkdir -p "$demo_pictures"
  cp "$root/root/quenmoor/build/demo/demo.apng" "$root/root/quenmoor/build/demo/last.png" \
     "$demo_pictures/" 2>/dev/null || true
  echo "  the demo's pictures: $demo_pictures/ ($(ls "$demo_pictures" | tr '\n' ' '))"
  run test alone scripts/test.sh
fi

echo
echo "fresh $suite, $ref ($sha):"
printf '  %s\n' "${results[@]}"
exit $failed
