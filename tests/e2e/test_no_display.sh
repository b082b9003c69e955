#!/usr/bin/env bash
# No display and no SDL_VIDEODRIVER: SDL would fall back to a driver that shows nothing. The
# program connects first as always, then ends with "No display: ..." and status 1 instead of
# playing unseen. (The demo script brings a virtual display of its own: test_demo_unseen.sh.)
source "$(dirname "$0")/lib.sh"

start_server "$ROOT/tools/scenes/game_screen.py" 8000
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u PYXEL_BACKEND timeout 60 "$BIN" --dev \
  >"$WORK/out" 2>"$WORK/err" </dev/null
status=$?
set -e
[ "$status" = 1 ] || fail "status $status: $(cat "$WORK/err")"
tail -n1 "$WORK/err" | grep -q '^No display: .*"offscreen".*(DISPLAY is unset, WAYLAND_DISPLAY is unset)' \
  || fail "stderr: $(cat "$WORK/err")"
[ "$(grep -c '^No display: ' "$WORK/err")" = 1 ] || fail "stderr: $(cat "$WORK/err")"
[ ! -s "$WORK/out" ] || fail "stdout: $(cat "$WORK/out")"
[ "$(count_requests '"client_type": "frontend"')" = 1 ] || fail "it did not connect before the window"
[ "$(count_requests '"get_all_tasks"')" = 0 ] || fail "it played"

echo "no display: ok"
