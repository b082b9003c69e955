#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test (unit, integration, end-to-end, fuzzing). The
# CTest suite runs twice: plain in build/, then under the sanitizers in build/asan (sanitize.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
if [ "$(id -u)" = 0 ]; then "$here/scripts/setup.sh"; fi
"$here/scripts/build.sh"
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)") || status=1
"$here/scripts/sanitize.sh" || status=1
if [ -x "$here/scripts/fuzz.sh" ] && [ "${SKIP_FUZZ:-0}" != 1 ]; then
  "$here/scripts/fuzz.sh" || status=1
fi
exit $status
