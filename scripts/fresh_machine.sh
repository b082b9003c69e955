#!/usr/bin/env bash
# Tries the README's two commands as a new machine's owner would: bootstraps a minimal Debian
# root of the given release (debootstrap minbase, plus git) with this machine's apt sources and
# settings, clones the committed main branch of this repository into it (or REF), and runs there,
# as root and without a display, `scripts/demo.sh` and then `scripts/test.sh`, exactly as the
# README has them. Prints each phase's time and each command's status and last lines (the whole
# logs stay in build/fresh-RELEASE-*.log), then unmounts what it mounted and removes the root,
# also on failure or Ctrl-C. The status is 0 when both commands ended with 0. Takes about 20
# minutes (debootstrap 2 to 4, the demo 3 to 4, the test command 9 to 12); run as root.
#
#   scripts/fresh_machine.sh bookworm|trixie [REF]      REF: a branch or commit (default: main,
#                                                       or $FRESH_REF)
#
# The demo needs the network (it installs the packages) and binds port 8000 of this machine, so it
# holds the lock /tmp/quenmoor-ports.lock while it runs; the test command runs in a network
# namespace of its own, with only a loopback device, so two runs (bookworm and trixie) can go on
# side by side.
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
root=""
child=""
# background LOG COMMAND...: runs the command, its output to LOG, and waits for it, so that a
# signal to this script (Ctrl-C, kill) ends the run at once instead of after the command.
background() {
  local log="$1" status=0
  shift
  "$@" >"$log" 2>&1 </dev/null &
  child=$!
  wait "$child" || status=$?
  child=""
  return "$status"
}
# Ends what still runs (after a signal), unmounts everything below the root, deepest first, and
# removes the root only when nothing is mounted there any more.
cleanup() {
  local status=$? link pid signal target left
  trap - EXIT INT TERM
  set +e
  [ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
  if [ -n "$root" ] && [ -d "$root" ]; then
    for signal in TERM KILL; do
      find /proc -mindepth 2 -maxdepth 2 -name root -lname "$root" 2>/dev/null |
        while read -r link; do
          pid="${link#/proc/}"
          kill "-$signal" "${pid%/root}" 2>/dev/null
        done
      sleep 1
    done
    mounts_below() { findmnt -rn -o TARGET | awk -v r="$root/" 'index($0 "/", r) == 1' | sort -r; }
    for target in $(mounts_below); do
      umount "$target" 2>/dev/null || umount -l "$target"
    done
    left="$(mounts_below)"
    if [ -n "$left" ]; then
      echo "fresh_machine: still mounted, so $root is left in place: $left" >&2
    else
      rm -rf --one-file-system "$root"
      echo "[$(date +%T)] removed $root (whole run $(took "$start"))"
    fi
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! command -v debootstrap >/dev/null; then
  phase "installing debootstrap"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

root="$(mktemp -d "$logs/fresh-$suite.XXXXXX")"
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
# The fixed port 8000 of this machine, one demo at a time.
with_ports() { flock /tmp/quenmoor-ports.lock "$@"; }
# A network of its own: the tests' fixed ports are then the namespace's, not this machine's. The
# demo has installed every package by then, so the test command's set-up needs no network.
alone() { unshare --net /bin/sh -c 'ip link set lo up && exec "$@"' alone "$@"; }
run demo with_ports scripts/demo.sh
run test alone scripts/test.sh

echo
echo "fresh $suite, $ref ($sha):"
printf '  %s\n' "${results[@]}"
exit $failed
