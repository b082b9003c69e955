#!/usr/bin/env bash
# A release tree made by cmake --install runs from any other folder: the game finds the assets
# of its own tree (not the checkout's), works in its own pyxel_ui folder, has its port dialog
# beside it, and draws the scripted game screen exactly as the golden image has it.
source "$(dirname "$0")/lib.sh"

cmake --install "$(dirname "$BIN")" --prefix "$WORK/release" >/dev/null
[ -x "$WORK/release/bin/quenmoor_port_dialog" ] || fail "no port dialog beside the installed game"

start_display
start_server "$ROOT/tools/scenes/game_screen.py" 8000
mkdir "$WORK/elsewhere"
(cd "$WORK/elsewhere" && exec "$WORK/release/bin/quenmoor" --dev >"$WORK/out" 2>"$WORK/err") &
app=$!
PIDS+=("$app")
window="$(wait_for_window Pyxel 20)"
wait_for_requests '"command": "get_all_tasks"' 2 30
sleep 0.3
kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$WORK/err")"
[ "$(readlink "/proc/$app/cwd")" = "$WORK/release/pyxel_ui" ] ||
  fail "it works in $(readlink "/proc/$app/cwd"), not in the release tree"
import -window "$window" "$WORK/shot.png"
set +e
diff_pixels="$(compare -metric AE "$WORK/shot.png" "$ROOT/tests/integration/golden/game_screen.png" \
  "$WORK/diff.png" 2>&1)"
set -e
[ "$diff_pixels" = 0 ] || fail "the window differs from the golden image in $diff_pixels pixels"
echo "release tree: ok"
