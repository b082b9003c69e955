# Helpers of the end-to-end tests (sourced). Each test runs the real binary ($1) against the
# scripted game server on 127.0.0.1, under its own Xvfb display where it needs one.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="$(realpath "$1")"
WORK="$(mktemp -d)"
PIDS=()

cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# start_server SCENE_FILE PORT: the scripted server, logging to $WORK/requests.jsonl.
start_server() {
  python3 "$ROOT/tools/scripted_server.py" --scene "$1" --port "$2" --log "$WORK/requests.jsonl" \
    --max-seconds 120 >"$WORK/server.out" 2>"$WORK/server.err" &
  PIDS+=($!)
  for _ in $(seq 100); do
    grep -q '^PORT ' "$WORK/server.out" 2>/dev/null && return 0
    sleep 0.05
  done
  cat "$WORK/server.err" >&2
  fail "the scripted server did not start on port $2"
}

# count_requests TEXT: lines of the request log holding TEXT.
count_requests() { grep -c -F "$1" "$WORK/requests.jsonl" 2>/dev/null || true; }

# wait_for_requests TEXT N SECONDS
wait_for_requests() {
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    (($(count_requests "$1") >= $2)) && return 0
    sleep 0.1
  done
  fail "expected $2 requests with $1, got $(count_requests "$1")"
}

# start_display: an Xvfb display of its own (Xvfb picks a free number); sets DISPLAY. Without
# -noreset the server resets when its last client leaves (the probe below), and a client that
# connects during the reset is refused: a busy machine makes that window wide enough to hit.
start_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do
    if [ -s "$WORK/display" ]; then
      export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
      xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  fail "no Xvfb display"
}

# wait_for_window NAME SECONDS: prints the window id.
wait_for_window() {
  local deadline=$((SECONDS + $2)) id
  while ((SECONDS < deadline)); do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -n1 || true)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  # The program's standard error, where the test keeps it, says why.
  fail "no window named $1 after $2 s$([ -s "$WORK/err" ] && printf '; the program said: %s' "$(tail -n 5 "$WORK/err")")"
}
