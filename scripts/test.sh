#!/usr/bin/env bash
# Sets up the machine (as root; as another user it checks that setup was done, and ends with
# status 1 and setup.sh's message when a package is missing), builds, and runs
# every test in three stages: the CTest suite plain in build/ (all but the demo script's test,
# label demo, which plays the whole scene in real time), the whole suite under the sanitizers
# in build/asan (sanitize.sh), and the fuzz targets (fuzz.sh; SKIP_FUZZ=1 leaves them out). Ends
# with a verdict: one line per stage and the count over all stages, a test that could not run here
# counted as skipped. The status is 0 only when every stage ran and nothing failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh"

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
verdict=()
all_passed=0
all_failed=0
all_skipped=0

# stage NAME PASSED FAILED SKIPPED [NOTE]: one line of the verdict.
stage() {
  all_passed=$((all_passed + $2))
  all_failed=$((all_failed + $3))
  all_skipped=$((all_skipped + $4))
  verdict+=("$(printf '%-16s %d passed, %d failed, %d skipped%s' "$1" "$2" "$3" "$4" "${5:+  ($5)}")")
}
# not_run NAME WHY: a stage that could not run its tests counts as one failure.
not_run() {
  all_failed=$((all_failed + 1))
  verdict+=("$(printf '%-16s did not run: %s' "$1" "$2")")
}
# ctest_stage NAME LOG BUILD_DIR: the stage's line from ctest's summary line in LOG. The summary
# counts a skipped test (status 77, SKIP_RETURN_CODE) as passed; ctest lists them apart, under
# "The following tests did not run:", one indented line each.
ctest_stage() {
  local summary
  summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$2" | tail -n1 || true)"
  if [ -z "$summary" ]; then
    not_run "$1" "no test summary (the build or ctest failed, see above)"
    return
  fi
  local failed total skipped
  failed="$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$summary")"
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")"
  skipped="$(awk '/^The following tests did not run:/ { list = 1; next }
                  list && /^[[:space:]]+[0-9]+ - / { n++; next }
                  { list = 0 }
                  END { print n + 0 }' "$2")"
  stage "$1" $((total - failed - skipped)) "$failed" "$skipped" \
    "$( ((failed)) && echo "the failed tests: $3/Testing/Temporary/LastTestsFailed.log")"
}

status=0
if "$here/scripts/build.sh"; then
  (cd "$build" && ctest --output-on-failure -j "$(nproc)" -LE demo) 2>&1 | tee "$logs/plain" || status=1
  ctest_stage "plain suite" "$logs/plain" "$build"
else
  status=1
  not_run "plain suite" "the build failed (see above)"
fi

"$here/scripts/sanitize.sh" 2>&1 | tee "$logs/sanitized" || status=1
ctest_stage "sanitized suite" "$logs/sanitized" "${SANITIZE_BUILD_DIR:-$build/asan}"

if [ "${SKIP_FUZZ:-0}" = 1 ]; then
  verdict+=("$(printf '%-16s skipped (SKIP_FUZZ=1)' "fuzzing")")
else
  "$here/scripts/fuzz.sh" 2>&1 | tee "$logs/fuzz" || status=1
  # fuzz.sh's summary has one line per target: "ok" or "FINDING".
  ok="$(grep -cE '^  [A-Za-z0-9_]+ +ok ' "$logs/fuzz" || true)"
  found="$(grep -cE '^  [A-Za-z0-9_]+ +FINDING ' "$logs/fuzz" || true)"
  if grep -q '^fuzz summary' "$logs/fuzz"; then
    stage "fuzzing" "$ok" "$found" 0 "$( ((found)) && echo "the inputs: ${FUZZ_BUILD_DIR:-$build/fuzz}/findings")"
  else
    not_run "fuzzing" "the fuzz build failed (see above)"
  fi
fi

echo
echo "verdict:"
printf '  %s\n' "${verdict[@]}"
echo "$all_passed passed, $all_failed failed, $all_skipped skipped"
((all_failed == 0)) || status=1
exit $status
