#!/usr/bin/env bash
# Runs the program against the scripted game server's demo scene: the character picker, then a
# full game screen on which the characters walk, jump and die, and the player is asked to click
# a tile. Uses the existing display ($DISPLAY). Escape or closing the window ends it.
# SCENE=game_screen (or another file of tools/scenes/) plays another scene.
set -euo pipefail
# Without a display the window would open on none and the demo would play unseen: say so before
# anything is built or started. SDL_VIDEODRIVER, when set, asks for a driver and is honoured.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "No display: DISPLAY and WAYLAND_DISPLAY are unset or empty; set one of them, or ask for a video driver through SDL_VIDEODRIVER" >&2
  exit 1
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
if [ "$(id -u)" = 0 ]; then "$here/scripts/setup.sh"; fi
BUILD_DIR="$build" "$here/scripts/build.sh" >/dev/null

ready="$(mktemp)"
python3 "$here/tools/scripted_server.py" --scene "$here/tools/scenes/${SCENE:-demo}.py" \
  --port 8000 --max-seconds 3600 >"$ready" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$ready"' EXIT
# The server prints its port once it listens; it ends at once when port 8000 is taken.
until grep -q '^PORT ' "$ready"; do
  kill -0 "$server" 2>/dev/null || { echo "the scripted server could not start on port 8000" >&2; exit 1; }
  sleep 0.1
done
"$build/quenmoor" --dev
