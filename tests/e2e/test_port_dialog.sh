#!/usr/bin/env bash
# Without --dev the port dialog asks for the port: picking "5002" connects there; cancelling ends
# the program quietly with status 0 and no connection. The dialog is a program of its own beside
# the executable: only its exact answers are taken, and nothing else is ever run in its place.
source "$(dirname "$0")/lib.sh"

echo 'BATCHES = []' >"$WORK/scene.py"
start_server "$WORK/scene.py" 5002

# A copy of the program beside a stand-in dialog program. Each case: the stand-in's script, the
# status of the program, and the start of its standard error (empty: nothing printed).
mkdir "$WORK/bin" "$WORK/decoy"
cp "$BIN" "$WORK/bin/quenmoor"
stand_in="$WORK/bin/quenmoor_port_dialog"
no_port="RuntimeError: Cannot show the port dialog: quenmoor_port_dialog gave no valid port"
cases=(
  "exit 3@0@"
  "printf 5002; exit 0@1@$no_port"
  "printf '5005\\n'; exit 0@1@$no_port"
  "printf '8000\\n'; exit 0@1@$no_port"
  "printf ' 5002\\n'; exit 0@1@$no_port"
  "printf '5002\\n\\n'; exit 0@1@$no_port"
  "exit 0@1@$no_port"
  "yes 5002 | head -c 1000000; exit 0@1@$no_port"
  "printf '5002\\n'; exit 4@1@RuntimeError: Cannot show the port dialog: the window system could not be started (is a display available? --dev skips this dialog)"
  "printf '5002\\n'; exit 1@1@RuntimeError: Cannot show the port dialog: quenmoor_port_dialog ended with status 1"
  "kill -KILL \$\$@1@RuntimeError: Cannot show the port dialog: quenmoor_port_dialog was ended by signal 9"
)
for case in "${cases[@]}"; do
  IFS='@' read -r script want_status want_err <<<"$case"
  printf '#!/bin/sh\n%s\n' "$script" >"$stand_in"
  chmod +x "$stand_in"
  set +e
  (cd "$WORK" && DISPLAY= "$WORK/bin/quenmoor" >"$WORK/out" 2>"$WORK/err")
  status=$?
  set -e
  [ "$status" = "$want_status" ] || fail "'$script' gave status $status: $(cat "$WORK/err")"
  if [ -z "$want_err" ]; then
    [ -s "$WORK/err" ] && fail "'$script' printed: $(cat "$WORK/err")"
  else
    [[ "$(head -n1 "$WORK/err")" == "$want_err"* ]] || fail "'$script' error: $(cat "$WORK/err")"
  fi
  [ -s "$WORK/out" ] && fail "'$script' printed on standard output: $(cat "$WORK/out")"
done
# Missing beside the program, it is not looked for elsewhere: not on the PATH, not in the
# working directory.
rm "$stand_in"
printf '#!/bin/sh\ntouch "%s"\necho 5002\n' "$WORK/decoy_ran" >"$WORK/decoy/quenmoor_port_dialog"
chmod +x "$WORK/decoy/quenmoor_port_dialog"
cp "$WORK/decoy/quenmoor_port_dialog" "$WORK/quenmoor_port_dialog"
set +e
(cd "$WORK" && PATH="$WORK/decoy:$PATH" DISPLAY= "$WORK/bin/quenmoor" >"$WORK/out" 2>"$WORK/err")
status=$?
set -e
[ "$status" = 1 ] || fail "a missing dialog program gave status $status"
grep -qx "RuntimeError: Cannot show the port dialog: cannot run $WORK/bin/quenmoor_port_dialog: No such file or directory" \
  "$WORK/err" || fail "missing dialog program: $(cat "$WORK/err")"
[ -e "$WORK/decoy_ran" ] && fail "a dialog program from elsewhere was run"
[ "$(count_requests client_type)" = 0 ] || fail "a refused answer connected"

start_display

# press KEYS...: focuses the visible dialog and types the keys into it. GTK may replace the
# window while it maps, so the id is looked up again until the keys go through. The first dialog
# of a run has taken over 30 s to show on a machine busy with several builds.
press() {
  local deadline=$((SECONDS + 60)) id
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
# The game ends while its display is still there: a display that goes away first is another case.
kill "$app"
wait "$app" 2>/dev/null || true
echo "port dialog: ok"
