#!/usr/bin/env bash
# Runs the program against the scripted game server's demo scene: the character picker, then a
# full game screen. Uses the existing display ($DISPLAY). Escape or closing the window ends it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
if [ "$(id -u)" = 0 ]; then "$here/scripts/setup.sh"; fi
"$here/scripts/build.sh" >/dev/null

python3 "$here/tools/scripted_server.py" --scene "$here/tools/scenes/${SCENE:-demo}.py" \
  --port 8000 --max-seconds 3600 >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
# Wait until the server listens before the program connects.
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null && break
  sleep 0.1
done
"$build/quenmoor" --dev
