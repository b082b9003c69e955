#!/usr/bin/env bash
# Started without standard output, the program must not let its socket take that descriptor:
# lines it prints (a terminal message, a failed entity removal) go nowhere, never into the
# connection to the server.
source "$(dirname "$0")/lib.sh"

cat >"$WORK/scene.py" <<'SCENE'
BATCHES = [[
    task("BoardInitTask", map_height=1, map_width=1, valid_map_coordinates=[(0, 0)]),
    task("PrintTerminalMessage", message="hello"),
    task("RemoveEntityTask", entity_id=99),
    task("LoadCampaign"),
    task("Task"),
]]
SCENE
start_server "$WORK/scene.py" 8000
set +e
PYXEL_BACKEND=headless timeout 60 "$BIN" --dev </dev/null >&- 2>"$WORK/err"
status=$?
set -e
[ "$status" = 1 ] || fail "status $status: $(cat "$WORK/err")"
grep -qx "ValueError: Unknown task class: Task" "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
sleep 0.2
if grep -q "^connection" "$WORK/server.err"; then fail "the server got garbage: $(cat "$WORK/server.err")"; fi
[ "$(count_requests '"command": "post_user_input"')" = 1 ] || fail "the campaign answer did not arrive intact"
echo "missing streams: ok"
