#!/usr/bin/env bash
# Random valid Layer II and Layer III streams from the seeded grammar of tests/differential,
# decoded by our decoder and by mpg123 and compared frame by frame: the long run of what
# ./test runs for a fixed set of seeds.
#
#   bench/differential-vs-mpg123.sh [--build DIR] [--count N] [--seed S] [--frames F]
#                                   [--layer 2|3|both] [--keep DIR]
#
# Runs N seeds (default 1000) from S (default a fresh one, printed first) with F frames per
# stream (default 24), for each seed one Layer III and one Layer II stream. Every differing
# stream is printed with its seed, its first differing frame and the frame's parameters; with
# --keep they are also written to DIR. Exit status 1 when any stream differed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$root/build"
count=1000
seed=""
frames=24
layer=both
keep=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --count) count="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --layer) layer="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

runner="$build/tests/differential/tunpak-differential"
if [[ ! -x "$runner" ]]; then
  echo "build the target tunpak-differential first (expected $runner)" >&2
  exit 1
fi
command -v mpg123 > /dev/null || { echo "mpg123 is not installed" >&2; exit 1; }
if [[ -z "$seed" ]]; then
  seed=$(( (RANDOM << 15 | RANDOM) + 1 ))
fi
if [[ -n "$keep" ]]; then
  mkdir -p "$keep"
fi
echo "seeds $seed.. ($count streams per layer, $frames frames each)"
"$runner" "$count" "$seed" "$frames" "$layer" $keep
