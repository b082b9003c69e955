#!/usr/bin/env bash
# The real binary under Xvfb with --dev: an InputTask prompt answered with real key presses, then a
# MouseInputTask answered with a real click, reach the scripted server as post_user_input.
source "$(dirname "$0")/lib.sh"

start_display
cat >"$WORK/scene.py" <<'EOF'
FLOOR = [(x, y) for y in range(4) for x in range(4)]
# An answer closes every open prompt, so the map-click prompt comes well after the typed
# answer: eight empty polls (kPollEvery frames apart) later.
BATCHES = [
    [task("BoardInitTask", map_height=4, map_width=4, valid_map_coordinates=FLOOR),
     task("InputTask", prompt="Your name?")],
] + [[]] * 8 + [
    [task("MouseInputTask", prompt="Where to?")],
]
EOF
start_server "$WORK/scene.py" 8000
(cd "$WORK" && exec "$BIN" --dev >"$WORK/out" 2>"$WORK/err") &
app=$!
PIDS+=($app)
window="$(wait_for_window Pyxel 20)"
# The first poll brings the prompt; it is open from the frame after it on.
wait_for_requests '"command": "get_all_tasks"' 1 30
sleep 0.5
kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$WORK/err")"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3
# One key at a time, a few frames apart (30 frames a second).
xdotool key --delay 120 a b 1 BackSpace 2 Return
wait_for_requests '"message": {"command": "post_user_input", "payload": "ab2"}' 1 10
[ "$(count_requests post_user_input)" = 1 ] || fail "expected one answer, got $(count_requests post_user_input)"

# The tenth poll opens the map-click prompt; tile (2, 3) has its corner at (82, 178).
wait_for_requests '"command": "get_all_tasks"' 10 30
sleep 0.5
xdotool mousemove --window "$window" 90 190
sleep 0.3
xdotool click 1
wait_for_requests '"message": {"command": "post_user_input", "payload": "3.0, 2.0"}' 1 10
kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$WORK/err")"
echo "typed answer: ok"
