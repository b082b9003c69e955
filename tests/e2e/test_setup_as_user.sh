#!/usr/bin/env bash
# scripts/setup.sh as a user where a package is missing (a copy that also asks for one that no
# machine has): it installs nothing, names what is missing, says to run it as root, and ends with
# status 1. As root the copy runs as the user nobody.
source "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/copy/scripts" "$WORK/path"
sed 's/ iproute2$/& quenmoor-no-such-package/' "$ROOT/scripts/setup.sh" >"$WORK/copy/scripts/setup.sh"
grep -q quenmoor-no-such-package "$WORK/copy/scripts/setup.sh" || fail "the package list of setup.sh moved"
# Any apt-get it ran would leave a mark.
printf '#!/bin/sh\ntouch "$(dirname "$0")/apt-get-ran"\n' >"$WORK/path/apt-get"
chmod -R a+rX "$WORK"
chmod a+rx "$WORK/path/apt-get"
chmod a+w "$WORK/path"
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
set +e
"${as_user[@]}" env PATH="$WORK/path:$PATH" bash "$WORK/copy/scripts/setup.sh" >"$WORK/out" 2>"$WORK/err"
status=$?
set -e
[ "$status" = 1 ] || fail "status $status: $(cat "$WORK/err")"
[ ! -e "$WORK/path/apt-get-ran" ] || fail "it ran apt-get"
# Other missing packages, if any, are named on the same line.
[[ "$(head -n1 "$WORK/err")" =~ ^"setup: missing packages: ".*" quenmoor-no-such-package"$|^"setup: missing packages: quenmoor-no-such-package"$ ]] &&
  [ "$(sed -n 2p "$WORK/err")" = "setup: run scripts/setup.sh as root to install them" ] &&
  [ "$(wc -l <"$WORK/err")" = 2 ] || fail "stderr: $(cat "$WORK/err")"
echo "setup as user: ok"
