#!/usr/bin/env bash
# Runs the program against the scripted game server's demo scene: the character picker, then a
# full game screen on which the characters walk, jump and die, and the player is asked to click
# a tile. Builds the game and its port dialog first (as root, installs what is missing before).
# With a display ($DISPLAY, $WAYLAND_DISPLAY, or a video driver asked for through
# SDL_VIDEODRIVER) the window opens there; Escape or closing the window ends it.
# Without one the scene plays unseen on a virtual display (Xvfb), once to its end, the clicks it
# waits for made by xdotool, and the run is left as pictures: build/demo/demo.apng, an animated PNG
# of what the window showed, and build/demo/last.png, its last screen.
# SCENE=game_screen (or another file of tools/scenes/) plays another scene.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
scene="$here/tools/scenes/${SCENE:-demo}.py"
port=8000
fail() { echo "demo: $*" >&2; exit 1; }
[ -f "$scene" ] || fail "no scene $scene"

unseen=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  unseen=1
fi

if [ "$(id -u)" = 0 ]; then "$here/scripts/setup.sh"; fi

# The unseen run's tools, looked for before anything is built.
if ((unseen)); then
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null ||
      fail "no display, and playing unseen needs $tool, which is missing: run scripts/setup.sh as root"
  done
  if command -v magick >/dev/null; then
    grab=(magick import)
  elif command -v import >/dev/null; then
    grab=(import)
  else
    fail "no display, and recording the unseen run needs ImageMagick's import, which is missing: run scripts/setup.sh as root, or install the imagemagick package"
  fi
fi

work="$(mktemp -d)"
pids=()
out="$build/demo"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
  rm -f "$out/demo.new.apng" "$out/last.new.png"
}
trap cleanup EXIT

python3 "$here/tools/scripted_server.py" --scene "$scene" --port "$port" --max-seconds 3600 \
  --log "$work/requests.jsonl" >"$work/ready" &
pids+=("$!")
# The server prints its port once it listens; it ends at once when the port is taken, which is
# told before the build.
until grep -q '^PORT ' "$work/ready"; do
  kill -0 "${pids[0]}" 2>/dev/null || fail "the scripted server could not start on port $port (is it taken?)"
  sleep 0.1
done

if [ ! -x "$build/quenmoor" ]; then
  echo "demo: building the game and its port dialog in $build; the first build takes a few minutes"
fi
BUILD_DIR="$build" BUILD_TARGETS="quenmoor quenmoor_port_dialog" "$here/scripts/build.sh"

if ((!unseen)); then
  "$build/quenmoor" --dev
  exit
fi

# --- unseen ---------------------------------------------------------------------------------
# The last run's pictures stay until this run's are whole: they are written under other names
# beside them, and moved over them at the end.
mkdir -p "$out" "$work/frames"

# The display is taken once it answers, not when its number is out. -noreset: the server would
# otherwise reset as the probe leaves, and refuse the game if it connected during the reset.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
DISPLAY=""
for _ in $(seq 100); do
  if [ -s "$work/display" ]; then
    DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
    DISPLAY="$DISPLAY" xdotool getdisplaygeometry >/dev/null 2>&1 && break
  fi
  DISPLAY=""
  sleep 0.1
done
[ -n "$DISPLAY" ] || fail "the virtual display (Xvfb) did not start: $(tail -n 5 "$work/xvfb.log")"
export DISPLAY

"$build/quenmoor" --dev &
game=$!
pids+=("$game")
alive() {
  kill -0 "$game" 2>/dev/null && return
  kill -0 "$xvfb" 2>/dev/null ||
    echo "demo: the virtual display ended first; Xvfb said: $(tail -n 5 "$work/xvfb.log")" >&2
  fail "the game ended before the scene did (its message is above)"
}

window=""
for _ in $(seq 300); do
  alive
  window="$(xdotool search --name '^Pyxel$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the game's window did not open"

# What the player does, from the scene: the polls whose batch opens a map-click prompt, each
# with the tiles to point at (the path to the farthest reachable tile, as pixels of the window;
# the last one is clicked), and the number of batches.
plan="$(python3 - "$here/tools" "$scene" <<'EOF'
import base64, json, pickle, sys

sys.path.insert(0, sys.argv[1])
import scripted_server  # noqa: E402  (its import also installs the enum module the data names)

LEFT, TOP, TILE = 18, 82, 32  # where the map's tile (0, 0) starts in the window, and its size
batches = scripted_server.load_scene(sys.argv[2])
for poll, batch in enumerate(batches, 1):
    for text in batch if isinstance(batch, list) else []:
        task = json.loads(text)
        if task["class_name"] != "MouseInputTask":
            continue
        fields = pickle.loads(base64.b64decode(task["data"]))
        paths = fields.get("reachable_paths") or {}
        if not paths:
            continue
        target = max(paths, key=lambda cell: len(paths[cell]))
        points = ["%d,%d" % (LEFT + TILE * x + TILE // 2, TOP + TILE * y + TILE // 2)
                  for x, y in paths[target]]
        print("click", poll, " ".join(points))
print("end", len(batches) + 1)
EOF
)"

polls() { grep -c '"command": "get_all_tasks"' "$work/requests.jsonl" || true; }
answers() { grep -c '"command": "post_user_input"' "$work/requests.jsonl" || true; }
# wait_for_poll N: until the game has polled N times (a poll comes every kPollEvery frames).
wait_for_poll() {
  local deadline=$((SECONDS + 30 + 2 * $1))
  while (($(polls) < $1)); do
    alive
    ((SECONDS < deadline)) || fail "the game stopped polling the server after $(polls) polls"
    sleep 0.1
  done
}

# The recorder: shots of the window one after the other (each takes ImageMagick a good part of a
# second's tenth or more); a shot like the one before it only lengthens that one. frames.txt has
# each kept shot with the time it was taken (centiseconds). The shots are all 8-bit RGB without
# dates, so that like shots are like files and apng.py can join them as they are.
record() {
  local previous="" n=0 now
  while [ ! -e "$work/stop" ]; do
    now="$(date +%s%2N)"
    if "${grab[@]}" -silent -window "$window" -define png:exclude-chunks=date,time \
         -define png:color-type=2 -define png:bit-depth=8 "$work/shot.png" 2>/dev/null; then
      if [ -z "$previous" ] || ! cmp -s "$work/shot.png" "$previous"; then
        n=$((n + 1))
        previous="$work/frames/$(printf '%05d' "$n").png"
        mv "$work/shot.png" "$previous"
        echo "$now $previous" >>"$work/frames.txt"
      fi
    fi
  done
}
record &
recorder=$!
pids+=("$recorder")

echo "demo: no display, so the scene plays unseen on a virtual display; it takes about a minute"
while read -r kind poll points; do
  wait_for_poll "$poll"
  [ "$kind" = click ] || continue
  sleep 0.5  # the prompt opens once its task is performed, a few frames after the poll
  before="$(answers)"
  for point in $points; do
    xdotool mousemove --window "$window" "${point%,*}" "${point#*,}"
    sleep 0.7  # long enough for the recorder to catch each step of the path
  done
  xdotool click 1
  deadline=$((SECONDS + 10))
  while (($(answers) <= before)); do
    alive
    ((SECONDS < deadline)) || fail "the click on the map reached no answer to the server"
    sleep 0.1
  done
done <<<"$plan"
sleep 1  # the last batch's tasks are performed in the frames after its poll

touch "$work/stop"
wait "$recorder"
"${grab[@]}" -silent -window "$window" -define png:exclude-chunks=date,time "$out/last.new.png"
alive
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Escape
status=0
for _ in $(seq 50); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
wait "$game" || status=$?
((status == 0)) || fail "the game ended with status $status on Escape"

[ -s "$work/frames.txt" ] || fail "no shot of the window was taken"
python3 "$here/scripts/apng.py" "$out/demo.new.apng" "$work/frames.txt"
mv -f "$out/demo.new.apng" "$out/demo.apng"
mv -f "$out/last.new.png" "$out/last.png"
echo "demo: the scene played to its end; what the window showed (an animated PNG), and its last screen:"
echo "  $out/demo.apng"
echo "  $out/last.png"
