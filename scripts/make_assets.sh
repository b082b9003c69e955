#!/usr/bin/env bash
# Regenerates pyxel_ui/assets/my_resource.pyxres from the art sources in tools/art/, and the
# art sheet docs/art-sheet.png from that file. The same sources always give the same bytes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target make_resource sprite_sheet
mkdir -p "$here/docs"
cd "$here"
"$build/make_resource" tools/art pyxel_ui/assets/my_resource.pyxres
"$build/sprite_sheet" pyxel_ui/assets/my_resource.pyxres tools/art docs/art-sheet.png
