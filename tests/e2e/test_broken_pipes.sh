#!/usr/bin/env bash
# A reader that goes away never ends the game by a signal: printed lines to a standard output
# whose pipe has closed are lost and the game goes on; a message sent to a server that has
# dropped the connection is a connection error (status 1, its line on standard error). The port
# dialog, which the game starts, still ends when it writes on past its answer into a closed pipe.
source "$(dirname "$0")/lib.sh"

# Standard output a closed pipe: the line printed is lost, the task after it still runs. The
# status is as a shell gives it (128 + N for signal N, 124 for no end within a minute).
cat >"$WORK/print.py" <<'SCENE'
BATCHES = [[
    task("BoardInitTask", map_height=1, map_width=1, valid_map_coordinates=[(0, 0)]),
    task("PrintTerminalMessage", message="hello"),
    task("Task"),
]]
SCENE
start_server "$WORK/print.py" 8000
set +e
PYXEL_BACKEND=headless python3 - "$BIN" --dev 2>"$WORK/err" <<'PY'
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
try:
    status = subprocess.call(sys.argv[1:], stdout=write_end, timeout=60)
except subprocess.TimeoutExpired:
    sys.exit(124)
sys.exit(128 - status if status < 0 else status)
PY
status=$?
set -e
[ "$status" = 1 ] || fail "closed standard output: status $status: $(cat "$WORK/err")"
grep -qx "ValueError: Unknown task class: Task" "$WORK/err" ||
  fail "closed standard output: the game did not go on: $(cat "$WORK/err")"
kill "${PIDS[@]}" 2>/dev/null || true
wait 2>/dev/null || true
PIDS=()

# A server that answers the first poll, then closes its side and resets the connection: the
# game's next poll is sent into a connection that is gone (EPIPE, where the signal would end it).
# The game runs in a window, at its frame rate, so that the reset comes well before that poll.
start_display
python3 - "$ROOT/tools" >"$WORK/reset.out" 2>"$WORK/reset.err" <<'PY' &
import json, socket, struct

def receive(conn):
    data = b""
    while len(data) < 4 or len(data) < 4 + struct.unpack(">I", data[:4])[0]:
        chunk = conn.recv(65536)
        if not chunk:
            raise SystemExit("closed before a whole message")
        data += chunk
    return json.loads(data[4:])

def send(conn, value):
    body = json.dumps(value).encode()
    conn.sendall(struct.pack(">I", len(body)) + body)

listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 8000))
listener.listen(1)
print("PORT 8000", flush=True)
listener.settimeout(60)
conn, _ = listener.accept()
receive(conn)
send(conn, {"client_id": 1})
while receive(conn).get("command") != "get_all_tasks":
    send(conn, {"status": "success"})
send(conn, {"tasks": []})
conn.shutdown(socket.SHUT_WR)
conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
conn.close()
print("RESET", flush=True)
PY
PIDS+=($!)
for _ in $(seq 100); do grep -q '^PORT ' "$WORK/reset.out" && break; sleep 0.05; done
grep -q '^PORT ' "$WORK/reset.out" || fail "the resetting server did not start: $(cat "$WORK/reset.err")"
set +e
timeout 60 "$BIN" --dev >"$WORK/out" 2>"$WORK/err" </dev/null
status=$?
set -e
wait "${PIDS[-1]}" || true
grep -q "^RESET$" "$WORK/reset.out" || fail "the server did not reset: $(cat "$WORK/reset.err"); the game said: $(cat "$WORK/err")"
[ "$status" = 1 ] || fail "a connection gone: status $status: $(cat "$WORK/err")"
grep -qx "ConnectionError: Connection error: \[Errno 32\] Broken pipe" "$WORK/err" ||
  fail "a connection gone: stderr: $(cat "$WORK/err")"

# The port dialog, as the game starts it: a stand-in beside a copy of the game that writes its
# answer over and over, ignoring failed writes, ends only by SIGPIPE once the game has read what
# can be an answer and closed the pipe.
mkdir "$WORK/bin"
cp "$BIN" "$WORK/bin/quenmoor"
printf '#!/bin/sh\nwhile :; do echo 5002; done\n' >"$WORK/bin/quenmoor_port_dialog"
chmod +x "$WORK/bin/quenmoor_port_dialog"
set +e
DISPLAY= timeout 30 "$WORK/bin/quenmoor" >"$WORK/out" 2>"$WORK/err" </dev/null
status=$?
set -e
[ "$status" = 1 ] || fail "a dialog writing on: status $status: $(head -n 3 "$WORK/err")"
grep -qx "RuntimeError: Cannot show the port dialog: quenmoor_port_dialog was ended by signal 13" "$WORK/err" ||
  fail "a dialog writing on: stderr: $(head -n 3 "$WORK/err")"
echo "broken pipes: ok"
