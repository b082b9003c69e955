#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for FUZZ_SECONDS (default 20) on a scratch copy of its seed corpus
# fuzz/corpus/<target>/, so the committed corpus never grows. Exits non-zero on any finding;
# the failing inputs are kept under build/fuzz/findings/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$here/build/fuzz}"
seconds="${FUZZ_SECONDS:-20}"

targets=()
for src in "$here"/fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  targets+=("$(basename "$src" .cpp)")
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets"; exit 0
fi

CC=clang CXX=clang++ BUILD_DIR="$build" BUILD_TARGETS="${targets[*]}" "$here/scripts/build.sh" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENMOOR_FUZZ=ON -DQUENMOOR_TESTS=OFF -DQUENMOOR_BENCH=OFF

findings="$build/findings"
mkdir -p "$findings"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
summary=()
for t in "${targets[@]}"; do
  corpus="$scratch/$t"
  mkdir -p "$corpus"
  if [ -d "$here/fuzz/corpus/$t" ]; then cp -R "$here/fuzz/corpus/$t/." "$corpus/"; fi
  log="$build/$t.log"
  echo "fuzz: $t for ${seconds}s"
  # One input may fairly take seconds under the sanitizers (the readers allow values of 2^25
  # items); 30 s still tells a hang.
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$findings/$t-" "$corpus" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    summary+=("$(printf '%-24s ok       %s runs' "$t" "${runs:-?}")")
  else
    status=1
    summary+=("$(printf '%-24s FINDING  see %s and %s' "$t" "$log" "$findings")")
    tail -40 "$log" >&2
  fi
done

echo "fuzz summary (${seconds}s each):"
printf '  %s\n' "${summary[@]}"
exit $status
