#!/usr/bin/env bash
# A task naming a class the program does not know ends the run with status 1 and the message.
source "$(dirname "$0")/lib.sh"

cat >"$WORK/scene.py" <<'SCENE'
BATCHES = [[task("Task"), task("LoadPlotScreen", plot="never")]]
SCENE
start_server "$WORK/scene.py" 8000
set +e
PYXEL_BACKEND=headless timeout 60 "$BIN" --dev >"$WORK/out" 2>"$WORK/err" </dev/null
status=$?
set -e
[ "$status" = 1 ] || fail "status $status: $(cat "$WORK/err")"
grep -qx "ValueError: Unknown task class: Task" "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
[ "$(count_requests '"client_type": "frontend"')" = 1 ] || fail "no identification"
echo "unknown task: ok"
