#!/usr/bin/env bash
# --dev with nothing listening on 127.0.0.1:8000: the connection failure on standard error,
# status 1, and no window (the display is left unset, so opening one would fail differently).
source "$(dirname "$0")/lib.sh"

if (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; then fail "something listens on port 8000"; fi
set +e
env -u DISPLAY -u SDL_VIDEODRIVER -u PYXEL_BACKEND "$BIN" --dev >"$WORK/out" 2>"$WORK/err" </dev/null
status=$?
set -e
[ "$status" = 1 ] || fail "status $status: $(cat "$WORK/err")"
grep -q "^ConnectionError: .*[Rr]efused" "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
echo "no server: ok"
