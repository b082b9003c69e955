#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build/asan (or
# $SANITIZE_BUILD_DIR) and runs the whole CTest suite there, the end-to-end tests included. Any
# report ends the program with status 23, so its test fails; so does a leak, except one inside a
# third-party library named in scripts/lsan.supp. Extra arguments go to ctest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SANITIZE_BUILD_DIR:-$here/build/asan}"

# Exported before the build too: it runs the test programs to list their tests.
# Status 23 keeps a report apart from the status 1 that some tests expect of the program.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=23:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=23"
# The sanitizers split their options at blanks, ":" and ",", and take a value whole inside ' or ":
# the suppressions' path is quoted with the quote it does not hold.
suppressions="$here/scripts/lsan.supp"
case "$suppressions" in
  *\'*\"* | *\"*\'*)
    echo "sanitize: the path $suppressions holds both ' and \", which the sanitizers' options cannot quote; use a checkout path without one of them" >&2
    exit 1 ;;
  *\'*) quoted="\"$suppressions\"" ;;
  *) quoted="'$suppressions'" ;;
esac
export LSAN_OPTIONS="suppressions=$quoted:print_suppressions=0"

BUILD_DIR="$build" "$here/scripts/build.sh" -DQUENMOOR_SANITIZE=ON -DQUENMOOR_BENCH=OFF
cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@"
