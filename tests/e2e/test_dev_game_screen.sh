#!/usr/bin/env bash
# The real binary under Xvfb with --dev: it connects to 127.0.0.1:8000, identifies itself, polls,
# and its window shows the scripted game screen exactly as the headless golden image has it.
source "$(dirname "$0")/lib.sh"

start_display
start_server "$ROOT/tools/scenes/game_screen.py" 8000
(cd "$WORK" && exec "$BIN" --dev >"$WORK/out" 2>"$WORK/err") &
app=$!
PIDS+=($app)
wait_for_requests '"client_type": "frontend"' 1 20
window="$(wait_for_window Pyxel 20)"
# The six tasks are performed from the first poll's frame on; the second poll comes after them.
wait_for_requests '"command": "get_all_tasks"' 2 30
sleep 0.3
kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$WORK/err")"
[ "$(head -n1 "$WORK/requests.jsonl")" != "" ] || fail "empty log"
grep -m1 -F '"connection": 1, "message": {"client_type": "frontend"}' "$WORK/requests.jsonl" >/dev/null \
  || fail "the first message is not the identification"

import -window "$window" "$WORK/shot.png"
set +e
diff_pixels="$(compare -metric AE "$WORK/shot.png" "$ROOT/tests/integration/golden/game_screen.png" \
  "$WORK/diff.png" 2>&1)"
set -e
if [ "$diff_pixels" != "0" ]; then
  # Beside the program: the test may run with a /tmp of its own.
  artifacts="${E2E_ARTIFACTS:-$(dirname "$BIN")/e2e_failures}"
  mkdir -p "$artifacts"
  cp "$WORK/shot.png" "$WORK/diff.png" "$artifacts/" 2>/dev/null || true
  fail "the window differs from the golden image in $diff_pixels pixels (shot and difference in $artifacts)"
fi
# Escape quits at once with status 0.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
set +e
wait "$app"; status=$?
set -e
[ "$status" = 0 ] || fail "Escape gave status $status: $(cat "$WORK/err")"
echo "dev game screen: ok"
