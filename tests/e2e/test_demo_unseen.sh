#!/usr/bin/env bash
# scripts/demo.sh without a display: the demo scene plays unseen on a virtual display of the
# script's own, once to its end, its map-click prompt answered, and the run is left as an animated
# GIF and a PNG of the last screen, whose paths it prints. Without ImageMagick, or with port 8000
# taken, it says so and fails. It builds in the build tree of the program under test (nothing to
# do there), so the run takes about as long as the scene.
source "$(dirname "$0")/lib.sh"

build="$(dirname "$BIN")"
# demo ENV...: runs the demo without a display; its status, stdout and stderr in $WORK/demo.*
demo() {
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" timeout 100 bash "$ROOT/scripts/demo.sh" \
    >"$WORK/demo.out" 2>"$WORK/demo.err" </dev/null
  echo $? >"$WORK/demo.status"
  set -e
}
status() { cat "$WORK/demo.status"; }

# No ImageMagick: every command of the PATH but its own. Said before anything is built.
mkdir "$WORK/path"
IFS=: read -r -a dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for tool in "$dir"/*; do
    [ -e "$tool" ] || continue  # an empty or missing folder of the PATH
    name="${tool##*/}"
    case "$name" in convert | import | magick | convert-im* | import-im* | magick-im*) continue ;; esac
    [ -e "$WORK/path/$name" ] || ln -s "$tool" "$WORK/path/$name"
  done
done
demo PATH="$WORK/path" BUILD_DIR="$WORK/no_build"
[ "$(status)" = 1 ] || fail "without ImageMagick: status $(status): $(cat "$WORK/demo.err")"
grep -q '^demo: no display, and recording the unseen run needs ImageMagick (convert and import), which is missing' \
  "$WORK/demo.err" || fail "without ImageMagick: $(cat "$WORK/demo.err")"
[ ! -e "$WORK/no_build" ] || fail "without ImageMagick it built"

# Port 8000 taken.
echo 'BATCHES = []' >"$WORK/empty.py"
start_server "$WORK/empty.py" 8000
demo BUILD_DIR="$build"
[ "$(status)" = 1 ] || fail "port taken: status $(status): $(cat "$WORK/demo.err")"
[ "$(tail -n1 "$WORK/demo.err")" = "demo: the scripted server could not start on port 8000 (is it taken?)" ] ||
  fail "port taken: $(cat "$WORK/demo.err")"
kill "${PIDS[0]}"
wait "${PIDS[0]}" 2>/dev/null || true

# The whole scene.
rm -rf "$build/demo"
demo BUILD_DIR="$build"
[ "$(status)" = 0 ] || fail "status $(status): $(tail -n 20 "$WORK/demo.err")"
[ "$(tail -n2 "$WORK/demo.out")" = "$(printf '  %s\n  %s' "$build/demo/demo.gif" "$build/demo/last.png")" ] ||
  fail "the printed paths: $(tail -n3 "$WORK/demo.out")"
# The picker, the game screen laid out, the walk, the jump, the death, the highlight, the prompt
# and the path hovered to the clicked tile are each a screen of their own.
frames="$(identify -format '%Wx%H\n' "$build/demo/demo.gif" | sort | uniq -c)"
[[ "$frames" =~ ^\ *([0-9]+)\ 720x820$ ]] && ((BASH_REMATCH[1] >= 8)) ||
  fail "demo.gif frames (count, size): $frames"
[ "$(identify -format '%wx%h' "$build/demo/last.png")" = 720x820 ] || fail "last.png is no screen of the window"
echo "demo unseen: ok"
