#!/usr/bin/env bash
# Without --dev the port dialog asks for the port: picking "5002" connects there; cancelling ends
# the program quietly with status 0 and no connection.
source "$(dirname "$0")/lib.sh"

start_display
echo 'BATCHES = []' >"$WORK/scene.py"
start_server "$WORK/scene.py" 5002

# press KEYS...: focuses the visible dialog and types the keys into it. GTK may replace the
# window while it maps, so the id is looked up again until the keys go through.
press() {
  local deadline=$((SECONDS + 30)) id
  while ((SECONDS < deadline)); do
    id="$(xdotool search --onlyvisible --name '^Port Selection$' 2>/dev/null | tail -n1 || true)"
    if [ -n "$id" ] && sleep 0.3 && xdotool windowfocus --sync "$id" 2>/dev/null &&
       xdotool key --delay 80 "$@" 2>/dev/null; then
      return 0
    fi
    sleep 0.2
  done
  fail "could not type into the port dialog"
}

# Cancel first: nothing may reach the server.
(cd "$WORK" && exec "$BIN" >"$WORK/cancel.out" 2>"$WORK/cancel.err") &
app=$!
PIDS+=($app)
press Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
set +e
wait "$app"; status=$?
set -e
[ "$status" = 0 ] || fail "cancel gave status $status: $(cat "$WORK/cancel.err")"
[ -s "$WORK/cancel.out" ] && fail "cancel printed: $(cat "$WORK/cancel.out")"
[ "$(count_requests client_type)" = 0 ] || fail "cancel connected"

# Pick the third choice, "5002", and confirm.
(cd "$WORK" && exec "$BIN" >"$WORK/pick.out" 2>"$WORK/pick.err") &
app=$!
PIDS+=($app)
press Down Down Return
wait_for_requests '"client_type": "frontend"' 1 20
kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$WORK/pick.err")"
wait_for_window Pyxel 20 >/dev/null
echo "port dialog: ok"
