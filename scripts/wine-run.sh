#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix (made on first use):
#   scripts/wine-run.sh [--again-if-silent] PREFIX_DIR PROGRAM.exe [ARGUMENTS...]
# The Windows build's CMake runs its test programs through this (CMAKE_CROSSCOMPILING_EMULATOR),
# with --again-if-silent: a test program always writes something, and Wine now and then loses a
# program's start without a word (a failure after 0.04–0.13 s, no output at all). Such a run is
# started again, up to three times in all, and said on stderr; a run that wrote anything, or
# succeeded, stands. Without the option the program replaces this script (same process).
set -euo pipefail
source "$(dirname "$0")/wine-session.sh"
again_if_silent=false
if [ "${1:-}" = --again-if-silent ]; then
    again_if_silent=true
    shift
fi
prefix=$1
shift
use_wine_prefix "$prefix"
wine_services_up
$again_if_silent || exec "$(wine_program)" "$@"

wine=$(wine_program)
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2 3; do
    # Standard output goes on as it comes (a test that hangs still shows how far it got).
    set +e
    "$wine" "$@" 2>"$err" | tee "$out"
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        cat "$err" >&2
        exit "$status"
    fi
    echo "wine-run: $(basename "$1") ended with status $status before writing anything" \
        "(try $try of 3)" >&2
done
exit "$status"
