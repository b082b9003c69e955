#!/usr/bin/env bash
# Installs every package the project needs to build, run and test. Idempotent; run as root. As
# another user it installs nothing: it names what is missing, if anything, and ends with status 1.
# The names carry no version, so that one list serves Debian 12 and 13 (and the Ubuntu releases
# that use the same names).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git python3
  clang libclang-rt-dev
  libsdl2-dev libwxgtk3.2-dev libfreetype-dev libpng-dev libminizip-dev libtomlplusplus-dev
  rapidjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils iproute2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})) && [ "$(id -u)" != 0 ]; then
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: run scripts/setup.sh as root to install them" >&2
  exit 1
fi
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The pixel font ships in the repository; a checkout without it is incomplete.
font_dir="$here/pyxel_ui/assets/Press_Start_2P"
if [ ! -f "$font_dir/PressStart2P-Regular.ttf" ]; then
  echo "missing $font_dir/PressStart2P-Regular.ttf" >&2; exit 1
fi
