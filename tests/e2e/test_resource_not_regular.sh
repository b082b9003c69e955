#!/usr/bin/env bash
# A copied tree whose resource file is there but is not a regular file (a pipe, a folder, a link
# to nothing) is refused where the climb from the executable meets it: status 1 within seconds
# and a line naming the file, never a blocked start on the pipe and never the resources and save
# folder of the valid tree above it. A link to a regular file is a resource file.
source "$(dirname "$0")/lib.sh"

cat >"$WORK/scene.py" <<'SCENE'
BATCHES = [[task("Task")]]
SCENE
start_server "$WORK/scene.py" 8000

outer="$(realpath "$WORK")/outer"
tree="$outer/tree"
mkdir -p "$outer/pyxel_ui" "$tree/build" "$tree/pyxel_ui"
cp -r "$ROOT/pyxel_ui/assets" "$outer/pyxel_ui/assets"
cp -r "$ROOT/pyxel_ui/assets" "$tree/pyxel_ui/assets"
cp "$BIN" "$tree/build/quenmoor"
resource="$tree/pyxel_ui/assets/my_resource.pyxres"
mv "$resource" "$WORK/my_resource.pyxres"

run_tree() {
  set +e
  PYXEL_BACKEND=headless timeout 10 "$tree/build/quenmoor" --dev >"$WORK/out" 2>"$WORK/err" </dev/null
  status=$?
  set -e
}

for kind in pipe folder dangling_link; do
  case "$kind" in
    pipe) mkfifo "$resource" ;;
    folder) mkdir "$resource" ;;
    dangling_link) ln -s "$WORK/absent.pyxres" "$resource" ;;
  esac
  run_tree
  [ "$status" = 1 ] || fail "$kind: status $status: $(cat "$WORK/err")"
  grep -qx "RuntimeError: The resource file $resource is not a regular file" "$WORK/err" ||
    fail "$kind: stderr: $(cat "$WORK/err")"
  rm -r "$resource"
done
[ "$(count_requests client_type)" = 0 ] || fail "a refused tree connected to the server"

ln -s "$WORK/my_resource.pyxres" "$resource"
run_tree
[ "$status" = 1 ] || fail "a link to the resource file: status $status: $(cat "$WORK/err")"
grep -qx "ValueError: Unknown task class: Task" "$WORK/err" ||
  fail "a link to the resource file: stderr: $(cat "$WORK/err")"
echo "resource not regular: ok"
