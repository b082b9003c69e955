#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR): everything, or only the targets named in
# BUILD_TARGETS (separated by spaces). Extra arguments go to cmake's configure step.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"

# A build folder made by another user (often root, through sudo) cannot be built on by this one,
# and this one's files in it would break the other's builds: say so before cmake fails on it.
for path in "$build" "$build/CMakeCache.txt"; do
  if [ -e "$path" ] && [ ! -O "$path" ]; then
    owner="$(stat -c %U "$path")"
    echo "build: $path belongs to the user $owner, not to $(id -un)." >&2
    echo "build: build as $owner, remove $build (as $owner), or build elsewhere with BUILD_DIR=..." >&2
    exit 1
  fi
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
