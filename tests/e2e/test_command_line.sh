#!/usr/bin/env bash
# The command line: help, and refusals with the usage and status 2 before anything else happens.
source "$(dirname "$0")/lib.sh"

set +e
"$BIN" --help >"$WORK/out" 2>"$WORK/err"; status=$?
set -e
[ "$status" = 0 ] || fail "--help gave status $status"
grep -q -- "--dev       Run in development mode" "$WORK/out" || fail "help text: $(cat "$WORK/out")"

for args in "--dev extra" "--verbose" "-d" "--dev=1"; do
  set +e
  # shellcheck disable=SC2086
  DISPLAY= "$BIN" $args >"$WORK/out" 2>"$WORK/err"; status=$?
  set -e
  [ "$status" = 2 ] || fail "'$args' gave status $status"
  [ "$(head -n1 "$WORK/err")" = "usage: quenmoor [-h] [--dev]" ] || fail "'$args' usage: $(cat "$WORK/err")"
  [ -s "$WORK/out" ] && fail "'$args' printed on standard output"
done
grep -q "quenmoor: error: argument --dev: ignored explicit argument '1'" "$WORK/err" || fail "--dev=1: $(cat "$WORK/err")"
set +e
DISPLAY= "$BIN" --dev extra 2>"$WORK/err"
set -e
grep -qx "quenmoor: error: unrecognized arguments: extra" "$WORK/err" || fail "unrecognized: $(cat "$WORK/err")"
# Without --dev and without a display the port dialog cannot start: a clear message, status 1.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" >"$WORK/out" 2>"$WORK/err" </dev/null
status=$?
set -e
[ "$status" = 1 ] || fail "no display gave status $status"
grep -q "^RuntimeError: Cannot show the port dialog" "$WORK/err" || fail "no display: $(cat "$WORK/err")"
echo "command line: ok"
