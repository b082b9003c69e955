#!/usr/bin/env bash
# scripts/demo.sh without a display: the demo scene plays unseen on a virtual display of the
# script's own, once to its end, its map-click prompt answered, and the run is left as an animated
# PNG and a PNG of the last screen, whose paths it prints; an interrupted run leaves the last
# run's pictures as they were. Without ImageMagick, or with port 8000 taken, it says so and fails
# before it builds. The whole run builds in the build tree of the program under test (nothing to
# do there), so it takes about as long as the scene.
source "$(dirname "$0")/lib.sh"

build="$(dirname "$BIN")"
# demo SECONDS ENV...: runs the demo without a display, ended after SECONDS; its status, stdout
# and stderr in $WORK/demo.*
demo() {
  local seconds="$1"
  shift
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" timeout "$seconds" bash "$ROOT/scripts/demo.sh" \
    >"$WORK/demo.out" 2>"$WORK/demo.err" </dev/null
  echo $? >"$WORK/demo.status"
  set -e
}
status() { cat "$WORK/demo.status"; }

# No ImageMagick: every command of the PATH but its own (the first of a name wins, as on the
# PATH: ln leaves a name that is there already). Said before anything is built.
mkdir "$WORK/path"
shopt -s nullglob
IFS=: read -r -a dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  tools=("$dir"/*)
  if ((${#tools[@]})); then ln -s "${tools[@]}" "$WORK/path/" 2>/dev/null || true; fi
done
rm -f "$WORK/path"/import "$WORK/path"/magick "$WORK/path"/import-im* "$WORK/path"/magick-im*
shopt -u nullglob
demo 100 PATH="$WORK/path" BUILD_DIR="$WORK/no_build"
[ "$(status)" = 1 ] || fail "without ImageMagick: status $(status): $(cat "$WORK/demo.err")"
grep -q "^demo: no display, and recording the unseen run needs ImageMagick's import, which is missing" \
  "$WORK/demo.err" || fail "without ImageMagick: $(cat "$WORK/demo.err")"
[ ! -e "$WORK/no_build" ] || fail "without ImageMagick it built"

# Port 8000 taken: said before anything is built too.
echo 'BATCHES = []' >"$WORK/empty.py"
start_server "$WORK/empty.py" 8000
demo 100 BUILD_DIR="$WORK/no_build"
[ "$(status)" = 1 ] || fail "port taken: status $(status): $(cat "$WORK/demo.err")"
[ "$(tail -n1 "$WORK/demo.err")" = "demo: the scripted server could not start on port 8000 (is it taken?)" ] ||
  fail "port taken: $(cat "$WORK/demo.err")"
[ ! -e "$WORK/no_build" ] || fail "with the port taken it built"
kill "${PIDS[0]}"
wait "${PIDS[0]}" 2>/dev/null || true

# The whole scene.
demo 100 BUILD_DIR="$build"
[ "$(status)" = 0 ] || fail "status $(status): $(tail -n 20 "$WORK/demo.err")"
[ "$(tail -n2 "$WORK/demo.out")" = "$(printf '  %s\n  %s' "$build/demo/demo.apng" "$build/demo/last.png")" ] ||
  fail "the printed paths: $(tail -n3 "$WORK/demo.out")"
# The picker, the game screen laid out, the walk, the jump, the death, the highlight, the prompt
# and the path hovered to the clicked tile are each a screen of their own. Each frame's data, read
# back from the animated PNG with its checksums and sequence numbers, is a whole 720 x 820 RGB screen.
frames="$(python3 - "$build/demo/demo.apng" <<'EOF'
import struct, sys, zlib
data, pos, sequence, frames = open(sys.argv[1], "rb").read(), 8, 0, []
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
    if kind == b"IHDR":
        assert body[:10] == struct.pack(">IIBB", 720, 820, 8, 2), body
    if kind in (b"fcTL", b"fdAT"):
        assert struct.unpack(">I", body[:4])[0] == sequence
        sequence += 1
    if kind == b"fcTL":
        frames.append(b"")
    elif kind in (b"IDAT", b"fdAT"):
        frames[-1] += body[4:] if kind == b"fdAT" else body
    pos += 12 + length
assert all(len(zlib.decompress(f)) == 820 * (1 + 720 * 3) for f in frames)
print(len(frames))
EOF
)" || fail "demo.apng is no whole animation of the window"
((frames >= 8)) || fail "demo.apng has $frames frames"
[ "$(identify -format '%wx%h' "$build/demo/last.png")" = 720x820 ] || fail "last.png is no screen of the window"

# Ended in the middle of the scene: this run's pictures stay, and nothing is left beside them.
cp "$build/demo/demo.apng" "$build/demo/last.png" "$WORK/"
demo 15 BUILD_DIR="$build"
[ "$(status)" = 124 ] || fail "ended after 15 s: status $(status): $(tail -n 20 "$WORK/demo.err")"
cmp -s "$build/demo/demo.apng" "$WORK/demo.apng" && cmp -s "$build/demo/last.png" "$WORK/last.png" ||
  fail "an interrupted run changed the pictures of the run before"
[ "$(ls "$build/demo")" = "$(printf 'demo.apng\nlast.png')" ] || fail "an interrupted run left $(ls "$build/demo")"
echo "demo unseen: ok"
