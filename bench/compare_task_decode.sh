#!/usr/bin/env bash
# Task decoding against Python 3 on the same texts; exits 1 below the target ratio.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake --build "$build" --target task_decode_bench >/dev/null
exec python3 "$here/bench/compare_task_decode.py" "$build/bench/task_decode_bench" "$@"
