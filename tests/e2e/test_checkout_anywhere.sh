#!/usr/bin/env bash
# The end-to-end wrapper (isolated.sh), started as CTest starts it, from a checkout under /tmp
# whose path holds a blank and characters that a shell treats specially, reached through a
# symlinked folder: the test it runs finds its scripts and the program there, and has a network
# and a /tmp of its own. The arguments after the program are the unshare command the suite uses;
# without one there are no namespaces here, and the test is skipped.
source "$(dirname "$0")/lib.sh"

(($# > 1)) || { echo "checkout anywhere: skipped (no namespaces here)"; exit 77; }
unshare_command=("${@:2}")

odd="$(mktemp -d /tmp/quenmoor-e2e.XXXXXX)"
trap 'rm -rf "$odd" "$odd.inside"; cleanup' EXIT
real="$odd/a b \$&'(\`x\`"
mkdir -p "$real/quenmoor/tests/e2e" "$real/quenmoor/build"
ln -s "$real" "$odd/link"
src="$odd/link/quenmoor"
cp "$ROOT/tests/e2e/isolated.sh" "$ROOT/tests/e2e/lib.sh" "$ROOT/tests/e2e/test_dev_no_server.sh" \
   "$src/tests/e2e/"
cp "$BIN" "$src/build/quenmoor"
touch "$odd/outside"
cat >"$src/tests/e2e/test_private_tmp.sh" <<EOF
source "\$(dirname "\$0")/lib.sh"
[ ! -e '$odd/outside' ] || fail "the test sees this machine's /tmp"
[ -x "\$BIN" ] || fail "no program at \$BIN"
touch '$odd.inside'
echo "private tmp: ok"
EOF

# run TEST: as CTest runs an end-to-end test, from the checkout.
run() {
  (cd "$src" && "${unshare_command[@]}" bash "$src/tests/e2e/isolated.sh" "$src" "$src/build" -- \
     bash "$src/tests/e2e/$1" "$src/build/quenmoor") >"$WORK/out" 2>"$WORK/err" ||
    fail "$1 from $src: $(cat "$WORK/out" "$WORK/err")"
}
run test_private_tmp.sh
[ ! -e "$odd.inside" ] || fail "the test's /tmp is this machine's"
run test_dev_no_server.sh
echo "checkout anywhere: ok"
