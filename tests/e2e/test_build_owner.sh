#!/usr/bin/env bash
# scripts/build.sh refuses a build folder that belongs to another user, saying whose it is,
# before cmake touches it. Needs root to give a folder away; as another user there is nothing to
# check.
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" != 0 ]; then echo "build owner: skipped (needs root)"; exit 77; fi
mkdir "$WORK/build"
chown nobody "$WORK/build"
set +e
BUILD_DIR="$WORK/build" bash "$ROOT/scripts/build.sh" >"$WORK/out" 2>"$WORK/err"
status=$?
set -e
[ "$status" = 1 ] || fail "status $status: $(cat "$WORK/err")"
[ "$(head -n1 "$WORK/err")" = "build: $WORK/build belongs to the user nobody, not to root." ] ||
  fail "stderr: $(cat "$WORK/err")"
[ -z "$(ls -A "$WORK/build")" ] || fail "cmake wrote into it: $(ls -A "$WORK/build")"
echo "build owner: ok"
